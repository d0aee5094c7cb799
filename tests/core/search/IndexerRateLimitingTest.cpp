/*
 * Pins the waiting rules of the indexer client piece by piece: the default configuration, the
 * backoff formula, the reading of a Retry-After value, the token bucket and the clock. The backoff
 * and bucket tests pass time and randomness in as plain numbers, so they need no event loop. The
 * clock tests run a coroutine on an io_context against a manual clock, where a sleep ends once the
 * test has advanced time and then drained the context.
 */
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "base/Date.hpp"
#include "base/async/Cancellation.hpp"
#include "base/async/ManualClock.hpp"
#include "base/async/Task.hpp"
#include "core/search/IndexerBackoff.hpp"
#include "core/search/IndexerClientConfiguration.hpp"
#include "core/search/IndexerClock.hpp"
#include "core/search/TokenBucket.hpp"
#include "support/RunToEnd.hpp"

namespace pellora::core {
namespace {

using namespace std::chrono_literals;
using pellora::test::drain;
using pellora::test::runUntil;

TEST(IndexerClientConfiguration, Defaults) {
    const IndexerClientConfiguration c;
    EXPECT_EQ(c.requestTimeout, 20);
    EXPECT_EQ(c.maxAttempts, 3);
    EXPECT_EQ(c.backoffBase, 1);
    EXPECT_EQ(c.backoffMax, 30);
    EXPECT_EQ(c.backoffJitter, 0.5);
    EXPECT_EQ(c.capsTTL, 86400);
    EXPECT_EQ(c.maxResponseBytes, 32 * 1024 * 1024);
    EXPECT_EQ(c.defaultLimit, 100);
    EXPECT_EQ(c.prowlarrConcurrency, 10);
    EXPECT_EQ(c.userAgent, "Pellora");
}

// The expected values follow min(30, 1 * 2^attempt) * (1 - jitter + jitter * random). Attempt 5
// gives 32, capped to 30, and so 15 at random 0. A negative attempt counts as 0, and jitter and
// random are clamped to 0..1: attempt 3 with jitter 2 and random 0.25 gives 8 * 0.25 = 2.
TEST(IndexerBackoff, DelayIsCappedExponentialWithClampedJitter) {
    struct Row {
        std::int64_t attempt;
        double jitter;
        double random;
        double expected;
    };
    const Row rows[] = {
        {0, 0.5, 0, 0.5}, {0, 0.5, 1, 1.0},     {1, 0.5, 0, 1.0},  {1, 0.5, 1, 2.0}, {5, 0.5, 0, 15},
        {5, 0.5, 1, 30},  {40, 0.5, 0.5, 22.5}, {-3, 0.5, 0, 0.5}, {3, 0, 0.9, 8},   {3, 2, 0.25, 2},
        {0, 0.5, 1.7, 1}, {0, -1, 0.3, 1},      {0, 0.5, -4, 0.5},
    };
    for (const Row& row : rows) {
        EXPECT_DOUBLE_EQ(IndexerBackoff::delay(row.attempt, 1, 30, row.jitter, row.random), row.expected)
            << "attempt " << row.attempt << " jitter " << row.jitter << " random " << row.random;
    }
}

// A past date gives 0 while a negative number is rejected. Spaces and tabs around the value are
// trimmed but a newline is not, and 1e400 is rejected because it does not fit a double.
TEST(IndexerBackoff, RetryAfterReadsSecondsAndHttpDates) {
    const base::Date now = *base::parseHttpDate("Tue, 05 Mar 2024 14:07:09 GMT");
    const auto read = [&](std::optional<std::string> value) { return IndexerBackoff::parseRetryAfter(value, now); };
    EXPECT_EQ(read(std::nullopt), std::nullopt);
    EXPECT_EQ(read(""), std::nullopt);
    EXPECT_EQ(read(" \t "), std::nullopt);
    EXPECT_EQ(read("120"), 120);
    EXPECT_EQ(read("  120\t"), 120);
    EXPECT_EQ(read("7.5"), 7.5);
    EXPECT_EQ(read("-3"), std::nullopt);
    EXPECT_EQ(read("soon"), std::nullopt);
    EXPECT_EQ(read("1e400"), std::nullopt);
    EXPECT_EQ(read("\n120"), std::nullopt);
    EXPECT_EQ(read("Tue, 05 Mar 2024 14:08:09 GMT"), 60);
    EXPECT_EQ(read("Tue, 05 Mar 2024 14:00:00 GMT"), 0);
}

// At one token a second and a capacity of 2, the third and fourth calls at the same reading get 1
// s and 2 s. A returned wait already claims its token, so the next caller queues behind it.
TEST(TokenBucket, WaitingRequestsKeepTheirPlaces) {
    TokenBucket bucket = TokenBucket::full(IndexerRateLimit(1.0, 2), 100);
    EXPECT_EQ(bucket.acquireToken(100), 0);
    EXPECT_EQ(bucket.acquireToken(100), 0);
    EXPECT_EQ(bucket.acquireToken(100), 1);
    EXPECT_EQ(bucket.acquireToken(100), 2);
}

TEST(TokenBucket, RefillsUpToCapacityAndNeverFromAnEarlierReading) {
    TokenBucket bucket = TokenBucket::full(IndexerRateLimit(1.0, 2), 0);
    bucket.acquireToken(0);
    bucket.acquireToken(0);
    EXPECT_EQ(bucket.acquireToken(1000), 0);  // refilled to 2, one taken
    EXPECT_EQ(bucket.tokens, 1);
    EXPECT_EQ(bucket.acquireToken(500), 0);  // a reading from the past refills nothing
    EXPECT_EQ(bucket.tokens, 0);
    EXPECT_EQ(bucket.acquireToken(500), 1);
}

TEST(TokenBucket, ABlockDelaysEvenWithTokensLeftAndStillUsesOne) {
    TokenBucket bucket = TokenBucket::full(IndexerRateLimit(1.0, 2), 10);
    bucket.blockUntil(15);
    bucket.blockUntil(12);  // never moves earlier
    EXPECT_EQ(bucket.acquireToken(10), 5);
    EXPECT_EQ(bucket.tokens, 1);

    TokenBucket unlimited = TokenBucket::full(IndexerRateLimit::unlimited(), 0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(unlimited.acquireToken(0), 0);
    unlimited.blockUntil(3);
    // A block also holds back a bucket without a limit: 3 - 1 = 2.
    EXPECT_EQ(unlimited.acquireToken(1), 2);
}

TEST(SystemIndexerClock, ReadsAndSleepsOnTheBaseClock) {
    asio::io_context context;
    auto manual = std::make_shared<base::ManualClock>();
    SystemIndexerClock clock(manual);
    const double start = clock.now();
    manual->advance(1500ms);
    EXPECT_DOUBLE_EQ(clock.now() - start, 1.5);

    auto sleeper = base::spawnTask(context.get_executor(), clock.sleep(2.5));
    // The sleep must be registered before time moves; one that starts after the advance would
    // count its 2.5 s from the later reading. The two steps add up to 2 + 0.5 = 2.5, so a sleeper
    // wakes when its deadline is reached exactly.
    ASSERT_TRUE(runUntil(context, [&] { return manual->sleeperCount() == 1; }));
    manual->advance(2s);
    drain(context);
    EXPECT_FALSE(sleeper.isDone());
    manual->advance(500ms);
    drain(context);
    EXPECT_TRUE(sleeper.isDone());
    EXPECT_FALSE(sleeper.error());
}

TEST(SystemIndexerClock, ASleepOfNothingIgnoresCancellationAndARealOneEndsWithIt) {
    asio::io_context context;
    auto manual = std::make_shared<base::ManualClock>();
    SystemIndexerClock clock(manual);
    const auto cancelledSleep = [&](double seconds) {
        auto body = [](SystemIndexerClock& c, double s) -> asio::awaitable<void> {
            // By default asio throws at the next co_await once a cancel has arrived. Switching
            // that off lets the body reach c.sleep with the cancel already set, so the outcome is
            // decided by the sleep itself.
            co_await asio::this_coro::throw_if_cancelled(false);
            co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);  // let the cancel land
            co_await c.sleep(s);
        };
        auto task = base::spawnTask(context.get_executor(), body(clock, seconds));
        task.cancel();
        drain(context);
        return task;
    };
    for (double nothing : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN()}) {
        auto task = cancelledSleep(nothing);
        ASSERT_TRUE(task.isDone()) << nothing;
        EXPECT_FALSE(task.error()) << nothing;
    }
    auto real = cancelledSleep(1.0);
    drain(context);
    ASSERT_TRUE(real.isDone());
    EXPECT_TRUE(base::isCancellation(real.error()));
}

}  // namespace
}  // namespace pellora::core
