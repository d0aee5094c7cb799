#pragma once
// Timed work of the user interface (auto-hide, debounce, toasts, double-click windows): a clock
// whose actions and sleeps run on the main thread. `QtScheduler` runs on Qt timers; tests and
// screenshots use `VirtualScheduler`, where time stands still until it is advanced. Main thread only.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "base/async/Clock.hpp"

namespace pellora::ui {

namespace detail {
struct ScheduledEntry {
    virtual ~ScheduledEntry() = default;
    virtual void cancel() = 0;
    virtual bool pending() const = 0;
};
}  // namespace detail

// A scheduled action; withdrawn when cancelled or when the handle goes. Move-only.
class ScheduledAction {
public:
    ScheduledAction() = default;
    explicit ScheduledAction(std::shared_ptr<detail::ScheduledEntry> entry) : m_entry(std::move(entry)) {}
    ScheduledAction(ScheduledAction&&) noexcept = default;
    ScheduledAction& operator=(ScheduledAction&& other) noexcept {
        if (this != &other) {
            cancel();
            m_entry = std::move(other.m_entry);
        }
        return *this;
    }
    ScheduledAction(const ScheduledAction&) = delete;
    ScheduledAction& operator=(const ScheduledAction&) = delete;
    ~ScheduledAction() { cancel(); }

    void cancel() {
        if (m_entry) m_entry->cancel();
        m_entry.reset();
    }
    // True until the action has run or been cancelled.
    bool pending() const { return m_entry && m_entry->pending(); }

private:
    std::shared_ptr<detail::ScheduledEntry> m_entry;
};

class Scheduler : public base::Clock {
public:
    // Runs `action` on the main thread once `delay` has passed (a delay of zero or less: on the
    // next turn of the event loop, or of `advance`).
    [[nodiscard]] virtual ScheduledAction schedule(Duration delay, std::function<void()> action) = 0;

    // Suspends a coroutine of the main executor; cancellation ends it with the cancellation error.
    asio::awaitable<void> sleep(Duration duration) override;
};

class QtScheduler final : public Scheduler {
public:
    TimePoint now() const override;
    ScheduledAction schedule(Duration delay, std::function<void()> action) override;
};

class VirtualScheduler final : public Scheduler {
public:
    explicit VirtualScheduler(TimePoint start = TimePoint{});
    ~VirtualScheduler() override;

    TimePoint now() const override;
    ScheduledAction schedule(Duration delay, std::function<void()> action) override;

    // Moves time forward, running every action whose time comes, in time order (equal times in the
    // order they were scheduled), with the clock standing at each action's time while it runs.
    // Work posted to the main executor is run after each action, so coroutines resumed by a sleep
    // reach their next wait before time moves on.
    void advance(Duration step);
    // Runs the actions due now and the main executor's posted work, without moving time.
    void runDue();
    std::size_t pendingCount() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace pellora::ui
