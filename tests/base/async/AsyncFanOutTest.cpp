/*
 * Tests a hub that copies each published value to its subscribers, each with a queue of its own.
 * Two settings shape what a subscriber sees: the buffering policy limits how many unread values
 * its queue keeps, and the replay policy decides which earlier values a new subscriber gets first.
 * Most tests publish, finish the hub and then read the queues to their end, which works because
 * buffered values outlive the finish. Two tests publish from a second thread to check order and
 * removal under concurrency.
 */
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <asio/io_context.hpp>

#include "base/async/FanOut.hpp"
#include "base/async/Task.hpp"
#include "support/RunToEnd.hpp"

namespace pellora::base {
namespace {

using pellora::test::runToEnd;
using Replay = FanOut<int>::Replay;

// Every value a stream holds until it ends, or until `limit` values when it stays open.
std::vector<int> take(asio::io_context& context, AsyncQueue<int>& queue, std::size_t limit = 1000) {
    // The queue and the limit are parameters because the coroutine frame keeps its parameters,
    // whereas captures would live in the temporary lambda object.
    return runToEnd(context, [](AsyncQueue<int>& q, std::size_t n) -> asio::awaitable<std::vector<int>> {
        std::vector<int> values;
        // The count is checked before waiting, so a stream that stays open does not block once the
        // limit is reached.
        while (values.size() < n) {
            auto value = co_await q.next();
            if (!value) break;
            values.push_back(*value);
        }
        co_return values;
    }(queue, limit));
}

// Like a status stream: the latest value replayed, each subscriber keeping the newest 32.
FanOut<int> statusLike() { return FanOut<int>(Buffering::newest(32), Replay::latest()); }

TEST(AsyncFanOut, LatestValueReplayedToLateSubscribers) {
    asio::io_context context;
    auto hub = statusLike();
    auto early = hub.subscribe();
    hub.publish(1);
    hub.publish(2);
    hub.publish(3);
    // Subscribed after 3 was published, so it starts with the replayed 3 and then gets 4 live; 1
    // and 2 are gone for it.
    auto late = hub.subscribe();
    hub.publish(4);
    hub.finish();
    EXPECT_EQ(take(context, early), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(take(context, late), (std::vector<int>{3, 4}));
}

TEST(AsyncFanOut, NothingReplayedBeforeTheFirstPublish) {
    asio::io_context context;
    auto hub = statusLike();
    auto stream = hub.subscribe();
    hub.finish();
    EXPECT_TRUE(take(context, stream).empty());
}

TEST(AsyncFanOut, ReplayHistoryKeepsTheNewestAcceptedValues) {
    asio::io_context context;
    FanOut<int> all(Buffering::unbounded(), Replay::history(3));
    // A history of three holds 3, 4 and 5 after this loop; 6 then arrives live.
    for (int v = 1; v <= 5; ++v) all.publish(v);
    auto late = all.subscribe();
    all.publish(6);
    all.finish();
    EXPECT_EQ(take(context, late), (std::vector<int>{3, 4, 5, 6}));

    // Even values only enter the history; a refused value still reaches current subscribers and
    // becomes the latest, but only the history is replayed.
    FanOut<int> evens(Buffering::unbounded(), Replay::history(100000, [](const int& v) { return v % 2 == 0; }));
    auto present = evens.subscribe();
    for (int v = 1; v <= 5; ++v) evens.publish(v);
    auto after = evens.subscribe();
    // 5 is odd and so not in the history, yet it is the latest value. The subscriber above was
    // therefore replayed 2 and 4 only.
    EXPECT_EQ(evens.latest(), 5);
    evens.finish();
    EXPECT_EQ(take(context, present), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(take(context, after), (std::vector<int>{2, 4}));
}

TEST(AsyncFanOut, FinishedHubHandsOutEndedStreams) {
    asio::io_context context;
    auto hub = statusLike();
    hub.publish(1);
    auto open = hub.subscribe();
    hub.finish();
    hub.finish();
    // Publishing after the finish reaches no stream, but it still replaces the latest value, as
    // the last check shows.
    hub.publish(2);
    auto late = hub.subscribe();
    EXPECT_EQ(take(context, open), (std::vector<int>{1}));
    EXPECT_TRUE(take(context, late).empty());
    EXPECT_EQ(hub.subscriberCount(), 0u);
    EXPECT_EQ(hub.latest(), 2);
}

TEST(AsyncFanOut, ConsumerThatStopsIsRemoved) {
    asio::io_context context;
    auto hub = statusLike();
    auto kept = hub.subscribe();
    {
        // Destroying the queue at the end of this block is what unsubscribes it.
        auto dropped = hub.subscribe();
        EXPECT_EQ(hub.subscriberCount(), 2u);
    }
    EXPECT_EQ(hub.subscriberCount(), 1u);
    hub.publish(7);
    // The hub is still open, so without the limit of 1 the read would wait for a second value.
    EXPECT_EQ(take(context, kept, 1), (std::vector<int>{7}));
}

TEST(AsyncFanOut, SlowSubscriberKeepsItsPolicysNewestValues) {
    asio::io_context context;
    auto hub = statusLike();
    auto slow = hub.subscribe();
    // 40 values into a buffer of 32 push out the oldest 8, which leaves 9 to 40.
    for (int v = 1; v <= 40; ++v) hub.publish(v);
    hub.finish();
    std::vector<int> expected;
    for (int v = 9; v <= 40; ++v) expected.push_back(v);
    EXPECT_EQ(take(context, slow), expected);
}

TEST(AsyncFanOut, StreamOutlivingItsHubEnds) {
    asio::io_context context;
    std::optional<AsyncQueue<int>> stream;
    {
        auto hub = statusLike();
        hub.publish(1);
        // The stream is moved out of the block and the hub is destroyed without finish(). The
        // buffered value must stay readable and the stream must still end, or the unlimited read
        // below would hang.
        stream.emplace(hub.subscribe());
    }
    EXPECT_EQ(take(context, *stream), (std::vector<int>{1}));
}

TEST(AsyncFanOut, ConcurrentPublishAndSubscribeNeverDuplicate) {
    // A subscriber racing a publish sees each value at most once, in order.
    asio::io_context context;
    FanOut<int> hub(Buffering::unbounded(), Replay::latest());
    std::vector<AsyncQueue<int>> streams;
    std::thread publisher([&] {
        for (int v = 0; v < 2000; ++v) hub.publish(v);
    });
    for (int i = 0; i < 50; ++i) streams.push_back(hub.subscribe());
    // Joining first puts all 2000 publishes before the finish.
    publisher.join();
    hub.finish();
    for (auto& stream : streams) {
        // The limit lies above the 2000 values published; the default of 1000 could cut a stream
        // short and make the check for 1999 fail.
        const auto values = take(context, stream, 5000);
        // Steps of exactly one rule out both duplicates and gaps. Someone who subscribes between
        // 99 and 100 must get 99 replayed and then 100, not 99 twice.
        for (std::size_t i = 1; i < values.size(); ++i) ASSERT_EQ(values[i], values[i - 1] + 1);
        if (!values.empty()) {
            EXPECT_EQ(values.back(), 1999);
        }
    }
}

TEST(AsyncFanOut, WithoutReplayALateSubscriberSeesOnlyLaterValues) {
    asio::io_context context;
    FanOut<int> fanOut;
    fanOut.publish(1);
    auto late = fanOut.subscribe();
    fanOut.publish(2);
    fanOut.finish();
    EXPECT_EQ(take(context, late), (std::vector<int>{2}));
    // Without a replay policy the hub does not keep the latest value either.
    EXPECT_FALSE(fanOut.latest());
}

TEST(AsyncFanOut, FinishingTheSubscriptionsStillTakesLaterOnes) {
    asio::io_context context;
    FanOut<int> fanOut;
    auto first = fanOut.subscribe();
    fanOut.publish(1);
    // Ends the streams handed out so far but leaves the hub open, so the next subscription works
    // as usual.
    fanOut.finishSubscriptions();
    EXPECT_EQ(fanOut.subscriberCount(), 0u);
    EXPECT_FALSE(fanOut.isFinished());
    auto second = fanOut.subscribe();
    fanOut.publish(2);
    EXPECT_EQ(take(context, first), (std::vector<int>{1}));
    // Limited to one value because this stream stays open until finish() below.
    EXPECT_EQ(take(context, second, 1), (std::vector<int>{2}));

    fanOut.finish();
    EXPECT_TRUE(fanOut.isFinished());
    EXPECT_TRUE(take(context, second).empty());
}

TEST(AsyncFanOut, SubscribersLeavingWhilePublishingFromAnotherThread) {
    // Streams stop on this thread while another publishes and finishes: each leaves once and
    // nothing is delivered after its end.
    asio::io_context context;
    FanOut<int> fanOut(Buffering::newest(8));
    std::vector<AsyncQueue<int>> streams;
    for (int i = 0; i < 64; ++i) streams.push_back(fanOut.subscribe());
    std::thread publisher([&] {
        for (int v = 0; v < 2000; ++v) fanOut.publish(v);
        fanOut.finish();
    });
    // Stops every second stream while the publisher may be in the middle of a delivery, so removal
    // races with publishing and finishing.
    for (std::size_t i = 0; i < streams.size(); i += 2) streams[i].stop();
    publisher.join();
    EXPECT_EQ(fanOut.subscriberCount(), 0u);
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const auto values = take(context, streams[i]);
        if (i % 2 == 0) {
            EXPECT_TRUE(values.empty());
        } else {
            // These streams subscribed before the thread began and were not read meanwhile, so the
            // buffer of 8 holds the last of the 2000 values, 1992 to 1999.
            EXPECT_EQ(values, (std::vector<int>{1992, 1993, 1994, 1995, 1996, 1997, 1998, 1999}));
        }
    }
}

}  // namespace
}  // namespace pellora::base
