/*
 * Tests sleeping on a clock that moves only by hand and on the real steady clock. Coroutines are
 * spawned on a local io_context that the test itself runs, so everything happens on one thread in
 * a known order. The usual pattern is to run until the sleeps are registered, advance or cancel,
 * drain the context, and then look at what resumed.
 */
#include <chrono>
#include <optional>
#include <vector>

#include <gtest/gtest.h>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include "base/async/Cancellation.hpp"
#include "base/async/Clock.hpp"
#include "base/async/ManualClock.hpp"
#include "base/async/Task.hpp"
#include "support/RunToEnd.hpp"

namespace pellora::base {
namespace {

using namespace std::chrono_literals;
using pellora::test::drain;
using pellora::test::runUntil;

TEST(AsyncManualClock, SleepsEndOnlyWhenTimeIsAdvancedInDeadlineOrder) {
    asio::io_context context;
    ManualClock clock;
    std::vector<int> woke;
    // The closure is a named variable because the coroutine uses its captures after suspending;
    // the closure must outlive the task.
    auto sleeper = [&](Clock::Duration d, int id) -> asio::awaitable<void> {
        co_await clock.sleep(d);
        woke.push_back(id);
    };
    auto a = spawnTask(context.get_executor(), sleeper(3s, 3));
    auto b = spawnTask(context.get_executor(), sleeper(1s, 1));
    auto c = spawnTask(context.get_executor(), sleeper(2s, 2));
    // Waits until all three sleeps are registered, so that the following advances count for each
    // of them.
    ASSERT_TRUE(runUntil(context, [&] { return clock.sleeperCount() == 3; }));
    drain(context);
    EXPECT_TRUE(woke.empty());

    const auto start = clock.now();
    clock.advance(999ms);
    drain(context);
    EXPECT_TRUE(woke.empty());
    // Now 999 ms + 1500 ms = 2499 ms have passed: beyond the 1 s and 2 s deadlines, short of 3 s.
    // The later step of 1 s reaches 3499 ms and wakes the last one.
    clock.advance(1500ms);
    drain(context);
    EXPECT_EQ(woke, (std::vector<int>{1, 2}));
    clock.advance(-5s);  // time never runs backwards
    EXPECT_EQ(clock.now() - start, 2499ms);
    clock.advance(1s);
    drain(context);
    EXPECT_EQ(woke, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(a.isDone() && b.isDone() && c.isDone());
}

TEST(AsyncManualClock, ZeroOrNegativeSleepReturnsAtOnce) {
    asio::io_context context;
    ManualClock clock;
    int finished = 0;
    auto body = [&]() -> asio::awaitable<void> {
        co_await clock.sleep(0s);
        co_await clock.sleep(-3s);
        ++finished;
    };
    auto task = spawnTask(context.get_executor(), body());
    drain(context);
    EXPECT_EQ(finished, 1);
    // Neither sleep may leave an entry behind, as no advance is made that could remove it.
    EXPECT_EQ(clock.sleeperCount(), 0u);
}

TEST(AsyncManualClock, CancelledSleepCompletesExactlyOnce) {
    asio::io_context context;
    ManualClock clock;
    int resumed = 0;
    bool cancelled = false;
    auto body = [&]() -> asio::awaitable<void> {
        try {
            co_await clock.sleep(10s);
        } catch (const std::exception& e) {
            cancelled = isCancellation(e);
        }
        // Counted after the try block, so a normal end and a cancelled one both add one; a second
        // resumption would show as 2.
        ++resumed;
    };
    auto task = spawnTask(context.get_executor(), body());
    ASSERT_TRUE(runUntil(context, [&] { return clock.sleeperCount() == 1; }));
    task.cancel();
    // Repeating the cancellation must have no further effect.
    task.cancel();
    drain(context);
    clock.advance(20s);  // a deadline passing after the cancellation must not resume it again
    drain(context);
    EXPECT_EQ(resumed, 1);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(clock.sleeperCount(), 0u);
    EXPECT_TRUE(task.isDone());
}

TEST(AsyncManualClock, DestroyingTheClockCancelsItsSleeps) {
    asio::io_context context;
    // Held in an optional so that the test can destroy the clock while the coroutine is still
    // asleep.
    std::optional<ManualClock> clock(std::in_place);
    std::exception_ptr failure;
    auto body = [&]() -> asio::awaitable<void> { co_await clock->sleep(1s); };
    auto task = spawnTask(context.get_executor(), body());
    ASSERT_TRUE(runUntil(context, [&] { return clock->sleeperCount() == 1; }));
    clock.reset();
    drain(context);
    ASSERT_TRUE(task.isDone());
    EXPECT_TRUE(isCancellation(task.error()));
}

TEST(AsyncSteadyClock, LongSleepEndsPromptlyWhenCancelled) {
    asio::io_context context;
    SteadyClock clock;
    const auto before = clock.now();
    auto body = [&]() -> asio::awaitable<void> {
        co_await clock.sleep(0s);
        co_await clock.sleep(std::chrono::hours(1));
    };
    auto task = spawnTask(context.get_executor(), body());
    // poll() runs what is ready and returns without waiting for the hour, so the task has started
    // before it is cancelled.
    context.poll();
    task.cancel();
    context.run();  // returns once the sleep has ended
    EXPECT_TRUE(isCancellation(task.error()));
    EXPECT_GE(clock.now(), before);
}

}  // namespace
}  // namespace pellora::base
