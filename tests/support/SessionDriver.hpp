#pragma once
// Runs coroutines against a torrent session from the test thread: the test's io_context runs until
// the awaited value is there. Nothing sleeps; every wait of the session has its own bounded time-out.

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include "support/RunToEnd.hpp"

namespace pellora::test {

template <class T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;

    T get() {
        if (error) std::rethrow_exception(error);
        return std::move(*value);
    }
};

template <>
struct Outcome<void> {
    std::exception_ptr error;
    bool done = false;

    void get() {
        if (error) std::rethrow_exception(error);
    }
};

class SessionDriver {
public:
    SessionDriver() : m_work(asio::make_work_guard(m_context)) {}

    asio::io_context& context() { return m_context; }

    // Starts `body` on the test's context; its outcome fills in as the context runs.
    template <class T>
    std::shared_ptr<Outcome<T>> spawn(asio::awaitable<T> body) {
        auto outcome = std::make_shared<Outcome<T>>();
        if constexpr (std::is_void_v<T>) {
            asio::co_spawn(m_context, std::move(body), [outcome](std::exception_ptr error) {
                outcome->error = error;
                outcome->done = true;
            });
        } else {
            asio::co_spawn(m_context, std::move(body), [outcome](std::exception_ptr error, T value) {
                outcome->error = error;
                if (!error) outcome->value = std::move(value);
                outcome->done = true;
            });
        }
        return outcome;
    }

    // Runs handlers, blocking for the next one, until `done()` holds.
    void runUntil(const std::function<bool()>& done) {
        while (!done()) m_context.run_one();
    }

    template <class T>
    T run(asio::awaitable<T> body) {
        return runToEnd(m_context, std::move(body), Waiting::forOtherThreads);
    }

private:
    asio::io_context m_context;
    asio::executor_work_guard<asio::io_context::executor_type> m_work;
};

}  // namespace pellora::test
