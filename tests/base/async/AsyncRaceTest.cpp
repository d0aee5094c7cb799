/*
 * Tests race() and withTimeout(), which run two operations side by side, take the outcome of the
 * one that ends first, and cancel the other and wait for it. Time comes from a ManualClock: a test
 * starts the race, waits until both sides are asleep on the clock, advances it by the amount that
 * lets one side win, and drains the context. The number of sleepers left afterwards shows whether
 * the loser was really ended.
 */
#include <chrono>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include "base/Error.hpp"
#include "base/async/Cancellation.hpp"
#include "base/async/ManualClock.hpp"
#include "base/async/Race.hpp"
#include "base/async/Task.hpp"
#include "support/RunToEnd.hpp"

namespace pellora::base {
namespace {

using namespace std::chrono_literals;
using pellora::test::drain;
using pellora::test::runToEnd;
using pellora::test::runUntil;

// A type of its own lets the tests tell the time-out apart from any other Error that comes out of
// the race.
struct TimedOut : Error {
    TimedOut() : Error("The indexer took too long to answer.") {}
};

// An operation that needs `d` of clock time and, when cancelled, still takes a few hops to clean up.
struct SlowOperation {
    Clock& clock;
    bool cancelled = false;
    bool cleanedUp = false;

    // A coroutine may not co_await inside a catch handler, so the handler just sets a flag and the
    // clean-up follows it. Any exception out of the sleep counts as a cancellation here.
    asio::awaitable<std::string> run(Clock::Duration d) {
        try {
            co_await clock.sleep(d);
        } catch (...) {
            cancelled = true;
        }
        if (cancelled) {
            // Without this the next co_await in the cancelled coroutine would throw at once, and
            // the two hops that stand for slow clean-up would not happen.
            co_await asio::this_coro::throw_if_cancelled(false);
            co_await asio::post(asio::use_awaitable);
            co_await asio::post(asio::use_awaitable);
            cleanedUp = true;
            // Ends the operation as cancelled after its clean-up, so it does not fall through to
            // return "answer".
            throwCancellation();
        }
        co_return "answer";
    }
};

TEST(AsyncRace, TimeoutCancelsTheOperationAndWaitsForItToEnd) {
    asio::io_context context;
    ManualClock clock;
    SlowOperation op{clock};
    bool cleanedUpWhenTimeoutArrived = false;
    auto body = [&]() -> asio::awaitable<std::string> {
        try {
            co_return co_await withTimeout(clock, 5s, op.run(1h), std::make_exception_ptr(TimedOut()));
        } catch (const TimedOut&) {
            // Sampled at the moment the time-out reaches the caller. Looking at op.cleanedUp after
            // the drain would also pass if the clean-up had run later than that.
            cleanedUpWhenTimeoutArrived = op.cleanedUp;
            throw;
        }
    };
    auto task = spawnTask(context.get_executor(), body());
    // Two sleepers are the operation and the time-out. Advancing before both have registered would
    // let a sleep start from the later time and miss its wake-up.
    ASSERT_TRUE(runUntil(context, [&] { return clock.sleeperCount() == 2; }));
    clock.advance(5s);
    drain(context);
    ASSERT_TRUE(task.isDone());
    EXPECT_TRUE(op.cancelled);
    EXPECT_TRUE(cleanedUpWhenTimeoutArrived);
    EXPECT_THROW(runToEnd(context, task.join()), TimedOut);
}

TEST(AsyncRace, OperationThatFinishesFirstWinsAndTheTimerIsCancelled) {
    asio::io_context context;
    ManualClock clock;
    SlowOperation op{clock};
    auto task =
        spawnTask(context.get_executor(), withTimeout(clock, 5s, op.run(2s), std::make_exception_ptr(TimedOut())));
    ASSERT_TRUE(runUntil(context, [&] { return clock.sleeperCount() == 2; }));
    // Two seconds end the operation's sleep but leave three of the time-out's five, so only a
    // cancellation can clear the second sleeper.
    clock.advance(2s);
    drain(context);
    ASSERT_TRUE(task.isDone());
    EXPECT_EQ(clock.sleeperCount(), 0u);  // the time-out's sleep ended with the race
    EXPECT_EQ(runToEnd(context, task.join()), "answer");
}

// The first to end decides the race even when it ends by throwing: the failure at 1s is passed on
// and the one-hour sleep is cancelled, not waited out.
TEST(AsyncRace, AFailureOfTheFirstToEndIsThrown) {
    asio::io_context context;
    ManualClock clock;
    auto failing = [&]() -> asio::awaitable<int> {
        co_await clock.sleep(1s);
        throw std::runtime_error("refused");
    };
    auto slow = [&]() -> asio::awaitable<int> {
        co_await clock.sleep(1h);
        co_return 1;
    };
    auto task = spawnTask(context.get_executor(), race(failing(), slow()));
    ASSERT_TRUE(runUntil(context, [&] { return clock.sleeperCount() == 2; }));
    clock.advance(1s);
    drain(context);
    EXPECT_THROW(runToEnd(context, task.join()), std::runtime_error);
    EXPECT_EQ(clock.sleeperCount(), 0u);
}

// Neither sleep is due, so both sides end through the caller's cancellation. The clean-up still
// has to complete first, and the caller sees a cancellation, not TimedOut.
TEST(AsyncRace, CancellingTheCallerCancelsBothAndAwaitsThem) {
    asio::io_context context;
    ManualClock clock;
    SlowOperation op{clock};
    auto task =
        spawnTask(context.get_executor(), withTimeout(clock, 1h, op.run(1h), std::make_exception_ptr(TimedOut())));
    ASSERT_TRUE(runUntil(context, [&] { return clock.sleeperCount() == 2; }));
    task.cancel();
    drain(context);
    ASSERT_TRUE(task.isDone());
    EXPECT_TRUE(op.cleanedUp);
    EXPECT_EQ(clock.sleeperCount(), 0u);
    EXPECT_TRUE(isCancellation(task.error()));
}

TEST(AsyncRace, VoidOperationsRaceToo) {
    asio::io_context context;
    ManualClock clock;
    auto quick = [&]() -> asio::awaitable<void> { co_await clock.sleep(1s); };
    auto task = spawnTask(context.get_executor(), withTimeout(clock, 2s, quick(), std::make_exception_ptr(TimedOut())));
    ASSERT_TRUE(runUntil(context, [&] { return clock.sleeperCount() == 2; }));
    clock.advance(1s);
    drain(context);
    ASSERT_TRUE(task.isDone());
    EXPECT_EQ(task.error(), nullptr);
}

TEST(AsyncRace, RaceFromAStrandWithAnOperationThatEndsAtOnce) {
    // A child that finishes without suspending, raced from inside a strand, must not run inside
    // the race's own bookkeeping.
    asio::io_context context;
    ManualClock clock;
    const Strand strand = asio::make_strand(context.get_executor());
    // The clock is passed as a parameter because the lambda object dies at the end of this
    // statement, before the coroutine runs; a capture would dangle.
    auto task = spawnTask(strand, [](Clock& c) -> asio::awaitable<int> {
        co_return co_await withTimeout(
            c, 5s, []() -> asio::awaitable<int> { co_return 7; }(), std::make_exception_ptr(TimedOut()));
    }(clock));
    // The clock is not advanced in this test, so the task can end only through the child's 7 and
    // not through the time-out.
    EXPECT_TRUE(runUntil(context, [&] { return task.isDone(); }));
    EXPECT_EQ(runToEnd(context, task.join()), 7);
}

}  // namespace
}  // namespace pellora::base
