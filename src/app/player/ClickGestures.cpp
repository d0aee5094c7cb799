/*
 * Sorts pointer input into clicks, double clicks and drags. A press works out its place in the
 * current run, a drag spoils that press, and the release acts on what the two left behind, so each
 * release relies on the press before it.
 */
#include "app/player/ClickGestures.hpp"

#include <algorithm>
#include <cmath>

namespace pellora::app {

ClickGestures::ClickGestures(std::shared_ptr<ui::Scheduler> scheduler,
                             std::function<std::chrono::milliseconds()> interval, double doubleClickDistance)
    : m_scheduler(std::move(scheduler)), m_interval(std::move(interval)), m_distance(doubleClickDistance) {}

void ClickGestures::press(QPointF position) {
    m_dragged = false;
    const auto now = m_scheduler->now();
    const auto moved = std::hypot(position.x() - m_lastPosition.x(), position.y() - m_lastPosition.y());
    // Distance is measured from the previous press, not the first of the run.
    const bool continues = m_hasPressed && now - m_lastPress <= m_interval() && moved <= m_distance;
    m_clickCount = continues ? m_clickCount + 1 : 1;
    m_hasPressed = true;
    m_lastPress = now;
    m_lastPosition = position;
}

bool ClickGestures::drag(bool canDrag) {
    if (m_dragged || !canDrag) return false;
    m_dragged = true;
    m_pending.clear();
    // A drag ends any run of clicks.
    m_hasPressed = false;
    return true;
}

void ClickGestures::release() {
    if (m_dragged) return;
    std::erase_if(m_pending, [](const ui::ScheduledAction& action) { return !action.pending(); });
    // The count keeps growing within a run: four quick clicks hold back one click, withdraw it,
    // and report three double clicks.
    if (m_clickCount >= 2) {
        m_pending.clear();
        if (onDoubleClick) onDoubleClick();
        return;
    }
    // The action reads the callback when it runs, so replaced actions take effect.
    m_pending.push_back(m_scheduler->schedule(m_interval(), [this] {
        if (onClick) onClick();
    }));
}

}  // namespace pellora::app
