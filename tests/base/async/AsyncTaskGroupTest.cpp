/*
 * Tests TaskGroup, which runs child coroutines and hands their outcomes to an owner that calls
 * next() until it reports that no child is left. The owner is itself a coroutine: it builds the
 * group on its own executor, spawns the children and then collects. A child's exception comes out
 * of next() in that child's place, so collecting loops catch around each call. Tests with a manual
 * clock fix the order in which children end; one on a thread pool measures how many run at once
 * under a bound.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include "base/async/Cancellation.hpp"
#include "base/async/ManualClock.hpp"
#include "base/async/TaskGroup.hpp"
#include "support/RunToEnd.hpp"

namespace pellora::base {
namespace {

using namespace std::chrono_literals;
using pellora::test::drain;
using pellora::test::runToEnd;
using pellora::test::runUntil;

// The clock is held by reference and must outlive the child.
asio::awaitable<int> sleepThen(Clock& clock, Clock::Duration d, int value) {
    co_await clock.sleep(d);
    co_return value;
}

TEST(AsyncTaskGroup, ResultsArriveInCompletionOrderWithFailuresInPlace) {
    asio::io_context context;
    ManualClock clock;
    auto failing = [&]() -> asio::awaitable<int> {
        co_await clock.sleep(2s);
        throw std::runtime_error("indexer down");
    };
    auto gather = [&]() -> asio::awaitable<std::vector<std::string>> {
        TaskGroup<int> group(co_await asio::this_coro::executor);
        group.spawn(sleepThen(clock, 3s, 3));
        group.spawn(sleepThen(clock, 1s, 1));
        group.spawn(failing());
        std::vector<std::string> seen;
        // The try block sits inside the loop because an exception from next() stands for one child
        // and the group can still be asked for the rest. Only the empty result ends the loop.
        for (;;) {
            try {
                auto value = co_await group.next();
                if (!value) break;
                seen.push_back(std::to_string(*value));
            } catch (const std::exception& e) {
                seen.push_back(e.what());
            }
        }
        co_return seen;
    };
    auto task = spawnTask(context.get_executor(), gather());
    ASSERT_TRUE(runUntil(context, [&] { return clock.sleeperCount() == 3; }));
    // One second per step ends one child per step: 1 at 1s, the failing one at 2s, 3 at 3s. They
    // were spawned as 3, 1, failing, so the expected order cannot come from the spawn order.
    for (int i = 0; i < 3; ++i) {
        clock.advance(1s);
        drain(context);
    }
    EXPECT_EQ(runToEnd(context, task.join()), (std::vector<std::string>{"1", "indexer down", "3"}));
}

TEST(AsyncTaskGroup, AnEmptyGroupEndsAtOnce) {
    asio::io_context context;
    auto body = []() -> asio::awaitable<bool> {
        TaskGroup<void> group(co_await asio::this_coro::executor);
        // For a group of void there is no value to wrap, so next() yields something that tests
        // false at the end, here straight away.
        co_return co_await group.next();
    };
    EXPECT_FALSE(runToEnd(context, body()));
}

TEST(AsyncTaskGroup, TheConcurrencyBoundIsNeverExceeded) {
    constexpr int kChildren = 40;
    constexpr int kBound = 3;
    asio::thread_pool pool(4);
    std::atomic<int> running{0};
    std::atomic<int> peak{0};
    auto child = [&](int i) -> asio::awaitable<int> {
        const int now = ++running;
        int seen = peak.load();
        // Raises the peak to `now` unless another thread has already gone as high. A failed
        // exchange reloads `seen`: with now at 3 and peak moved from 1 to 2 meanwhile, seen
        // becomes 2 and the loop tries again; had peak reached 3, it would stop.
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
        for (int k = 0; k < 5; ++k) co_await asio::post(asio::use_awaitable);  // stay a while
        // Leaves the count before the child ends, so a successor admitted after that end cannot be
        // counted together with it.
        --running;
        co_return i;
    };
    auto all = [&]() -> asio::awaitable<std::vector<int>> {
        TaskGroup<int> group(co_await asio::this_coro::executor, kBound);
        for (int i = 0; i < kChildren; ++i) group.spawn(child(i));
        std::vector<int> results;
        while (auto v = co_await group.next()) results.push_back(*v);
        co_return results;
    };
    auto task = spawnTask(pool.get_executor(), all());
    pool.join();
    asio::io_context context;
    auto results = runToEnd(context, task.join());
    // On a pool the children end in no fixed order; sorting lets each index be compared with its
    // own value, which finds both lost and doubled results.
    std::sort(results.begin(), results.end());
    ASSERT_EQ(results.size(), static_cast<std::size_t>(kChildren));
    for (int i = 0; i < kChildren; ++i) EXPECT_EQ(results[i], i);
    EXPECT_LE(peak.load(), kBound);
    // Only one is demanded as the lower limit, because scheduling need not make children overlap.
    EXPECT_GE(peak.load(), 1);
}

TEST(AsyncTaskGroup, BoundedChildrenWaitTheirTurnInOrder) {
    asio::io_context context;
    ManualClock clock;
    std::vector<int> started;
    auto child = [&](int i) -> asio::awaitable<int> {
        started.push_back(i);
        co_await clock.sleep(1s);
        co_return i;
    };
    auto body = [&]() -> asio::awaitable<std::vector<int>> {
        TaskGroup<int> group(co_await asio::this_coro::executor, 2);
        for (int i = 0; i < 5; ++i) group.spawn(child(i));
        std::vector<int> out;
        while (auto v = co_await group.next()) out.push_back(*v);
        co_return out;
    };
    auto task = spawnTask(context.get_executor(), body());
    ASSERT_TRUE(runUntil(context, [&] { return clock.sleeperCount() == 2; }));
    // Spawning five children at a bound of 2 has entered just the first two bodies; the others
    // have not run their first line.
    EXPECT_EQ(started, (std::vector<int>{0, 1}));
    // Each second ends the children that are asleep and makes room for the next ones: 0 and 1,
    // then 2 and 3, then 4. The drain lets the newly admitted ones reach their sleep before the
    // following step.
    while (!task.isDone()) {
        EXPECT_LE(clock.sleeperCount(), 2u);
        clock.advance(1s);
        drain(context);
    }
    EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(runToEnd(context, task.join()).size(), 5u);
}

TEST(AsyncTaskGroup, CancellingTheOwnerCancelsEveryChildIncludingThoseWaitingTheirTurn) {
    asio::io_context context;
    ManualClock clock;
    auto body = [&]() -> asio::awaitable<std::vector<bool>> {
        TaskGroup<int> group(co_await asio::this_coro::executor, 2);
        for (int i = 0; i < 4; ++i) group.spawn(sleepThen(clock, 1h, i));
        std::vector<bool> cancelled;
        // The owner is cancelled too, and by default its next co_await would then throw. Turning
        // that off lets it go on calling next() and see how each child ended.
        co_await asio::this_coro::throw_if_cancelled(false);
        for (;;) {
            try {
                if (!co_await group.next()) break;
                cancelled.push_back(false);
            } catch (const std::exception& e) {
                cancelled.push_back(isCancellation(e));
            }
        }
        co_return cancelled;
    };
    auto task = spawnTask(context.get_executor(), body());
    ASSERT_TRUE(runUntil(context, [&] { return clock.sleeperCount() == 2; }));
    task.cancel();
    drain(context);
    ASSERT_TRUE(task.isDone());
    EXPECT_EQ(clock.sleeperCount(), 0u);
    // Four entries for two children that were asleep and two that were still waiting their turn: a
    // child that did not get to start is also reported as cancelled, not left out.
    EXPECT_EQ(runToEnd(context, task.join()), std::vector<bool>(4, true));
}

}  // namespace
}  // namespace pellora::base
