#pragma once
// Marks the performance log once, when a window's first frame reaches the screen. Call on the main
// thread; the connection lives no longer than the window.

#include <string>

class QQuickWindow;

namespace pellora::ui {

void markFirstFrame(QQuickWindow& window, std::string label);

}  // namespace pellora::ui
