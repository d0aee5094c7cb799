/*
 * Tests running blocking work on another executor while a coroutine awaits its result. Stoppable
 * work receives an atomic flag that is set when the awaiting coroutine is cancelled, and it has to
 * poll that flag itself. Values and exceptions travel back to the caller.
 */
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include "base/async/Cancellation.hpp"
#include "base/async/Offload.hpp"
#include "base/async/Race.hpp"
#include "support/RunToEnd.hpp"

namespace pellora::base {
namespace {

using namespace std::chrono_literals;
using pellora::test::runToEnd;

// Work that runs until it is asked to stop (or a minute has passed, so a fault fails instead of hanging).
struct UntilStopped {
    // Refers to the test's own flag, which must outlive the work.
    std::atomic<bool>& sawStop;
    std::string operator()(const std::atomic<bool>& stop) const {
        const auto giveUp = std::chrono::steady_clock::now() + 60s;
        while (!stop.load() && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
        if (stop.load()) {
            sawStop = true;
            // Ends the work as cancelled instead of returning a value.
            throwCancellation();
        }
        return "ran to the end";
    }
};

asio::awaitable<std::string> answerAtOnce() {
    // Suspends once through the executor, so the answer does not arrive within the first
    // resumption.
    co_await asio::post(asio::use_awaitable);
    co_return "first";
}

TEST(AsyncOffload, CancellingTheCallerStopsStoppableWork) {
    asio::thread_pool callers(1);
    // The work occupies its thread until it is stopped. On the single caller thread it would keep
    // the other side of the race from resuming.
    asio::thread_pool workers(1);
    std::atomic<bool> sawStop{false};
    auto body = [&]() -> asio::awaitable<std::string> {
        // The race cancels the loser and waits for it: it ends only because the work stops.
        co_return co_await race(runOffloadedStoppable(workers.get_executor(), UntilStopped{sawStop}), answerAtOnce());
    };
    // 120 s exceeds the 60 s after which the work gives up, so a stop that never arrives fails the
    // sawStop check.
    EXPECT_EQ(runToEnd(callers, body(), 120s), "first");
    EXPECT_TRUE(sawStop);
}

TEST(AsyncOffload, WorkLeftAloneReturnsItsValueOrItsFailure) {
    asio::thread_pool callers(1);
    asio::thread_pool workers(1);
    auto value = [&]() -> asio::awaitable<int> {
        // Yields 7 only if the flag is still clear, so an unwanted stop would show as 0.
        co_return co_await runOffloadedStoppable(workers.get_executor(),
                                                 [](const std::atomic<bool>& stop) { return stop.load() ? 0 : 7; });
    };
    EXPECT_EQ(runToEnd(callers, value(), 120s), 7);

    auto failing = [&]() -> asio::awaitable<void> {
        co_await runOffloadedStoppable(workers.get_executor(),
                                       [](const std::atomic<bool>&) { throw std::runtime_error("disk full"); });
    };
    // The exception thrown on the worker must reach the awaiting caller with its type intact.
    EXPECT_THROW(runToEnd(callers, failing(), 120s), std::runtime_error);

    auto plain = [&]() -> asio::awaitable<std::string> {
        co_return co_await runOffloaded(workers.get_executor(), [] { return std::string("plain"); });
    };
    EXPECT_EQ(runToEnd(callers, plain(), 120s), "plain");
}

}  // namespace
}  // namespace pellora::base
