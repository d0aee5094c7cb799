/*
 * Tests Task, the handle that spawnTask() returns for a coroutine started on an executor. The
 * handle can be joined for the value or the exception, cancelled, copied, or dropped, and the
 * tests cover what each of these does to the running coroutine and to others waiting on it. Most
 * use an io_context and a manual clock: they spawn, drain until the coroutine is parked, cancel or
 * advance, drain again and then look at the outcome. One test cancels from another thread against
 * a pool.
 */
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>

#include "base/Error.hpp"
#include "base/async/Cancellation.hpp"
#include "base/async/ManualClock.hpp"
#include "base/async/Task.hpp"
#include "base/async/Uninterrupted.hpp"
#include "support/RunToEnd.hpp"

namespace pellora::base {
namespace {

using namespace std::chrono_literals;
using pellora::test::drain;
using pellora::test::runToEnd;
using pellora::test::runUntil;

// The clock is held by reference and must outlive the task.
asio::awaitable<int> sleepThenReturn(Clock& clock, Clock::Duration d, int value) {
    co_await clock.sleep(d);
    co_return value;
}

TEST(AsyncTask, JoinGivesTheValueOrRethrowsTheFailure) {
    asio::io_context context;
    auto ok = spawnTask(context.get_executor(), []() -> asio::awaitable<std::string> { co_return "done"; }());
    auto bad = spawnTask(context.get_executor(), []() -> asio::awaitable<int> {
        // The co_return below cannot be reached but must stay: without it the lambda would be no
        // coroutine and would throw at the call, before spawnTask() gets a task.
        throw Error("The index could not be read.");
        co_return 0;
    }());
    EXPECT_FALSE(ok.isDone());  // never runs inline in spawnTask
    EXPECT_EQ(runToEnd(context, ok.join()), "done");
    EXPECT_EQ(runToEnd(context, ok.join()), "done");  // joinable more than once
    try {
        runToEnd(context, bad.join());
        FAIL() << "join must rethrow";
    } catch (const Error& e) {
        EXPECT_EQ(e.userMessage(), "The index could not be read.");
    }
}

// Counts the copies made of it, so a test can tell a handed-over value from a copied one.
struct CopyCounted {
    int* copies = nullptr;
    CopyCounted() = default;
    explicit CopyCounted(int* counter) : copies(counter) {}
    // Counts through the pointer, so an object without a counter must not be copied. Moving keeps
    // the pointer and counts nothing.
    CopyCounted(const CopyCounted& other) : copies(other.copies) { ++*copies; }
    CopyCounted(CopyCounted&&) noexcept = default;
    CopyCounted& operator=(const CopyCounted&) = delete;
    CopyCounted& operator=(CopyCounted&&) = delete;
};

TEST(AsyncTask, JoiningTheLastHandleMovesTheValueAndAnyOtherHandleStillGetsIt) {
    asio::io_context context;
    int copies = 0;
    auto make = [&copies]() -> asio::awaitable<CopyCounted> { co_return CopyCounted(&copies); };

    auto sole = spawnTask(context.get_executor(), make());
    // join() on an rvalue of the only handle may hand the value over, as nobody else can ask for
    // it; the count of 0 confirms that no copy is made on the way.
    runToEnd(context, std::move(sole).join());
    EXPECT_EQ(copies, 0);

    auto shared = spawnTask(context.get_executor(), make());
    const auto other = shared;
    // `other` still refers to the same task, so the value must stay behind for it and this join
    // takes a copy, although it too is called on an rvalue.
    runToEnd(context, std::move(shared).join());
    EXPECT_EQ(copies, 1);
    const CopyCounted again = runToEnd(context, other.join());
    EXPECT_EQ(again.copies, &copies);
}

TEST(AsyncTask, CancelReachesAParkedWait) {
    asio::io_context context;
    ManualClock clock;
    auto task = spawnTask(context.get_executor(), sleepThenReturn(clock, 1h, 1));
    ASSERT_TRUE(runUntil(context, [&] { return clock.sleeperCount() == 1; }));
    task.cancel();
    drain(context);
    ASSERT_TRUE(task.isDone());
    EXPECT_TRUE(isCancellation(task.error()));
    EXPECT_EQ(clock.sleeperCount(), 0u);
}

TEST(AsyncTask, CancellingAJoinerOnlyStopsItsWait) {
    asio::io_context context;
    ManualClock clock;
    auto worker = spawnTask(context.get_executor(), sleepThenReturn(clock, 5s, 42));
    auto joiner = spawnTask(context.get_executor(), worker.join());
    ASSERT_TRUE(runUntil(context, [&] { return clock.sleeperCount() == 1; }));
    // The sleeper count tells only that the worker is parked. The drain makes sure that the joiner
    // is waiting in join() as well before it is cancelled.
    drain(context);
    joiner.cancel();
    drain(context);
    ASSERT_TRUE(joiner.isDone());
    EXPECT_TRUE(isCancellation(joiner.error()));
    EXPECT_FALSE(worker.isDone());
    clock.advance(5s);
    EXPECT_EQ(runToEnd(context, worker.join()), 42);
}

// joinLinked() passes the cancellation on to the task and keeps waiting for its end. The worker
// swallows the cancellation and returns -1, so the joiner ends with that value and not with a
// cancellation of its own.
TEST(AsyncTask, CancellingALinkedJoinerCancelsTheTaskAndWaitsForIt) {
    asio::io_context context;
    ManualClock clock;
    bool cleanedUp = false;
    auto body = [&]() -> asio::awaitable<int> {
        try {
            co_await clock.sleep(1h);
        } catch (...) {
            cleanedUp = true;
        }
        co_return -1;  // a task may answer its cancellation with a value
    };
    auto worker = spawnTask(context.get_executor(), body());
    auto joiner = spawnTask(context.get_executor(), worker.joinLinked());
    ASSERT_TRUE(runUntil(context, [&] { return clock.sleeperCount() == 1; }));
    drain(context);
    joiner.cancel();
    drain(context);
    EXPECT_TRUE(cleanedUp);
    EXPECT_EQ(runToEnd(context, joiner.join()), -1);
}

TEST(AsyncTask, CancelAndJoinWaitsForTheEnd) {
    asio::io_context context;
    ManualClock clock;
    auto worker = spawnTask(context.get_executor(), sleepThenReturn(clock, 1h, 1));
    auto stopper = [&]() -> asio::awaitable<bool> {
        // The task has an hour to sleep on a clock that is not advanced, so this can return only
        // because the cancellation ended it.
        co_await worker.cancelAndJoin();
        co_return worker.isDone();
    };
    EXPECT_TRUE(runToEnd(context, stopper()));
    EXPECT_TRUE(isCancellation(worker.error()));
}

TEST(AsyncTask, AnUnobservedFailureIsReportedNotLost) {
    std::vector<std::string> reported;
    // The handler refers to the local `reported`, so it has to be removed before this test
    // returns.
    setUnobservedTaskErrorHandler([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            reported.push_back(x.what());
        }
    });
    {
        asio::io_context context;
        ManualClock clock;
        // The returned handle is dropped at once, so nobody can ask for this failure and it must
        // go to the handler.
        spawnTask(context.get_executor(), []() -> asio::awaitable<void> {
            throw std::runtime_error("disk full");
            co_return;
        }());
        // A cancellation is an expected end and must not be reported, although this task's error
        // is not looked at either.
        auto cancelled = spawnTask(context.get_executor(), sleepThenReturn(clock, 1h, 0));
        auto seen = spawnTask(context.get_executor(), []() -> asio::awaitable<void> {
            throw std::runtime_error("seen");
            co_return;
        }());
        drain(context);
        cancelled.cancel();
        drain(context);
        // Reading error() is enough to count as observing the failure; without this line "seen"
        // would be left for the handler as well.
        EXPECT_NE(seen.error(), nullptr);
    }
    setUnobservedTaskErrorHandler(nullptr);
    EXPECT_EQ(reported, std::vector<std::string>{"disk full"});
}

// A cancel may arrive before its task has started, while it is going to sleep or once it is
// parked. The clock is not advanced, so a single lost cancel would leave its task asleep.
TEST(AsyncTask, CancelFromAnotherThreadReachesATaskOnAPool) {
    asio::thread_pool pool(3);
    ManualClock clock;
    std::vector<Task<int>> tasks;
    for (int i = 0; i < 50; ++i) tasks.push_back(spawnTask(pool.get_executor(), sleepThenReturn(clock, 1h, i)));
    std::thread canceller([&] {
        for (auto& t : tasks) t.cancel();
    });
    canceller.join();
    // Waits for the tasks to end, so their state can be read from this thread afterwards.
    pool.join();
    for (auto& t : tasks) {
        ASSERT_TRUE(t.isDone());
        EXPECT_TRUE(isCancellation(t.error()));
    }
}

TEST(AsyncTask, AnUninterruptedStepRunsToItsEndAndTheCancellationComesAfter) {
    asio::io_context context;
    ManualClock clock;
    std::vector<std::string> steps;
    // The name is taken by value so that it lives in the coroutine frame across both sleeps.
    auto record = [&](std::string name) -> asio::awaitable<int> {
        co_await clock.sleep(10s);
        steps.push_back(name);
        co_await clock.sleep(10s);
        steps.push_back(name + " twice");
        co_return 7;
    };
    auto body = [&]() -> asio::awaitable<void> {
        auto step = record("recorded");
        // The cancellation that was held back during the step surfaces at this co_await, after the
        // step has ended. The value 7 is then not delivered, and neither "after 7" nor "never" is
        // recorded.
        const int value = co_await runUninterrupted(std::move(step));
        steps.push_back("after " + std::to_string(value));
        co_await clock.sleep(10s);
        steps.push_back("never");
    };
    auto task = spawnTask(context.get_executor(), body());
    drain(context);
    task.cancel();
    drain(context);
    EXPECT_TRUE(steps.empty());
    EXPECT_FALSE(task.isDone());
    // The second sleep begins only after the first has ended, so the clock moves in two steps with
    // a drain between them.
    clock.advance(10s);
    drain(context);
    clock.advance(10s);
    drain(context);
    ASSERT_TRUE(task.isDone());
    EXPECT_EQ(steps, (std::vector<std::string>{"recorded", "recorded twice"}));
    EXPECT_TRUE(isCancellation(task.error()));

    // A failure of the step wins over the cancellation; an uncancelled step gives its value.
    auto failing = [&]() -> asio::awaitable<int> {
        co_await clock.sleep(1s);
        throw Error("The row could not be written.");
    };
    auto failed = spawnTask(context.get_executor(), runUninterrupted(failing()));
    drain(context);
    // The cancel comes while the step is asleep and is held back. One second later the step
    // throws, and that error is what the join must give, since it tells more than the cancellation
    // does.
    failed.cancel();
    drain(context);
    clock.advance(1s);
    drain(context);
    try {
        runToEnd(context, failed.join());
        FAIL() << "the step's failure must come back";
    } catch (const Error& error) {
        EXPECT_EQ(error.userMessage(), "The row could not be written.");
    }
    auto plain = spawnTask(context.get_executor(), runUninterrupted(record("plain")));
    drain(context);
    clock.advance(10s);
    drain(context);
    // No drain is needed after this step, because runToEnd() runs the context itself.
    clock.advance(10s);
    EXPECT_EQ(runToEnd(context, plain.join()), 7);
}

}  // namespace
}  // namespace pellora::base
