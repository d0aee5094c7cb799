#pragma once
// What every program that shows Pellora's QML does first: the application look (fonts) and the
// engine's import path for the modules compiled into the program. Main thread only.

class QQmlEngine;

namespace pellora::ui {

// Loads the Inter font family and makes it the application font. Call after the QGuiApplication.
void installApplicationLook();
// Adds the import path of the compiled-in QML modules ("qrc:/") and the icon image provider, and
// installs the guard over what the engine may load (`QmlEngineGuard`), the reveal of the focused
// item in the views it lies in (`installFocusReveal`), and the accessible items that report their
// disabled state (`installAccessibleItems`). Every engine gets this.
void prepareEngine(QQmlEngine& engine);

}  // namespace pellora::ui
