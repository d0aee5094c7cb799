#pragma once
// Runs something once, on the main thread, when a window's first frame has reached the screen; or
// marks the performance log with it, as the frame is swapped. Call on the main thread; the
// connection lives no longer than the window.

#include <functional>
#include <string>

class QQuickWindow;

namespace pellora::ui {

void afterFirstFrame(QQuickWindow& window, std::function<void()> action);
void markFirstFrame(QQuickWindow& window, std::string label);

}  // namespace pellora::ui
