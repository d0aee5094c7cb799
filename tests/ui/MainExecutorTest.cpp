/*
 * Checks that work given to the main executor runs on the main thread, that the virtual scheduler
 * fires in time order on a clock the test moves, and that a view task stops its body when the key
 * changes or the owner goes. Posted work waits until the test pumps it, with drain(),
 * processEvents(), runDue() or advance(), and a second io_context plays the other thread's part.
 * The order of these calls puts a body into the exact state a test is about.
 */
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <gtest/gtest.h>

#include "base/async/Cancellation.hpp"
#include "base/async/Task.hpp"
#include "ui/MainExecutor.hpp"
#include "ui/Scheduler.hpp"
#include "ui/ViewTask.hpp"

using namespace pellora;
using namespace std::chrono_literals;

TEST(MainExecutor, RunsPostedWorkLaterOnTheMainThread) {
    std::vector<int> order;
    // A post never runs its handler inline, even from the thread that will run it, so 0 gets in
    // before 1.
    asio::post(ui::mainExecutor(), [&] { order.push_back(1); });
    order.push_back(0);
    EXPECT_EQ(order, std::vector<int>{0});
    ui::MainContext::drain();
    EXPECT_EQ(order, (std::vector<int>{0, 1}));
}

TEST(MainExecutor, CoroutineResumesOnTheMainThreadAfterAwaitingAnotherContext) {
    asio::io_context service;
    // Without the guard run() could return before the inner task is spawned, and the loop below
    // would wait for good.
    auto guard = asio::make_work_guard(service);
    std::thread worker([&] { service.run(); });
    const auto mainThread = std::this_thread::get_id();
    std::thread::id ranOn, resumedOn;
    bool done = false;
    // Both lambdas stay named locals because a coroutine reads the captures through its closure
    // object, which must outlive it.
    auto inner = [&]() -> asio::awaitable<void> {
        ranOn = std::this_thread::get_id();
        co_return;
    };
    auto body = [&]() -> asio::awaitable<void> {
        auto work = base::spawnTask(service.get_executor(), inner());
        // The join is awaited by a coroutine of the main executor, so it resumes there although
        // the work ended on the worker. That is also why done can be a plain bool: the loop that
        // reads it runs on the same thread.
        co_await work.join();
        resumedOn = std::this_thread::get_id();
        done = true;
    };
    asio::co_spawn(ui::mainExecutor(), body(), asio::detached);
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Lets run() return once it is out of work, without which the join would hang.
    guard.reset();
    worker.join();
    EXPECT_NE(ranOn, mainThread);
    EXPECT_EQ(resumedOn, mainThread);
}

TEST(VirtualScheduler, RunsActionsInTimeOrderAndHonoursCancel) {
    ui::VirtualScheduler scheduler;
    std::vector<int> fired;
    auto a = scheduler.schedule(30ms, [&] { fired.push_back(30); });
    auto b = scheduler.schedule(10ms, [&] { fired.push_back(10); });
    auto c = scheduler.schedule(20ms, [&] { fired.push_back(20); });
    // Due at the same time as b, so 11 after 10 shows that ties fire in the order they were
    // scheduled.
    auto d = scheduler.schedule(10ms, [&] { fired.push_back(11); });
    c.cancel();
    scheduler.advance(15ms);
    EXPECT_EQ(fired, (std::vector<int>{10, 11}));
    EXPECT_TRUE(a.pending());
    { auto dropped = std::move(a); }
    // Goes to 115 ms, past the cancelled 20 and past the 30, whose handle was destroyed at the end
    // of the block: losing the handle cancels the action too.
    scheduler.advance(100ms);
    EXPECT_EQ(fired, (std::vector<int>{10, 11}));
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST(VirtualScheduler, SleepsInALoopAdvanceStepByStep) {
    ui::VirtualScheduler scheduler;
    std::vector<ui::Scheduler::TimePoint> ticks;
    ui::ViewTask task;
    task.restart([&]() -> asio::awaitable<void> {
        for (int i = 0; i < 3; ++i) {
            co_await scheduler.sleep(100ms);
            ticks.push_back(scheduler.now());
        }
    });
    // The clock has to stop at each due time on the way. The sleeps end at 100 and 200 ms and the
    // third is due at 300; a single jump to 250 would start the second sleep there and leave only
    // one tick.
    scheduler.advance(250ms);
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_EQ(ticks[1] - ticks[0], 100ms);
    scheduler.advance(50ms);
    EXPECT_EQ(ticks.size(), 3u);
    EXPECT_FALSE(task.running());
}

TEST(ViewTask, EqualKeyKeepsTheTaskAnotherKeyOrTheOwnersEndCancelsIt) {
    ui::VirtualScheduler scheduler;
    int started = 0, cancelled = 0, finished = 0;
    auto body = [&]() -> asio::awaitable<void> {
        ++started;
        try {
            co_await scheduler.sleep(1s);
            ++finished;
        } catch (...) {
            ++cancelled;
            // Rethrown so that the body still ends by the error it was stopped with; the count is
            // only taken in passing.
            throw;
        }
    };
    auto owner = std::make_unique<QObject>();
    ui::ViewTask task(owner.get());
    task.run(QVariant(1), body);
    scheduler.runDue();
    // The key is equal and the body is still asleep, so the call leaves it alone and started stays
    // at 1.
    task.run(QVariant(1), body);
    scheduler.runDue();
    EXPECT_EQ(started, 1);
    // The new key cancels the sleeping body, which sees the error and counts it, and starts
    // another.
    task.run(QVariant(2), body);
    scheduler.runDue();
    EXPECT_EQ(started, 2);
    EXPECT_EQ(cancelled, 1);
    // The owner's end stops the body where it waits: it never runs again, not even to see the error.
    owner.reset();
    scheduler.runDue();
    EXPECT_EQ(cancelled, 1);
    // Well past the one-second sleep, so a body still waiting would finish here.
    scheduler.advance(2s);
    EXPECT_EQ(finished, 0);
}

namespace {
// Counts the frames of a body that were destroyed.
struct FrameMark {
    int* destroyed;
    // Runs when the coroutine frame holding the mark is freed, whether the body ran to its end or
    // was dropped at a wait.
    ~FrameMark() { ++*destroyed; }
};
}  // namespace

// A wait that has already completed when the owner goes (its resumption already posted) must not
// resume the body on a departed owner; neither may a body that had not started yet.
TEST(ViewTask, NoBodyRunsAgainOnceItsOwnerHasGone) {
    // Run by hand on this thread, so the test picks the moment the result arrives.
    asio::io_context other;
    int resumed = 0, destroyed = 0, started = 0;
    auto owner = std::make_unique<QObject>();
    ui::ViewTask task(owner.get());
    auto work = base::spawnTask(other.get_executor(), []() -> asio::awaitable<int> { co_return 7; }());
    task.restart([&]() -> asio::awaitable<void> {
        const FrameMark mark{&destroyed};
        co_await work.join();
        ++resumed;
    });
    // Starts the body and takes it as far as the join, which has no result yet.
    ui::MainContext::drain();
    other.run();  // the result is posted to the main thread now
    owner.reset();
    ui::MainContext::drain();
    // A second pass, in case the first one queued something that could still resume the body.
    ui::MainContext::drain();
    EXPECT_EQ(resumed, 0);
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(task.running());

    auto second = std::make_unique<QObject>();
    {
        // Here the task itself goes, at the end of the block and before any drain, while its owner
        // lives on.
        ui::ViewTask early(second.get());
        early.restart([&]() -> asio::awaitable<void> {
            ++started;
            co_return;
        });
    }
    ui::MainContext::drain();
    EXPECT_EQ(started, 0);
}

// Another key reaches a body whose wait had already completed: it resumes, but its check before
// writing a result throws the cancellation error.
TEST(ViewTask, ABodyCancelledAfterItsWaitCompletedIsStoppedAtItsCheck) {
    asio::io_context other;
    bool resumed = false, threw = false, wrote = false;
    ui::ViewTask task;
    auto work = base::spawnTask(other.get_executor(), []() -> asio::awaitable<int> { co_return 7; }());
    task.run(QVariant(1), [&]() -> asio::awaitable<void> {
        co_await work.join();
        resumed = true;
        try {
            co_await ui::ViewTask::throwIfCancelled();
            wrote = true;
        } catch (...) {
            threw = base::isCancellation(std::current_exception());
        }
    });
    ui::MainContext::drain();
    other.run();
    // The join already has its result, so this cancellation cannot interrupt the wait: the first
    // body resumes normally and meets the error only at throwIfCancelled(). The replacement body
    // is empty, so nothing is left running.
    task.run(QVariant(2), []() -> asio::awaitable<void> { co_return; });
    ui::MainContext::drain();
    EXPECT_TRUE(resumed);
    EXPECT_TRUE(threw);
    EXPECT_FALSE(wrote);
    EXPECT_FALSE(task.running());
}
