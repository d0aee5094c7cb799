/*
 * Releases decoded images while the application is out of use and reports changes of its
 * visibility. After start, losing focus schedules a purge, hiding purges at once, and coming back
 * cancels a pending purge and marks images resident again. Visibility follows occlusion events on
 * a separate path to the registered handlers.
 */
#include "ui/lifecycle/AppLifecycle.hpp"
#include "ui/NotifyingSetter.hpp"

#include "ui/diagnostics/MainThreadWatchdog.hpp"
#include "ui/lifecycle/LifecycleEvents.hpp"

namespace pellora::ui {

AppLifecycle::AppLifecycle(LifecycleEvents& events, Scheduler& scheduler, std::function<void()> purgeImages,
                           QObject* parent)
    : QObject(parent), m_events(&events), m_scheduler(scheduler), m_purgeImages(std::move(purgeImages)) {}

void AppLifecycle::start() {
    MainThreadWatchdog::shared().start();
    // A second pass would connect each signal twice.
    if (m_started || !m_events) return;
    m_started = true;
    connect(m_events, &LifecycleEvents::resignedActive, this, &AppLifecycle::resignActive);
    connect(m_events, &LifecycleEvents::hidden, this, &AppLifecycle::purge);
    connect(m_events, &LifecycleEvents::becameActive, this, &AppLifecycle::comeBack);
    connect(m_events, &LifecycleEvents::unhidden, this, &AppLifecycle::comeBack);
    connect(m_events, &LifecycleEvents::occlusionChanged, this, &AppLifecycle::occlusionChanged);
    // Memory pressure empties the cache but leaves imagesResident as it is.
    connect(m_events, &LifecycleEvents::memoryPressure, this, [this] {
        if (m_purgeImages) m_purgeImages();
    });
}

void AppLifecycle::onVisibilityChange(std::function<void(bool)> handler) {
    m_visibilityHandlers.push_back(std::move(handler));
}

void AppLifecycle::resignActive() {
    // The QPointer turns null if this object is destroyed before the delay ends.
    m_purgeTask = m_scheduler.schedule(purgeDelay, [self = QPointer<AppLifecycle>(this)] {
        if (self) self->purge();
    });
}

void AppLifecycle::comeBack() {
    m_purgeTask.cancel();
    setImagesResident(true);
}

void AppLifecycle::purge() {
    m_purgeTask.cancel();
    setImagesResident(false);
    if (m_purgeImages) m_purgeImages();
}

void AppLifecycle::occlusionChanged() {
    if (!m_events) return;
    const bool visible = m_events->isVisibleNow();
    if (visible == m_isVisible) return;
    m_isVisible = visible;
    Q_EMIT isVisibleChanged();
    // A handler may register another; index so the list may grow while walking it.
    for (std::size_t i = 0; i < m_visibilityHandlers.size(); ++i) {
        // Copied because a handler that registers another may reallocate the vector while it runs.
        // The new one is called in the same round.
        auto handler = m_visibilityHandlers[i];
        handler(visible);
    }
}

void AppLifecycle::setImagesResident(bool value) {
    setNotifying(this, m_imagesResident, value, &AppLifecycle::imagesResidentChanged);
}

}  // namespace pellora::ui
