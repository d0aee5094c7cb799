#include "ui/diagnostics/FirstFrameMark.hpp"

#include <atomic>
#include <memory>
#include <utility>

#include <QQuickWindow>

#include "ui/diagnostics/PerfLog.hpp"

namespace pellora::ui {

void afterFirstFrame(QQuickWindow& window, std::function<void()> action) {
    // Frames are swapped on the render thread, so several may be queued before the first reaches
    // the main thread: only the first one acts.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection =
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [connection, action = std::move(action)] {
            if (!*connection) return;
            QObject::disconnect(std::exchange(*connection, {}));
            action();
        });
}

void markFirstFrame(QQuickWindow& window, std::string label) {
    // Written where the frame is swapped (the render thread, or the main thread without one), so
    // that what the main thread does on that frame does not hold the mark back.
    auto marked = std::make_shared<std::atomic<bool>>(false);
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [marked, label = std::move(label)] {
            if (!marked->exchange(true)) PerfLog::mark(label);
        },
        Qt::DirectConnection);
}

}  // namespace pellora::ui
