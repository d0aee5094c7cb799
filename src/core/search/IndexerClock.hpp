#pragma once
// The monotonic clock with a cancellable sleep on which every indexer wait, back-off, time-out and
// latency runs. SystemIndexerClock reads and sleeps on a base Clock: the machine's steady clock in
// the application, a ManualClock in tests. Thread-safe.

#include <memory>

#include <asio/awaitable.hpp>

#include "base/async/Clock.hpp"

namespace pellora::core {

class IndexerClock {
public:
    virtual ~IndexerClock() = default;
    // Seconds on a monotonic scale; only differences between readings mean anything.
    virtual double now() const = 0;
    // Suspends for `seconds`. Zero, a negative number or not a number returns at once without
    // looking at cancellation; otherwise a cancellation ends the sleep with the cancellation error.
    virtual asio::awaitable<void> sleep(double seconds) = 0;
};

class SystemIndexerClock final : public IndexerClock {
public:
    // The machine's steady clock.
    SystemIndexerClock();
    explicit SystemIndexerClock(std::shared_ptr<base::Clock> clock);

    double now() const override;
    asio::awaitable<void> sleep(double seconds) override;

    // The clock underneath, for code that races against it.
    base::Clock& clock() const noexcept { return *m_clock; }

private:
    std::shared_ptr<base::Clock> m_clock;
};

}  // namespace pellora::core
