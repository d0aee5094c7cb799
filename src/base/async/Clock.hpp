#pragma once
// The monotonic clock every wait and time-out runs on, injectable so tests run on virtual time
// (ManualClock). Implementations are thread-safe; `sleep` suspends the calling coroutine only.

#include <chrono>

#include <asio/awaitable.hpp>

namespace pellora::base {

class Clock {
public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;

    // The current reading on a monotonic scale (only differences between readings mean anything).
    virtual TimePoint now() const = 0;
    // Suspends for `duration`. A duration of zero or less returns at once, without looking at
    // cancellation; otherwise a cancellation before the time is up ends the sleep with the
    // cancellation error.
    virtual asio::awaitable<void> sleep(Duration duration) = 0;
};

// The machine's steady clock, with sleeps on Asio timers of the calling coroutine's executor.
class SteadyClock final : public Clock {
public:
    TimePoint now() const override;
    asio::awaitable<void> sleep(Duration duration) override;
};

}  // namespace pellora::base
