/*
 * Tests SharedLoad, which lets callers that overlap in time share one running load. The fixture's
 * fetch() sleeps on a manual clock, which holds the load open while further callers come in, and
 * its result names the run that produced it. The tests start one caller, wait until the load
 * sleeps, add joiners or cancel some callers, then advance the clock by ten seconds. join() gives
 * each caller the value, whereas startOrJoin() returns it to the starter and hands it to joiners
 * through a callback.
 */
#include <chrono>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <asio/io_context.hpp>

#include "base/async/Cancellation.hpp"
#include "base/async/ManualClock.hpp"
#include "base/async/SharedLoad.hpp"
#include "support/RunToEnd.hpp"

namespace pellora::base {
namespace {

using namespace std::chrono_literals;
using pellora::test::drain;
using pellora::test::runToEnd;
using pellora::test::runUntil;

struct LoadFixture {
    asio::io_context context;
    ManualClock clock;
    SharedLoad<int> load;
    int runs = 0;
    bool fails = false;
    std::vector<int> delivered;

    asio::any_io_executor executor() { return context.get_executor(); }
    asio::awaitable<int> fetch() {
        // The run number is taken before the sleep, so the value identifies the load: run 1 gives
        // 10 and run 3 gives 30. `fails` is read after the sleep, so it has to keep its setting
        // until the load wakes.
        const int run = ++runs;
        co_await clock.sleep(10s);
        if (fails) throw std::runtime_error("unreachable");
        co_return 10 * run;
    }
    // fetch() is reached only through the start callback, so `runs` tells how many callers really
    // started a load.
    asio::awaitable<int> join() {
        const auto start = [this] { return fetch(); };
        co_return co_await load.join(executor(), start);
    }
    // An empty result is how a caller learns that it joined a running load; its value goes into
    // `delivered` instead.
    asio::awaitable<std::optional<int>> startOrJoin() {
        const auto start = [this] { return fetch(); };
        const auto deliver = [this](int value) { delivered.push_back(value); };
        co_return co_await load.startOrJoin(executor(), start, deliver);
    }
    void untilLoading() {
        // ASSERT_TRUE returns from the function it stands in, so a failure here is recorded but
        // the calling test goes on.
        ASSERT_TRUE(runUntil(context, [&] { return clock.sleeperCount() == 1; }));
    }
    // One caller that starts the load and one that comes while it runs, both waiting on it.
    template <class T>
    auto starterAndJoiner(asio::awaitable<T> (LoadFixture::*call)()) {
        // The order fixes the roles: the first caller is asleep inside the load before the second
        // is spawned, and the drain then parks the second on that same load.
        auto starter = spawnTask(executor(), (this->*call)());
        untilLoading();
        auto joiner = spawnTask(executor(), (this->*call)());
        drain(context);
        return std::pair(std::move(starter), std::move(joiner));
    }
};

TEST(AsyncSharedLoad, OverlappingCallersShareOneLoadAndTheNextCallStartsAfresh) {
    LoadFixture f;
    auto [first, second] = f.starterAndJoiner(&LoadFixture::join);
    EXPECT_TRUE(f.load.isRunning());
    f.clock.advance(10s);
    EXPECT_EQ(runToEnd(f.context, first.join()), 10);
    EXPECT_EQ(runToEnd(f.context, second.join()), 10);
    EXPECT_EQ(f.runs, 1);
    EXPECT_FALSE(f.load.isRunning());

    // A failure reaches every caller and is not kept: the next call loads again.
    f.fails = true;
    auto failing = spawnTask(f.executor(), f.join());
    f.untilLoading();
    f.clock.advance(10s);
    drain(f.context);
    ASSERT_TRUE(failing.isDone());
    // The failure is read from the task itself, without a join that would rethrow it.
    EXPECT_NE(failing.error(), nullptr);
    f.fails = false;
    auto again = spawnTask(f.executor(), f.join());
    f.untilLoading();
    f.clock.advance(10s);
    // This is the third run, the second having failed, so the value is 10 * 3 = 30.
    EXPECT_EQ(runToEnd(f.context, again.join()), 30);
}

TEST(AsyncSharedLoad, ACancelledCallerOnlyStopsWaiting) {
    LoadFixture f;
    auto [starter, joiner] = f.starterAndJoiner(&LoadFixture::join);
    starter.cancel();
    drain(f.context);
    ASSERT_TRUE(starter.isDone());
    EXPECT_TRUE(isCancellation(starter.error()));
    // Even the caller that started the load does not own it: its cancellation ends its own wait,
    // and the load goes on for the joiner.
    EXPECT_TRUE(f.load.isRunning());
    f.clock.advance(10s);
    EXPECT_EQ(runToEnd(f.context, joiner.join()), 10);
}

TEST(AsyncSharedLoad, TheStarterGetsTheValueAndJoinersHaveItDelivered) {
    LoadFixture f;
    auto [starter, joiner] = f.starterAndJoiner(&LoadFixture::startOrJoin);
    f.clock.advance(10s);
    EXPECT_EQ(runToEnd(f.context, starter.join()), std::optional<int>(10));
    EXPECT_EQ(runToEnd(f.context, joiner.join()), std::nullopt);
    // One entry for two callers: the starter has the value as its result and is not delivered a
    // second copy.
    EXPECT_EQ(f.delivered, std::vector<int>{10});
    EXPECT_EQ(f.runs, 1);
}

// Cancelling a joiner ends its wait at once but not its claim to the value, which comes through
// the callback when the load ends. A cancelled starter has no such callback to fall back on.
TEST(AsyncSharedLoad, ACancelledStarterChangesNothingButACancelledJoinerStillGetsTheValue) {
    LoadFixture f;
    auto starter = spawnTask(f.executor(), f.startOrJoin());
    f.untilLoading();
    auto cancelledJoiner = spawnTask(f.executor(), f.startOrJoin());
    auto joiner = spawnTask(f.executor(), f.startOrJoin());
    drain(f.context);
    starter.cancel();
    cancelledJoiner.cancel();
    drain(f.context);
    ASSERT_TRUE(starter.isDone() && cancelledJoiner.isDone());
    EXPECT_TRUE(isCancellation(starter.error()));
    EXPECT_TRUE(isCancellation(cancelledJoiner.error()));
    // Still empty because the load has not ended; cancelling a joiner does not trigger its
    // delivery early.
    EXPECT_TRUE(f.delivered.empty());

    f.clock.advance(10s);
    EXPECT_EQ(runToEnd(f.context, joiner.join()), std::nullopt);
    // The joiner's own result may be ready before the cancelled joiner's delivery has run, so
    // whatever is still queued is run before counting.
    drain(f.context);
    // The joiner and the cancelled joiner each have it; the cancelled starter has nothing.
    EXPECT_EQ(f.delivered, (std::vector<int>{10, 10}));
    EXPECT_EQ(f.runs, 1);
    EXPECT_FALSE(f.load.isRunning());
}

}  // namespace
}  // namespace pellora::base
