/*
 * Waits on a new Asio timer per sleep, so concurrent sleeps share no state.
 */
#include "base/async/Clock.hpp"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "base/async/Cancellation.hpp"

namespace pellora::base {

Clock::TimePoint SteadyClock::now() const { return std::chrono::steady_clock::now(); }

asio::awaitable<void> SteadyClock::sleep(Duration duration) {
    if (duration <= Duration::zero()) co_return;
    // Ends an already cancelled coroutine here even if it has switched `throw_if_cancelled` off.
    co_await checkCancellation();
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace pellora::base
