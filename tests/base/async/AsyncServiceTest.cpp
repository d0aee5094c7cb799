/*
 * Tests the Service base class with a small counter whose state is meant to be touched on the
 * service's strand alone. Public calls hop onto that strand, do their work there and bring the
 * caller back to its own executor; the checks inside the operations and in the callers confirm
 * both hops. One test loads the counter from many strands on a thread pool and compares the total,
 * the other follows a caller's cancellation into an operation parked on a manual clock.
 */
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include "base/async/Cancellation.hpp"
#include "base/async/ManualClock.hpp"
#include "base/async/Service.hpp"
#include "support/RunToEnd.hpp"

namespace pellora::base {
namespace {

using namespace std::chrono_literals;
using pellora::test::drain;
using pellora::test::runToEnd;
using pellora::test::runUntil;

// A counter with a plain integer, touched by callers on many threads: without the strand the
// increments race (ThreadSanitizer) and updates get lost.
class Counter : public Service<Counter> {
public:
    // The constructor is private, so std::make_shared could not reach it; a static member can use
    // new. The clock may be left null as long as waitOnClock() is not called, since it
    // dereferences the pointer.
    static std::shared_ptr<Counter> create(const asio::any_io_executor& ex, Clock* clock = nullptr) {
        return std::shared_ptr<Counter>(new Counter(ex, clock));
    }

    asio::awaitable<int> increment() { return runOnStrand(incrementOnStrand()); }
    asio::awaitable<int> value() { return callOnStrand(m_read); }
    asio::awaitable<void> waitOnClock() { return runOnStrand(waitOnStrand()); }

private:
    Counter(const asio::any_io_executor& ex, Clock* clock) : Service(ex), m_clock(clock) {}

    // The post gives up the strand in the middle, so other increments can run before this one goes
    // on. The increment and the read of the result have no suspension between them, so each caller
    // gets the count it produced itself.
    asio::awaitable<int> incrementOnStrand() {
        EXPECT_TRUE(strand().running_in_this_thread());
        co_await asio::post(asio::use_awaitable);  // other operations may run here
        ++m_count;
        co_return m_count;
    }

    asio::awaitable<void> waitOnStrand() {
        try {
            co_await m_clock->sleep(1h);
        } catch (...) {
            // Written on the strand like the count, then rethrown so that the caller's task still
            // ends as cancelled.
            m_sawCancellation = true;
            throw;
        }
    }

    Clock* m_clock;
    int m_count = 0;
    bool m_sawCancellation = false;
    // The function captures `this`, so it is valid only for this object at this address; create()
    // keeps the counter in a shared_ptr and it is not moved.
    std::function<int()> m_read = [this] {
        EXPECT_TRUE(strand().running_in_this_thread());
        return m_sawCancellation ? -m_count : m_count;
    };
};

TEST(AsyncService, OperationsRunSerialisedAndResumeOnTheCallersExecutor) {
    constexpr int kCallers = 8;
    constexpr int kEach = 50;
    asio::thread_pool pool(4);
    auto counter = Counter::create(pool.get_executor());
    // Parameters, not captures: they live in the coroutine frame.
    auto caller = [](std::shared_ptr<Counter> counter, Strand home) -> asio::awaitable<void> {
        for (int i = 0; i < kEach; ++i) {
            co_await counter->increment();
            // Both checks are needed: the first shows that the caller came back to its own strand,
            // the second that it did not stay on the counter's.
            EXPECT_TRUE(home.running_in_this_thread());
            EXPECT_FALSE(counter->strand().running_in_this_thread());
        }
    };
    std::vector<Task<void>> callers;
    for (int c = 0; c < kCallers; ++c) {
        // A separate strand for each caller makes "back home" a distinct place, although all of
        // them share the pool's four threads.
        const Strand home = asio::make_strand(pool.get_executor());
        callers.push_back(spawnTask(home, caller(counter, home)));
    }
    auto reader = [](std::shared_ptr<Counter> counter, std::vector<Task<void>> callers) -> asio::awaitable<int> {
        // All callers are joined before the value is read; an earlier read could see any part of
        // the 8 * 50 = 400 increments.
        for (auto& c : callers) co_await c.join();
        co_return co_await counter->value();
    };
    auto total = spawnTask(pool.get_executor(), reader(counter, callers));
    pool.join();
    asio::io_context context;
    EXPECT_EQ(runToEnd(context, total.join()), kCallers * kEach);
}

TEST(AsyncService, CancellingTheCallerCancelsTheOperationOnTheStrand) {
    asio::io_context context;
    ManualClock clock;
    auto counter = Counter::create(context.get_executor(), &clock);
    auto caller = spawnTask(context.get_executor(), counter->waitOnClock());
    // The operation must be asleep on the clock before the cancel, so that the cancellation has to
    // travel from the caller to a wait on the strand.
    ASSERT_TRUE(runUntil(context, [&] { return clock.sleeperCount() == 1; }));
    caller.cancel();
    drain(context);
    ASSERT_TRUE(caller.isDone());
    EXPECT_TRUE(isCancellation(caller.error()));
    EXPECT_EQ(runToEnd(context, counter->value()), 0);  // "-0": the operation saw the cancellation
    EXPECT_EQ(clock.sleeperCount(), 0u);
}

}  // namespace
}  // namespace pellora::base
