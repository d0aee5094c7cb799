#pragma once
// Runs awaitables to their end from the test thread, without sleeping. `runToEnd(context, body)`
// drives a test's own io_context until it is idle (virtual time: nothing runs elsewhere), or with
// Waiting::forOtherThreads until the body ends;
// `runToEnd(body)` runs on a private io_context until the body ends, for code that completes on
// other threads (the HTTP client, the database, the torrent session); `runToEnd(pool, body)` runs on
// a thread pool and blocks until the body ends, and with a time limit gives up with an exception.

#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>

namespace pellora::test {

// Runs ready handlers until `done()` holds; false when nothing is left to run and it still fails.
inline bool runUntil(asio::io_context& context, const std::function<bool()>& done) {
    while (!done()) {
        context.restart();
        if (context.poll() == 0 && !done()) return false;
    }
    return true;
}

// Runs every ready handler (and those they make ready) until the context is idle.
inline void drain(asio::io_context& context) {
    for (;;) {
        context.restart();
        if (context.poll() == 0) return;
    }
}

namespace detail {

// The outcome of a body, filled in where it ends.
template <class T>
struct Outcome {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr failure;
    bool done = false;

    T take() {
        if (failure) std::rethrow_exception(failure);
        if constexpr (!std::is_void_v<T>) return std::move(*value);
    }
};

template <class T>
asio::awaitable<void> into(asio::awaitable<T> body, Outcome<T>& outcome) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(body);
            outcome.value.emplace(true);
        } else {
            outcome.value.emplace(co_await std::move(body));
        }
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    outcome.done = true;
}

}  // namespace detail

// How runToEnd drives a test's own context: until it is idle (nothing else runs, so a body still
// waiting then is a fault), or handler by handler until the body ends (work that completes on
// another thread posts its result back to the context).
enum class Waiting { untilIdle, forOtherThreads };

// Runs `body` on `context` and returns its value (or rethrows). With Waiting::untilIdle it throws
// std::logic_error when the context is idle and the body is still waiting.
template <class T>
T runToEnd(asio::io_context& context, asio::awaitable<T> body, Waiting waiting = Waiting::untilIdle) {
    detail::Outcome<T> outcome;
    asio::co_spawn(context, detail::into(std::move(body), outcome), asio::detached);
    if (waiting == Waiting::untilIdle) {
        drain(context);
        if (!outcome.done) throw std::logic_error("the coroutine did not finish");
    } else {
        while (!outcome.done) {
            context.restart();
            context.run_one();
        }
    }
    return outcome.take();
}

// Runs `body` on a private io_context, blocking until it ends, and returns its value (or rethrows).
template <class T>
T runToEnd(asio::awaitable<T> body) {
    asio::io_context context;
    auto guard = asio::make_work_guard(context);
    detail::Outcome<T> outcome;
    auto run = [](asio::awaitable<T> b, detail::Outcome<T>& o, decltype(guard)& g) -> asio::awaitable<void> {
        co_await detail::into(std::move(b), o);
        g.reset();
    };
    asio::co_spawn(context, run(std::move(body), outcome, guard), asio::detached);
    context.run();
    return outcome.take();
}

// Runs `body` on the pool's threads, blocking until it ends, and returns its value (or rethrows).
template <class T>
T runToEnd(asio::thread_pool& pool, asio::awaitable<T> body) {
    return asio::co_spawn(pool, std::move(body), asio::use_future).get();
}

// As above, but throws std::runtime_error("timed out") when the body has not ended within `limit`.
template <class T, class Rep, class Period>
T runToEnd(asio::thread_pool& pool, asio::awaitable<T> body, std::chrono::duration<Rep, Period> limit) {
    auto future = asio::co_spawn(pool, std::move(body), asio::use_future);
    if (future.wait_for(limit) != std::future_status::ready) throw std::runtime_error("timed out");
    return future.get();
}

}  // namespace pellora::test
