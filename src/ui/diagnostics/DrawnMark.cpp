#include "ui/diagnostics/DrawnMark.hpp"

#include <utility>

#include <QCoreApplication>
#include <QQuickWindow>

#include "ui/TextConversion.hpp"
#include "ui/diagnostics/PerfLog.hpp"

namespace pellora::ui {

DrawnMark::DrawnMark(QQuickItem* parent) : QQuickItem(parent) {}

DrawnMark::~DrawnMark() { disarm(); }

void DrawnMark::setLabel(const QString& label) {
    if (label == m_label) return;
    m_label = label;
    Q_EMIT labelChanged();
}

void DrawnMark::setReady(bool ready) {
    if (ready == m_ready) return;
    m_ready = ready;
    // A frame on its way for what is no longer shown does not count.
    disarm();
    arm();
    Q_EMIT readyChanged();
}

void DrawnMark::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change != ItemSceneChange) return;
    disarm();
    m_window = value.window;
    arm();
}

void DrawnMark::arm() {
    if (m_done || !m_ready || !m_window || m_watch) return;
    auto watch = std::make_shared<Watch>();
    watch->label = ui::utf8(m_label);
    m_watch = watch;
    // Both run where the window renders (its render thread, or the main thread): the main thread
    // is not waited on, and a synchronisation seen here began after `ready` was set.
    m_synchronised = connect(
        m_window, &QQuickWindow::afterSynchronizing, m_window, [watch] { watch->synchronised = true; },
        Qt::DirectConnection);
    m_swapped = connect(
        m_window, &QQuickWindow::frameSwapped, m_window,
        [watch, self = QPointer<DrawnMark>(this)] {
            if (!watch->synchronised || watch->swapped.exchange(true)) return;
            if (!watch->label.empty()) PerfLog::mark(watch->label);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, watch] {
                    if (self && self->m_watch == watch) self->finish();
                },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    m_window->update();
}

void DrawnMark::disarm() {
    QObject::disconnect(std::exchange(m_synchronised, {}));
    QObject::disconnect(std::exchange(m_swapped, {}));
    m_watch.reset();
}

void DrawnMark::finish() {
    disarm();
    m_done = true;
    Q_EMIT drawn();
}

}  // namespace pellora::ui
