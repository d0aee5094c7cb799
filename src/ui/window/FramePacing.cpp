#include "ui/window/FramePacing.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QQuickWindow>

namespace pellora::ui {

FramePacing::FramePacing(QQuickWindow& window) : QObject(&window), m_window(window) {
    m_limit.setSingleShot(true);
    m_limit.setInterval(kLimit);
    connect(&m_limit, &QTimer::timeout, this, [this] {
        // A frame that never reported its end (a lost device, a hidden window) holds nothing longer.
        m_drawing = false;
        release();
    });
    // Both on the render thread, between the sync that hands it the scene and the swap.
    connect(
        &window, &QQuickWindow::beforeRendering, this, [this] { m_drawing = true; }, Qt::DirectConnection);
    connect(
        &window, &QQuickWindow::frameSwapped, this,
        [this] {
            m_drawing = false;
            QMetaObject::invokeMethod(this, &FramePacing::frameEnded, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    window.installEventFilter(this);
}

bool FramePacing::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::UpdateRequest || !m_drawing) return QObject::eventFilter(watched, event);
    m_held = true;
    if (!m_limit.isActive()) m_limit.start();
    return true;
}

void FramePacing::frameEnded() {
    if (!m_drawing) release();
}

void FramePacing::release() {
    if (!m_held) return;
    m_held = false;
    m_limit.stop();
    // Delivered now, not through requestUpdate's timer: the held frame has waited long enough.
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(&m_window, &request);
}

}  // namespace pellora::ui
