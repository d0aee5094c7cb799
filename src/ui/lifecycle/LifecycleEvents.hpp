#pragma once
// Where the application's activation, hide, occlusion and memory-pressure events come from. The
// lifecycle watcher listens to one of these; `QtLifecycleEvents` is the real one, tests drive the
// signals by hand. Main thread only.

#include <memory>

#include <QObject>

namespace pellora::ui {

class LifecycleEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Whether some window of the application is at least partly visible now.
    virtual bool isVisibleNow() const = 0;

Q_SIGNALS:
    void resignedActive();
    void hidden();
    void becameActive();
    void unhidden();
    void occlusionChanged();
    void memoryPressure();
};

// The platform's events: QGuiApplication's application state (inactive: resigned active; hidden or
// suspended: hidden; active: became active, or unhidden after a hide), window exposure for the
// occlusion state, and GIO's memory monitor where the system has one (it may never fire).
class QtLifecycleEvents final : public LifecycleEvents {
    Q_OBJECT
public:
    explicit QtLifecycleEvents(QObject* parent = nullptr);
    ~QtLifecycleEvents() override;
    bool isVisibleNow() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct MemoryMonitor;
    bool m_wasHidden = false;
    std::unique_ptr<MemoryMonitor> m_memory;
};

}  // namespace pellora::ui
