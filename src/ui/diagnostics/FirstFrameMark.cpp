#include "ui/diagnostics/FirstFrameMark.hpp"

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
    afterFirstFrame(window, [label = std::move(label)] { PerfLog::mark(label); });
}

}  // namespace pellora::ui
