#pragma once
// Turns the presses and releases over the video into a single click, held back for the double-click
// interval, a double click, acted on at its second release (a triple click is two double clicks),
// and a window drag, which is never a click. The platform reports no click counts beyond two, so
// presses are counted here against the double-click interval and distance. Main thread only; the
// held-back click runs through the scheduler.

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include <QPointF>

#include "ui/Scheduler.hpp"

namespace pellora::app {

class ClickGestures {
public:
    // The interval is read at every click, so a change of the desktop setting applies at once.
    ClickGestures(std::shared_ptr<ui::Scheduler> scheduler, std::function<std::chrono::milliseconds()> interval,
                  double doubleClickDistance);

    std::function<void()> onClick;
    std::function<void()> onDoubleClick;

    void press(QPointF position);
    // A move with the button held. Returns true when the press has just become a window drag (the
    // caller starts the system move); `canDrag` is false in full screen, where nothing happens.
    bool drag(bool canDrag);
    void release();

    bool dragged() const { return m_dragged; }

private:
    std::shared_ptr<ui::Scheduler> m_scheduler;
    std::function<std::chrono::milliseconds()> m_interval;
    double m_distance;
    bool m_dragged = false;
    int m_clickCount = 0;
    bool m_hasPressed = false;
    ui::Scheduler::TimePoint m_lastPress{};
    QPointF m_lastPosition;
    // Held-back single clicks; a newer one does not withdraw an older one.
    std::vector<ui::ScheduledAction> m_pending;
};

}  // namespace pellora::app
