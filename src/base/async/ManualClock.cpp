/*
 * Parks each sleep in a map keyed by deadline, from which `advance`, a cancellation or the
 * destructor takes it. Whoever removes the entry under the mutex resumes it, so no two of them
 * resume the same sleep. The flag given to `resume` decides whether `sleep` throws.
 */
#include "base/async/ManualClock.hpp"

#include <map>
#include <mutex>
#include <vector>

#include "base/async/Cancellation.hpp"
#include "base/async/detail/Parking.hpp"

namespace pellora::base {

struct ManualClock::State {
    mutable std::mutex mutex;
    TimePoint now;
    // Deadline order; equal deadlines keep the order the sleeps began in.
    std::multimap<TimePoint, detail::ParkedPtr> sleepers;
    bool closed = false;

    // False means the entry is gone, taken by `advance` for instance, and the caller must not
    // resume it.
    bool withdraw(const detail::ParkedPtr& parked) {
        std::lock_guard lock(mutex);
        for (auto it = sleepers.begin(); it != sleepers.end(); ++it) {
            if (it->second == parked) {
                sleepers.erase(it);
                return true;
            }
        }
        return false;
    }
};

ManualClock::ManualClock(TimePoint start) : m_state(std::make_shared<State>()) { m_state->now = start; }

ManualClock::~ManualClock() {
    std::multimap<TimePoint, detail::ParkedPtr> left;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->closed = true;
        left.swap(m_state->sleepers);
    }
    for (auto& [deadline, parked] : left) parked->resume(true);
}

Clock::TimePoint ManualClock::now() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->now;
}

asio::awaitable<void> ManualClock::sleep(Duration duration) {
    if (duration <= Duration::zero()) co_return;
    // The coroutine's frame owns the state, as the clock may be destroyed while the sleep is
    // parked.
    std::shared_ptr<State> state = m_state;
    const auto arm = [&state, duration](const detail::ParkedPtr& parked) {
        std::lock_guard lock(state->mutex);
        // Parked after the destructor has emptied the map, the sleep would never be resumed.
        if (state->closed) {
            parked->resume(true);
            return true;
        }
        // The deadline is computed under the lock that inserts it, so no `advance` can slip in
        // between.
        state->sleepers.emplace(state->now + duration, parked);
        return true;
    };
    const detail::Parked::CancelAction onCancel = [weak =
                                                       std::weak_ptr<State>(state)](const detail::ParkedPtr& parked) {
        auto strong = weak.lock();
        if (strong && strong->withdraw(parked)) parked->resume(true);
    };
    const bool cancelled = co_await detail::park(arm, onCancel);
    if (cancelled) throwCancellation();
}

void ManualClock::advance(Duration step) {
    if (step < Duration::zero()) return;
    std::vector<detail::ParkedPtr> due;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->now += step;
        // A deadline equal to the new time is due: from 0, `advance(10)` ends sleeps of 5 and 10
        // and leaves one of 11.
        const auto end = m_state->sleepers.upper_bound(m_state->now);
        for (auto it = m_state->sleepers.begin(); it != end; ++it) due.push_back(std::move(it->second));
        m_state->sleepers.erase(m_state->sleepers.begin(), end);
    }
    for (auto& parked : due) parked->resume(false);
}

std::size_t ManualClock::sleeperCount() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->sleepers.size();
}

}  // namespace pellora::base
