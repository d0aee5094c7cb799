#include <atomic>
#include <future>
#include <optional>
#include <thread>

#include <gtest/gtest.h>
#include <asio/any_io_executor.hpp>
#include <asio/co_spawn.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>

#include "base/async/AsyncQueue.hpp"
#include "base/async/PostHome.hpp"

namespace pellora::base {
namespace {

using AnyStrand = asio::strand<asio::any_io_executor>;

TEST(PostHome, RunsOnTheCallersStrandAndKeepsItsContextRunningUntilThen) {
    asio::io_context context;
    const AnyStrand strand = asio::make_strand(context.get_executor());
    bool onStrand = false;
    // run() returns only once the completion has run: the tracked work travels with it.
    std::thread worker([home = asio::prefer(asio::any_io_executor(strand), asio::execution::outstanding_work.tracked),
                        &onStrand, strand]() mutable {
        postHome(std::move(home), [&onStrand, strand] { onStrand = strand.running_in_this_thread(); });
    });
    context.run();
    worker.join();
    EXPECT_TRUE(onStrand);
}

// The caller resumes, lets go of its strand and tears its context down the moment the completion
// has run; the worker that posted it may not be done letting go of what it held. A worker left
// holding the strand's last handle would unlink it from a strand service that is gone (caught by
// AddressSanitizer; often a crash without it).
TEST(PostHome, LeavesTheWorkerHoldingNoStrandOfAContextThatEnds) {
    asio::thread_pool workers(1);
    for (int round = 0; round < 300; ++round) {
        std::promise<void> done;
        {
            asio::thread_pool home(1);
            {
                const AnyStrand strand = asio::make_strand(home.get_executor());
                auto tracked = asio::prefer(asio::any_io_executor(strand), asio::execution::outstanding_work.tracked);
                auto plain = asio::prefer(strand, asio::execution::outstanding_work.tracked);
                asio::post(workers, [tracked = std::move(tracked), plain = std::move(plain), &done, round]() mutable {
                    if (round % 2 == 0) {
                        postHome(std::move(tracked), [&done] { done.set_value(); });
                    } else {
                        postHome(std::move(plain), [&done] { done.set_value(); });
                    }
                });
            }
            done.get_future().wait();
            home.join();
        }
    }
    workers.join();
}

// The same for a coroutine parked on a queue that another thread feeds.
TEST(PostHome, AValueHandedOverFromAnotherThreadLeavesNoStrandBehind) {
    asio::thread_pool producers(1);
    for (int round = 0; round < 300; ++round) {
        std::optional<int> received;
        {
            asio::thread_pool home(1);
            auto [queue, producer] = AsyncQueue<int>::create();
            std::atomic<bool> parked{false};
            auto next = [](AsyncQueue<int> q, std::atomic<bool>& started) -> asio::awaitable<std::optional<int>> {
                started = true;
                co_return co_await q.next();
            };
            auto value = asio::co_spawn(asio::make_strand(home.get_executor()), next(std::move(queue), parked),
                                        asio::use_future);
            while (!parked) std::this_thread::yield();
            asio::post(producers, [producer = producer] { producer.push(7); });
            received = value.get();
            home.join();
        }
        EXPECT_EQ(received, 7);
    }
    producers.join();
}

}  // namespace
}  // namespace pellora::base
