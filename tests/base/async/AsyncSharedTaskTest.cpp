/*
 * Tests SharedTask, one running operation with several coroutines waiting for its result. There
 * are two ways to wait, and they differ when cancelled: waiting through value() on the shared task
 * itself passes the cancellation on to the operation, while waiting through a waiter() handle just
 * gives up that one wait. The operation sleeps on a manual clock, so the tests can park every
 * waiter on it before they cancel one or let the time pass.
 */
#include <chrono>
#include <vector>

#include <gtest/gtest.h>
#include <asio/io_context.hpp>

#include "base/async/Cancellation.hpp"
#include "base/async/ManualClock.hpp"
#include "base/async/SharedTask.hpp"
#include "support/RunToEnd.hpp"

namespace pellora::base {
namespace {

using namespace std::chrono_literals;
using pellora::test::drain;
using pellora::test::runToEnd;
using pellora::test::runUntil;

// `runs` counts entries into fetch(), so a second start would show even though the result of 7
// would look the same.
struct Fixture {
    asio::io_context context;
    ManualClock clock;
    int runs = 0;

    asio::awaitable<int> fetch() {
        ++runs;
        co_await clock.sleep(10s);
        co_return 7;
    }
};

TEST(AsyncSharedTask, SeveralWaitersGetTheOneResult) {
    Fixture f;
    SharedTask<int> shared(f.context.get_executor(), f.fetch());
    std::vector<Task<int>> waiters;
    for (int i = 0; i < 3; ++i) waiters.push_back(spawnTask(f.context.get_executor(), shared.waiter().value()));
    auto starter = spawnTask(f.context.get_executor(), shared.value());
    // Four coroutines wait, yet one sleeper is expected, because they share a single fetch().
    ASSERT_TRUE(runUntil(f.context, [&] { return f.clock.sleeperCount() == 1; }));
    f.clock.advance(10s);
    drain(f.context);
    EXPECT_EQ(f.runs, 1);
    for (auto& w : waiters) EXPECT_EQ(runToEnd(f.context, w.join()), 7);
    EXPECT_EQ(runToEnd(f.context, starter.join()), 7);
    // This waiter comes after the end. The clock is not advanced again, so it has to be answered
    // from the kept result.
    EXPECT_EQ(runToEnd(f.context, shared.waiter().value()), 7);  // a late waiter too
}

TEST(AsyncSharedTask, ACancelledWaiterOnlyStopsWaiting) {
    Fixture f;
    SharedTask<int> shared(f.context.get_executor(), f.fetch());
    auto quitter = spawnTask(f.context.get_executor(), shared.waiter().value());
    auto stayer = spawnTask(f.context.get_executor(), shared.waiter().value());
    ASSERT_TRUE(runUntil(f.context, [&] { return f.clock.sleeperCount() == 1; }));
    // runUntil() may stop as soon as the sleep is registered, before both waiters have reached
    // their wait. The drain parks them, so the cancel hits a waiting coroutine.
    drain(f.context);
    quitter.cancel();
    drain(f.context);
    ASSERT_TRUE(quitter.isDone());
    EXPECT_TRUE(isCancellation(quitter.error()));
    // The operation is still asleep, which shows that the quitter's cancellation did not reach it.
    EXPECT_FALSE(shared.isDone());
    f.clock.advance(10s);
    EXPECT_EQ(runToEnd(f.context, stayer.join()), 7);
}

// The starter waits through value(), so its cancellation ends the sleep. The two waiters were not
// cancelled themselves, but receive the cancellation as the shared outcome.
TEST(AsyncSharedTask, CancellingTheStarterCancelsTheTaskForEveryWaiter) {
    Fixture f;
    SharedTask<int> shared(f.context.get_executor(), f.fetch());
    auto starter = spawnTask(f.context.get_executor(), shared.value());
    std::vector<Task<int>> waiters;
    for (int i = 0; i < 2; ++i) waiters.push_back(spawnTask(f.context.get_executor(), shared.waiter().value()));
    ASSERT_TRUE(runUntil(f.context, [&] { return f.clock.sleeperCount() == 1; }));
    drain(f.context);
    starter.cancel();
    drain(f.context);
    ASSERT_TRUE(shared.isDone());
    // No time has passed, so the sleep can have gone only by being cancelled.
    EXPECT_EQ(f.clock.sleeperCount(), 0u);
    EXPECT_TRUE(isCancellation(starter.error()));
    for (auto& w : waiters) {
        ASSERT_TRUE(w.isDone());
        EXPECT_TRUE(isCancellation(w.error()));
    }
}

}  // namespace
}  // namespace pellora::base
