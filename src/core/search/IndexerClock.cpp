#include "core/search/IndexerClock.hpp"

#include <algorithm>
#include <chrono>

namespace pellora::core {

namespace {

// About a century: longer waits are capped so the conversion to a duration cannot overflow.
constexpr double kLongestSleep = 100.0 * 365 * 24 * 3600;

}  // namespace

SystemIndexerClock::SystemIndexerClock() : m_clock(std::make_shared<base::SteadyClock>()) {}

SystemIndexerClock::SystemIndexerClock(std::shared_ptr<base::Clock> clock) : m_clock(std::move(clock)) {}

double SystemIndexerClock::now() const {
    return std::chrono::duration<double>(m_clock->now().time_since_epoch()).count();
}

asio::awaitable<void> SystemIndexerClock::sleep(double seconds) {
    if (!(seconds > 0)) co_return;
    const double capped = std::min(seconds, kLongestSleep);
    const auto duration = std::chrono::duration_cast<base::Clock::Duration>(std::chrono::duration<double>(capped));
    co_await m_clock->sleep(std::max(duration, base::Clock::Duration{1}));
}

}  // namespace pellora::core
