#pragma once
// Drives an io_context from the test thread until a condition holds, without sleeping.

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

namespace pellora::base::testing {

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

// Runs `body` on `context` until the context is idle and returns its value (or rethrows).
template <class T>
T runToEnd(asio::io_context& context, asio::awaitable<T> body) {
    std::optional<T> value;
    std::exception_ptr failure;
    bool done = false;
    auto wrap = [](asio::awaitable<T> b, std::optional<T>& v, std::exception_ptr& f,
                   bool& d) -> asio::awaitable<void> {
        try {
            v.emplace(co_await std::move(b));
        } catch (...) {
            f = std::current_exception();
        }
        d = true;
    };
    asio::co_spawn(context, wrap(std::move(body), value, failure, done), asio::detached);
    drain(context);
    if (!done) throw std::logic_error("the coroutine did not finish");
    if (failure) std::rethrow_exception(failure);
    return std::move(*value);
}

}  // namespace pellora::base::testing
