#include "ui/diagnostics/FirstFrameMark.hpp"

#include <memory>
#include <utility>

#include <QQuickWindow>

#include "ui/diagnostics/PerfLog.hpp"

namespace pellora::ui {

void markFirstFrame(QQuickWindow& window, std::string label) {
    // Frames are swapped on the render thread, so several may be queued before the first reaches
    // the main thread: only the first one marks the log.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection =
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [connection, label = std::move(label)] {
            if (!*connection) return;
            QObject::disconnect(std::exchange(*connection, {}));
            PerfLog::mark(label);
        });
}

}  // namespace pellora::ui
