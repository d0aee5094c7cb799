#pragma once
// Races of one operation against another, or against a time-out on a Clock. The first to finish
// decides (its value is returned, its failure thrown); the other is cancelled and awaited, so
// nothing of the race outlives the call and references into the caller's frame stay valid.

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include <asio/awaitable.hpp>
#include <asio/this_coro.hpp>

#include "base/async/Clock.hpp"
#include "base/async/TaskGroup.hpp"

namespace pellora::base {

// Runs both operations concurrently (on new strands over the caller's executor). Cancelling the
// caller cancels both; the race then ends as whichever ends first.
template <class T>
asio::awaitable<T> race(asio::awaitable<T> first, asio::awaitable<T> second) {
    TaskGroup<T> group(co_await asio::this_coro::executor);
    group.spawn(std::move(first));
    group.spawn(std::move(second));
    std::exception_ptr failure;
    std::optional<detail::Stored<T>> value;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await group.next();
            value.emplace();
        } else {
            value = co_await group.next();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    group.cancelAll();
    // The loser must have ended before the race returns, even when the caller is cancelled.
    const bool throwing = co_await asio::this_coro::throw_if_cancelled();
    co_await asio::this_coro::throw_if_cancelled(false);
    co_await group.join();
    co_await asio::this_coro::throw_if_cancelled(throwing);
    if (failure) std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<T>) co_return std::move(*value);
}

namespace detail {
template <class T>
asio::awaitable<T> sleepThenFail(Clock& clock, Clock::Duration duration, std::exception_ptr error) {
    co_await clock.sleep(duration);
    std::rethrow_exception(error);
}
}  // namespace detail

// Runs `operation` with a time-out: when `timeout` passes on `clock` first, the operation is
// cancelled and awaited and `timeoutError` is thrown. A cancelled caller gets the cancellation (or
// the operation's outcome, should it end first).
template <class T>
asio::awaitable<T> withTimeout(Clock& clock, Clock::Duration timeout, asio::awaitable<T> operation,
                               std::exception_ptr timeoutError) {
    return race(std::move(operation), detail::sleepThenFail<T>(clock, timeout, std::move(timeoutError)));
}

}  // namespace pellora::base
