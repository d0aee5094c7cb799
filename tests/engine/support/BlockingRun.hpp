#pragma once
// Runs a coroutine on a private io_context and blocks the test thread until it ends, for code that
// completes on other threads (the HTTP client, the torrent session).

#include <exception>
#include <optional>
#include <utility>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

namespace pellora::engine::testing {

template <class T>
T runBlocking(asio::awaitable<T> body) {
    asio::io_context context;
    auto guard = asio::make_work_guard(context);
    std::optional<T> value;
    std::exception_ptr failure;
    asio::co_spawn(context, std::move(body), [&](std::exception_ptr error, T result) {
        if (error) {
            failure = error;
        } else {
            value.emplace(std::move(result));
        }
        guard.reset();
    });
    context.run();
    if (failure) std::rethrow_exception(failure);
    return std::move(*value);
}

}  // namespace pellora::engine::testing
