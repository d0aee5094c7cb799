#pragma once
// A clock for tests: time stands still until the test advances it, and sleeps end only then (in
// the order of their deadlines). Nothing sleeps for real. Thread-safe.

#include <cstddef>
#include <memory>

#include "base/async/Clock.hpp"

namespace pellora::base {

class ManualClock final : public Clock {
public:
    explicit ManualClock(TimePoint start = TimePoint{});
    // Sleeps still parked end with the cancellation error.
    ~ManualClock() override;
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    TimePoint now() const override;
    asio::awaitable<void> sleep(Duration duration) override;

    // Moves time forward and resumes every sleep whose deadline has come (each on its own
    // executor; the test then runs that executor). A negative step does nothing.
    void advance(Duration step);
    // How many sleeps are waiting: lets a test advance once the code under test has gone to sleep.
    std::size_t sleeperCount() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace pellora::base
