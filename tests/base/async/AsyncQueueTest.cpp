/*
 * Tests AsyncQueue from both ends: a producer pushes, finishes or goes away, while a consumer
 * coroutine loops on next() until it yields an empty optional. Everything but the last test runs
 * on a single-threaded io_context that moves only when the test drains it, so each test decides
 * whether the consumer is parked, or not yet started, at the moment of a push or a cancellation. A
 * termination hook records how the stream ended. The last test gives up that control and uses real
 * threads and a pool to check ordering and completeness.
 */
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>

#include "base/async/AsyncQueue.hpp"
#include "base/async/Cancellation.hpp"
#include "base/async/Task.hpp"
#include "support/RunToEnd.hpp"

namespace pellora::base {
namespace {

using pellora::test::drain;
using pellora::test::runToEnd;
using pellora::test::runUntil;

// The loop tests whether the optional holds a value, not the value itself, so a queued 0 would not
// end it. The queue is taken by reference and must outlive the coroutine.
asio::awaitable<std::vector<int>> collect(AsyncQueue<int>& queue) {
    std::vector<int> values;
    while (auto value = co_await queue.next()) values.push_back(*value);
    co_return values;
}

// One policy with its expected outcome: `results` has an entry for each of the five pushes, and
// `kept` is what a consumer arriving afterwards still finds.
struct BufferingCase {
    const char* name;
    Buffering buffering;
    std::vector<int> kept;
    std::vector<PushResult> results;
};

// The push result speaks about the pushed value alone. With newest(2), all five pushes report
// enqueued although 1, 2 and 3 are later evicted to make room, leaving {4, 5}. With oldest(2), the
// buffer is full after 2, so 3, 4 and 5 are themselves dropped.
TEST(AsyncQueue, BufferingPoliciesKeepTheRightValues) {
    using enum PushResult;
    const std::vector<BufferingCase> cases = {
        {"unbounded", Buffering::unbounded(), {1, 2, 3, 4, 5}, {enqueued, enqueued, enqueued, enqueued, enqueued}},
        {"newest 2", Buffering::newest(2), {4, 5}, {enqueued, enqueued, enqueued, enqueued, enqueued}},
        {"oldest 2", Buffering::oldest(2), {1, 2}, {enqueued, enqueued, dropped, dropped, dropped}},
        {"newest 0", Buffering::newest(0), {}, {dropped, dropped, dropped, dropped, dropped}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        asio::io_context context;
        auto [queue, producer] = AsyncQueue<int>::create(c.buffering);
        std::vector<PushResult> results;
        for (int v = 1; v <= 5; ++v) results.push_back(producer.push(v));
        // The stream must be finished before collect() runs, or its loop would park after the
        // buffered values and the task would not be done after the drain.
        producer.finish();
        EXPECT_EQ(producer.push(6), PushResult::terminated);
        auto task = spawnTask(context.get_executor(), collect(queue));
        drain(context);
        ASSERT_TRUE(task.isDone());
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(runToEnd(context, task.join()), c.kept);
    }
}

// With no buffer a push succeeds just when a consumer is already waiting in next(); the table
// above shows the same policy dropping everything when nobody waits.
TEST(AsyncQueue, WaitingConsumerGetsEachValueEvenWithNoBuffer) {
    asio::io_context context;
    auto [queue, producer] = AsyncQueue<std::string>::create(Buffering::newest(0));
    std::vector<std::string> seen;
    // The init-capture gives the lambda a plain reference to the structured binding, and so to the
    // queue the test holds.
    auto consume = [&, &queue = queue]() -> asio::awaitable<void> {
        while (auto value = co_await queue.next()) seen.push_back(*value);
    };
    auto task = spawnTask(context.get_executor(), consume());
    for (const char* v : {"a", "b", "c"}) {
        drain(context);  // the consumer is parked again
        EXPECT_EQ(producer.push(v), PushResult::enqueued);
    }
    drain(context);
    producer.finish();
    drain(context);
    EXPECT_TRUE(task.isDone());
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
}

// The hook is checked before the context has run at all, so it is called inside finish() and does
// not wait for the consumer to take 1 and 2.
TEST(AsyncQueue, FinishRunsTheHookOnceAndTheConsumerStillDrainsTheQueue) {
    asio::io_context context;
    auto [queue, producer] = AsyncQueue<int>::create();
    std::vector<Termination> hooks;
    producer.onTermination([&](Termination t) { hooks.push_back(t); });
    producer.push(1);
    producer.push(2);
    producer.finish();
    producer.finish();
    EXPECT_EQ(hooks, std::vector<Termination>{Termination::finished});
    auto task = spawnTask(context.get_executor(), collect(queue));
    drain(context);
    EXPECT_EQ(runToEnd(context, task.join()), (std::vector<int>{1, 2}));
    EXPECT_EQ(hooks.size(), 1u);
}

// tryNext() is an ordinary call that needs no running context. An empty result means nothing is
// queued right now: it comes back both before the first push and after the stream has ended, so it
// can't be used to detect the end.
TEST(AsyncQueue, TryNextTakesOnlyWhatIsQueuedAndLeavesTheRestToNext) {
    asio::io_context context;
    auto [queue, producer] = AsyncQueue<int>::create();
    EXPECT_EQ(queue.tryNext(), std::nullopt);
    producer.push(1);
    producer.push(2);
    producer.push(3);
    EXPECT_EQ(queue.tryNext(), 1);
    producer.finish();
    EXPECT_EQ(queue.tryNext(), 2);
    auto task = spawnTask(context.get_executor(), collect(queue));
    drain(context);
    EXPECT_EQ(runToEnd(context, task.join()), (std::vector<int>{3}));
    EXPECT_EQ(queue.tryNext(), std::nullopt);
}

TEST(AsyncQueue, ConsumerStoppingRunsTheHookAsCancelled) {
    std::vector<Termination> hooks;
    {
        auto [queue, producer] = AsyncQueue<int>::create();
        producer.onTermination([&](Termination t) { hooks.push_back(t); });
        producer.push(1);
        { AsyncQueue<int> gone = std::move(queue); }
        EXPECT_TRUE(producer.isTerminated());
        EXPECT_EQ(producer.push(2), PushResult::terminated);
    }
    // By now the producer has been destroyed too, and there is still one entry: the first cause of
    // the end wins and later ones do not run the hook again.
    EXPECT_EQ(hooks, std::vector<Termination>{Termination::cancelled});

    // A hook set after the end runs at once.
    auto [queue, producer] = AsyncQueue<int>::create();
    producer.finish();
    std::optional<Termination> late;
    producer.onTermination([&](Termination t) { late = t; });
    EXPECT_EQ(late, Termination::finished);
}

TEST(AsyncQueue, DroppingTheLastProducerFinishesTheStream) {
    asio::io_context context;
    auto [queue, producer] = AsyncQueue<int>::create();
    auto task = spawnTask(context.get_executor(), collect(queue));
    drain(context);
    {
        // The copy and the moved-to producer both die at the closing brace, and the original is
        // left moved-from, so no producer remains and collect() can leave its loop without
        // finish() being called.
        auto copy = producer;
        copy.push(7);
        auto moved = std::move(producer);
    }
    drain(context);
    ASSERT_TRUE(task.isDone());
    EXPECT_EQ(task.error(), nullptr);
}

// The outcome of cancel() followed at once by push() is left open: the wait may end with the
// cancellation or with the value. What must hold either way is one wake-up and one run of the
// hook.
TEST(AsyncQueue, CancellingAParkedNextEndsTheStreamExactlyOnce) {
    asio::io_context context;
    auto [queue, producer] = AsyncQueue<int>::create();
    int hookRuns = 0;
    std::optional<Termination> how;
    producer.onTermination([&](Termination t) {
        ++hookRuns;
        how = t;
    });
    int wakeups = 0;
    auto consume = [&, &queue = queue]() -> asio::awaitable<void> {
        try {
            co_await queue.next();
        } catch (...) {
            // Counted and rethrown, so that a cancelled wait is seen both in `wakeups` and in the
            // task's error.
            ++wakeups;
            throw;
        }
        ++wakeups;
    };
    auto task = spawnTask(context.get_executor(), consume());
    drain(context);
    task.cancel();
    producer.push(1);  // may race the cancellation; the wait still completes once
    drain(context);
    producer.finish();
    drain(context);
    EXPECT_EQ(wakeups, 1);
    EXPECT_EQ(hookRuns, 1);
    ASSERT_TRUE(task.isDone());
    // If the cancellation won, the hook must already have run as cancelled, and the later finish()
    // must not have changed that. If the value won, finish() ended the stream and there is no
    // error to inspect.
    if (task.error()) {
        EXPECT_TRUE(isCancellation(task.error()));
        EXPECT_EQ(how, Termination::cancelled);
    }
}

TEST(AsyncQueue, ShuttingDownTheContextReleasesAParkedConsumer) {
    std::optional<Termination> how;
    // Holds a producer beyond the block. Without it the last producer would go before the context
    // does, and the stream would end as finished instead of cancelled.
    std::optional<AsyncQueue<int>::Producer> keep;
    {
        asio::io_context context;
        auto [queue, producer] = AsyncQueue<int>::create();
        producer.onTermination([&](Termination t) { how = t; });
        keep = producer;
        // The queue is a parameter, so the coroutine frame owns it and destroying the frame
        // destroys the consumer's end. The lambda captures nothing that could dangle.
        auto consume = [](AsyncQueue<int> q) -> asio::awaitable<void> {
            while (co_await q.next()) {
            }
        };
        spawnTask(context.get_executor(), consume(std::move(queue)));
        drain(context);
        EXPECT_FALSE(how);
    }
    // The consumer's frame, and with it its end of the queue, went with the context.
    EXPECT_EQ(how, Termination::cancelled);
    EXPECT_EQ(keep->push(1), PushResult::terminated);
}

TEST(AsyncQueue, ConcurrentProducersReachAConsumerOnAPool) {
    constexpr int kProducers = 4;
    constexpr int kEach = 2000;
    asio::thread_pool pool(4);
    auto [queue, producer] = AsyncQueue<int>::create();
    auto consume = [&, &queue = queue]() -> asio::awaitable<std::vector<int>> {
        std::vector<int> last(kProducers, -1);
        int count = 0;
        while (auto value = co_await queue.next()) {
            // Each value encodes its producer and its position: producer 2 pushes 2 * 2000 + 5 =
            // 4005 as its sixth value, and 4005 / 2000 gives 2 while 4005 % 2000 gives 5. `last`
            // starts at -1 so that position 0 passes the check.
            const int who = *value / kEach;
            EXPECT_GT(*value % kEach, last[who]) << "values of one producer arrive in order";
            last[who] = *value % kEach;
            ++count;
        }
        co_return std::vector<int>{count};
    };
    auto task = spawnTask(pool.get_executor(), consume());
    {
        std::vector<std::thread> threads;
        for (int p = 0; p < kProducers; ++p) {
            threads.emplace_back([p, copy = producer] {
                for (int i = 0; i < kEach; ++i) copy.push(p * kEach + i);
            });
        }
        for (auto& t : threads) t.join();
        // The threads' copies are gone after the joins, so destroying this last producer ends the
        // stream. It has to happen before pool.join(), which waits for the consumer to leave its
        // loop.
        auto finisher = std::move(producer);
    }
    pool.join();
    ASSERT_TRUE(task.isDone());
    asio::io_context context;
    EXPECT_EQ(runToEnd(context, task.join()), std::vector<int>{kProducers * kEach});
}

}  // namespace
}  // namespace pellora::base
