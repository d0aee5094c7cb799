#pragma once
// What opening a window the user asked for means: shown, no longer minimised, above the others and
// holding the keyboard. Main thread only.

class QWindow;

namespace pellora::ui {

void bringToFront(QWindow& window);

}  // namespace pellora::ui
