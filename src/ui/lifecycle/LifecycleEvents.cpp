/*
 * Turns three outside sources into the signals of LifecycleEvents: Qt's application state, expose
 * events of the windows and GLib's low-memory warning. The constructor hooks up all three and the
 * destructors unhook the event filter and the monitor. State changes are emitted straight from
 * Qt's signal, while exposure and memory notices are queued and go out from a later turn of the
 * event loop.
 */
#include "ui/lifecycle/LifecycleEvents.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

#undef signals
#include <gio/gio.h>

namespace pellora::ui {

// Holds one reference to the default monitor and the id of the handler on it. The handler carries
// a bare pointer to the owner, so it is disconnected before the reference is dropped: the monitor
// is shared and may live on.
struct QtLifecycleEvents::MemoryMonitor {
    GMemoryMonitor* monitor = nullptr;
    gulong handler = 0;

    explicit MemoryMonitor(QtLifecycleEvents* owner) {
        monitor = g_memory_monitor_dup_default();
        if (!monitor) return;
        handler = g_signal_connect(monitor, "low-memory-warning",
                                   G_CALLBACK(+[](GMemoryMonitor*, GMemoryMonitorWarningLevel, gpointer data) {
                                       // The queued call is bound to the owner, so Qt drops it if
                                       // the owner is destroyed before it runs.
                                       auto* self = static_cast<QtLifecycleEvents*>(data);
                                       // GLib delivers on the main context, which Qt's event loop runs.
                                       QMetaObject::invokeMethod(
                                           self, [self] { Q_EMIT self->memoryPressure(); }, Qt::QueuedConnection);
                                   }),
                                   owner);
    }
    ~MemoryMonitor() {
        if (monitor) {
            if (handler) g_signal_handler_disconnect(monitor, handler);
            g_object_unref(monitor);
        }
    }
};

QtLifecycleEvents::QtLifecycleEvents(QObject* parent) : LifecycleEvents(parent) {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        switch (state) {
            case Qt::ApplicationActive:
                // The flag outlasts an inactive state in between: hidden, inactive, active still
                // emits unhidden, and emits it before becameActive.
                if (m_wasHidden) {
                    m_wasHidden = false;
                    Q_EMIT unhidden();
                }
                Q_EMIT becameActive();
                break;
            case Qt::ApplicationInactive:
                Q_EMIT resignedActive();
                break;
            case Qt::ApplicationHidden:
            case Qt::ApplicationSuspended:
                // Going from hidden to suspended emits hidden again, so listeners must bear
                // repeats.
                m_wasHidden = true;
                Q_EMIT hidden();
                break;
        }
    });
    qGuiApp->installEventFilter(this);
    m_memory = std::make_unique<MemoryMonitor>(this);
}

QtLifecycleEvents::~QtLifecycleEvents() {
    // The application object may already be gone when this is destroyed.
    if (qGuiApp) qGuiApp->removeEventFilter(this);
}

bool QtLifecycleEvents::isVisibleNow() const {
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow* window : windows) {
        if (window->isExposed()) return true;
    }
    // Before any window exists the application counts as visible.
    return windows.isEmpty();
}

bool QtLifecycleEvents::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && watched->isWindowType()) {
        // Exposure is updated after the event is handled; look once it has been.
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT occlusionChanged(); }, Qt::QueuedConnection);
    }
    // The filter sits on the application, so returning true would keep the event from its window.
    return false;
}

}  // namespace pellora::ui
