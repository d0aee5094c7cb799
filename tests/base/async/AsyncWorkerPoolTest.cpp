#include "base/async/WorkerPool.hpp"

#include <atomic>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <asio/post.hpp>

namespace pellora::base {
namespace {

// At quit every pool stops together: the work under way finishes before stopAll returns, what was
// queued behind it and what comes after never runs, and a pool made afterwards works.
TEST(AsyncWorkerPool, StopAllWaitsForTheRunningWorkAndRunsNothingMore) {
    WorkerPool decoder("test.decode", 1);
    WorkerPool other("test.other", 2);
    std::promise<void> started;
    std::promise<void> release;
    std::atomic<bool> finished = false;
    std::atomic<int> ranAfter = 0;
    asio::post(decoder.executor(), [&, gate = release.get_future().share()] {
        started.set_value();
        gate.wait();
        finished = true;
    });
    asio::post(decoder.executor(), [&] { ++ranAfter; });
    started.get_future().wait();

    std::thread quitting([] { WorkerPool::stopAll(); });
    // The work is let go once its pool is stopped, so nothing queued behind it can run first.
    while (!decoder.stopped()) std::this_thread::yield();
    release.set_value();
    quitting.join();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(decoder.stopped());
    EXPECT_TRUE(other.stopped());

    asio::post(decoder.executor(), [&] { ++ranAfter; });
    asio::post(other.executor(), [&] { ++ranAfter; });
    EXPECT_EQ(ranAfter.load(), 0);

    WorkerPool later("test.later", 1);
    std::promise<void> ran;
    asio::post(later.executor(), [&] { ran.set_value(); });
    ran.get_future().wait();
    EXPECT_FALSE(later.stopped());
}

}  // namespace
}  // namespace pellora::base
