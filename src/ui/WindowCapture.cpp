#include "ui/WindowCapture.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QQuickWindow>

namespace pellora::ui {

bool captureWindow(QQuickWindow& window, const QString& folder, const QString& name, const std::vector<QSize>& sizes,
                   QString& error) {
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("The folder %1 couldn't be created.").arg(folder);
        return false;
    }
    for (const QSize& size : sizes) {
        window.resize(size);
        // The window system may answer the resize a few events later; let the scene lay itself
        // out at the new size before it is drawn (giving up after a few seconds).
        QElapsedTimer waited;
        waited.start();
        QCoreApplication::processEvents();
        while (window.size() != size && waited.elapsed() < 3000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        QCoreApplication::processEvents();
        const QImage picture = window.grabWindow();
        const QString file = QDir(folder).filePath(
            QStringLiteral("%1-%2x%3.png").arg(name).arg(size.width()).arg(size.height()));
        if (picture.isNull() || !picture.save(file)) {
            error = QStringLiteral("The picture %1 couldn't be drawn or saved.").arg(file);
            return false;
        }
    }
    return true;
}

}  // namespace pellora::ui
