/*
 * Runs timed actions on Qt timers or on a hand-driven clock, and builds a coroutine sleep on top
 * of either. A sleep parks its coroutine and schedules an action that resumes it, so it ends
 * through the same kind of entry as a plain action. Cancelling an entry drops its action together
 * with whatever the action captured, which is how an abandoned sleep still wakes up. The virtual
 * clock keeps its entries in a queue ordered by due time, and its time moves only inside
 * `advance`.
 */
#include "ui/Scheduler.hpp"

#include <map>
#include <tuple>
#include <utility>

#include <QTimer>

#include "base/async/Cancellation.hpp"
#include "base/async/detail/Parking.hpp"
#include "ui/MainExecutor.hpp"

namespace pellora::ui {

namespace {

// Resumes a parked sleep as cancelled if its action is dropped without running (the scheduler
// went away), so no coroutine is left suspended for ever.
struct ResumeOnDrop {
    base::detail::ParkedPtr parked;
    // Also runs after a normal wake-up, when the finished action is destroyed, so the first
    // `resume` has to be the one that counts.
    ~ResumeOnDrop() {
        if (parked) parked->resume(true);
    }
};

}  // namespace

asio::awaitable<void> Scheduler::sleep(Duration duration) {
    if (duration <= Duration::zero()) co_return;
    auto handle = std::make_shared<ScheduledAction>();
    const auto arm = [this, &handle, duration](const base::detail::ParkedPtr& parked) {
        // Shared because std::function may copy its callable: with a guard held by value, the end
        // of any copy would resume the sleep.
        auto guard = std::make_shared<ResumeOnDrop>();
        guard->parked = parked;
        *handle = schedule(duration, [guard] { guard->parked->resume(false); });
        return true;
    };
    const base::detail::Parked::CancelAction onCancel = [handle](const base::detail::ParkedPtr& parked) {
        parked->resume(true);
        handle->cancel();
    };
    const bool cancelled = co_await base::detail::park(arm, onCancel);
    if (cancelled) base::throwCancellation();
}

// --- QtScheduler ---------------------------------------------------------------------------------

namespace {

struct TimerEntry final : detail::ScheduledEntry, std::enable_shared_from_this<TimerEntry> {
    QTimer* timer = nullptr;
    std::function<void()> action;

    ~TimerEntry() override { release(); }
    void release() {
        if (timer) {
            timer->stop();
            // Deleted later, since the timeout handler calls this while the timer is still
            // emitting its signal.
            timer->deleteLater();
            timer = nullptr;
        }
    }
    void cancel() override {
        action = nullptr;
        release();
    }
    bool pending() const override { return timer != nullptr; }
};

}  // namespace

Scheduler::TimePoint QtScheduler::now() const { return std::chrono::steady_clock::now(); }

ScheduledAction QtScheduler::schedule(Duration delay, std::function<void()> action) {
    auto entry = std::make_shared<TimerEntry>();
    entry->action = std::move(action);
    entry->timer = new QTimer();
    entry->timer->setSingleShot(true);
    entry->timer->setTimerType(Qt::PreciseTimer);
    // Rounded up so that the action can't come early: 1.2 ms becomes 2 ms. A negative delay counts
    // as zero.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(delay, Duration::zero()));
    entry->timer->setInterval(ms);
    // The handle owns the entry; the timer holds it only weakly.
    QObject::connect(entry->timer, &QTimer::timeout, entry->timer, [weak = std::weak_ptr<TimerEntry>(entry)] {
        auto strong = weak.lock();
        if (!strong) return;
        // Moved out and released before the call, so the entry no longer reads as pending and the
        // action may cancel or replace its own handle.
        auto run = std::move(strong->action);
        strong->release();
        if (run) run();
    });
    entry->timer->start();
    return ScheduledAction(entry);
}

// --- VirtualScheduler ----------------------------------------------------------------------------

struct VirtualScheduler::State {
    struct Entry final : detail::ScheduledEntry {
        // Weak, because the state's queue owns its entries; a strong pointer back would keep both
        // alive in a cycle.
        std::weak_ptr<State> owner;
        std::tuple<TimePoint, std::size_t> key;
        std::function<void()> action;
        bool queued = true;
        void cancel() override {
            if (!queued) return;
            queued = false;
            action = nullptr;
            if (auto state = owner.lock()) state->queue.erase(key);
        }
        bool pending() const override { return queued; }
    };

    TimePoint now;
    std::size_t nextSeq = 0;
    std::map<std::tuple<TimePoint, std::size_t>, std::shared_ptr<Entry>> queue;

    // Runs the earliest action due at or before `limit`; false when none is.
    bool runOne(TimePoint limit) {
        if (queue.empty()) return false;
        auto it = queue.begin();
        if (std::get<0>(it->first) > limit) return false;
        // Leaves the queue before it runs, so the action is free to schedule and cancel others.
        auto entry = it->second;
        queue.erase(it);
        entry->queued = false;
        if (std::get<0>(entry->key) > now) now = std::get<0>(entry->key);
        auto run = std::move(entry->action);
        if (run) run();
        MainContext::drain();
        return true;
    }
};

VirtualScheduler::VirtualScheduler(TimePoint start) : m_state(std::make_shared<State>()) { m_state->now = start; }

VirtualScheduler::~VirtualScheduler() {
    // Actions never run; dropping them releases the sleeps waiting on them.
    auto left = std::move(m_state->queue);
    for (auto& [key, entry] : left) {
        entry->queued = false;
        entry->action = nullptr;
    }
}

Scheduler::TimePoint VirtualScheduler::now() const { return m_state->now; }

ScheduledAction VirtualScheduler::schedule(Duration delay, std::function<void()> action) {
    auto entry = std::make_shared<State::Entry>();
    entry->owner = m_state;
    // The sequence number keeps keys unique and puts equal times in scheduling order.
    entry->key = {m_state->now + std::max(delay, Duration::zero()), m_state->nextSeq++};
    entry->action = std::move(action);
    m_state->queue.emplace(entry->key, entry);
    return ScheduledAction(entry);
}

void VirtualScheduler::advance(Duration step) {
    if (step < Duration::zero()) step = Duration::zero();
    // Work already posted may schedule actions of its own; they have to be queued before time
    // moves.
    MainContext::drain();
    const TimePoint target = m_state->now + step;
    // Actions scheduled along the way run in the same call if due by `target`: one that
    // reschedules itself every 100 ms runs three times in a step of 300 ms.
    while (m_state->runOne(target)) {
    }
    m_state->now = target;
}

void VirtualScheduler::runDue() { advance(Duration::zero()); }

std::size_t VirtualScheduler::pendingCount() const { return m_state->queue.size(); }

}  // namespace pellora::ui
