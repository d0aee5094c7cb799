#pragma once
// The application's watcher of its own visibility and memory situation: whether any window is on
// screen (`isVisible`) and whether views may keep decoded artwork (`imagesResident`). Starting it
// starts the main-thread watchdog. Hiding purges artwork at once, resigning active purges it after
// `purgeDelay` unless the application comes back first, memory pressure empties the image memory
// cache. Main thread only.

#include <chrono>
#include <functional>
#include <vector>

#include <qqmlintegration.h>
#include <QObject>
#include <QPointer>

#include "ui/Scheduler.hpp"

namespace pellora::ui {

class LifecycleEvents;

class AppLifecycle final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("AppLifecycle is made by the application")
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY isVisibleChanged FINAL)
    Q_PROPERTY(bool imagesResident READ imagesResident NOTIFY imagesResidentChanged FINAL)
public:
    static constexpr std::chrono::seconds purgeDelay{15};

    // `purgeImages` empties the image pipeline's memory cache.
    AppLifecycle(LifecycleEvents& events, Scheduler& scheduler, std::function<void()> purgeImages,
                 QObject* parent = nullptr);

    // Starts the watchdog every time; listens to the events the first time only.
    void start();
    // Called with the new visibility on each later change, in registration order; never removed.
    void onVisibilityChange(std::function<void(bool)> handler);

    bool isVisible() const { return m_isVisible; }
    bool imagesResident() const { return m_imagesResident; }
    bool started() const { return m_started; }

Q_SIGNALS:
    void isVisibleChanged();
    void imagesResidentChanged();

private:
    void resignActive();
    void comeBack();
    void purge();
    void occlusionChanged();
    void setImagesResident(bool value);

    QPointer<LifecycleEvents> m_events;
    Scheduler& m_scheduler;
    std::function<void()> m_purgeImages;
    bool m_started = false;
    bool m_isVisible = true;
    bool m_imagesResident = true;
    ScheduledAction m_purgeTask;
    std::vector<std::function<void(bool)>> m_visibilityHandlers;
};

}  // namespace pellora::ui
