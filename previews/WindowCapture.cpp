#include "previews/WindowCapture.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

namespace pellora::previews {

namespace {

// Whether an image under `item` is still being made (Image.Loading): pictures made off the main
// thread, as the shadows are, are drawn in a frame after they arrive.
bool imageLoading(const QQuickItem& item) {
    constexpr int kLoading = 2;
    if (item.inherits("QQuickImageBase") && item.property("status").toInt() == kLoading) return true;
    for (const QQuickItem* child : item.childItems())
        if (imageLoading(*child)) return true;
    return false;
}

}  // namespace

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
        waited.restart();
        while (imageLoading(*window.contentItem()) && waited.elapsed() < 3000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        // A size that has reached the window may not have reached its surface yet, and what is
        // placed from the overlay's size (a sheet centred over the window) follows one frame
        // later: wait for two frames drawn after it (each giving up after a few seconds), so the
        // picture is not drawn into the old surface or with a sheet where the old size put it.
        for (int frame = 0; frame < 2; ++frame) {
            bool swapped = false;
            const auto connection =
                QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&swapped] { swapped = true; });
            window.requestUpdate();
            waited.restart();
            while (!swapped && waited.elapsed() < 3000) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            }
            QObject::disconnect(connection);
        }
        QCoreApplication::processEvents();
        const QImage picture = window.grabWindow();
        const QString file =
            QDir(folder).filePath(QStringLiteral("%1-%2x%3.png").arg(name).arg(size.width()).arg(size.height()));
        if (picture.isNull() || !picture.save(file)) {
            error = QStringLiteral("The picture %1 couldn't be drawn or saved.").arg(file);
            return false;
        }
    }
    return true;
}

}  // namespace pellora::previews
