/*
 * Checks what subscribers of a broadcaster receive: which earlier values are replayed to a late
 * stream, what a slow one loses, and how streams end. The tests publish synchronously, so values
 * pile up in each stream's queue, and read them back afterwards on an io_context. Hubs are usually
 * finished before reading, because reading goes on until the stream ends or a limit is reached.
 */
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include "support/RunToEnd.hpp"
#include "base/async/Task.hpp"
#include "engine/stream/Broadcaster.hpp"

namespace pellora::engine {
namespace {

using base::Buffering;
using pellora::test::runToEnd;

// Every value a stream holds until it ends, or until `limit` values when it stays open.
std::vector<int> take(asio::io_context& context, base::AsyncQueue<int>& queue, std::size_t limit = 1000) {
    // The lambda is a coroutine without captures: its inputs travel as parameters, which are kept
    // in the coroutine frame. The queue goes by reference and must outlive the run.
    return runToEnd(context, [](base::AsyncQueue<int>& q, std::size_t n) -> asio::awaitable<std::vector<int>> {
        std::vector<int> values;
        while (values.size() < n) {
            auto value = co_await q.next();
            // An empty optional means the stream has ended and its held values are used up.
            if (!value) break;
            values.push_back(*value);
        }
        co_return values;
    }(queue, limit));
}

// Replays the latest value, keeps no history, filters nothing and buffers the newest 32 values per
// subscriber.
Broadcaster<int> statusLike() { return Broadcaster<int>(true, 0, nullptr, Buffering::newest(32)); }

TEST(AsyncBroadcaster, LatestValueReplayedToLateSubscribers) {
    asio::io_context context;
    auto hub = statusLike();
    auto early = hub.stream();
    hub.publish(1);
    hub.publish(2);
    hub.publish(3);
    // Subscribing after 3 was published starts this stream with 3, the latest value; 1 and 2 are
    // lost to it.
    auto late = hub.stream();
    hub.publish(4);
    hub.finish();
    EXPECT_EQ(take(context, early), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(take(context, late), (std::vector<int>{3, 4}));
}

TEST(AsyncBroadcaster, NothingReplayedBeforeTheFirstPublish) {
    asio::io_context context;
    auto hub = statusLike();
    auto stream = hub.stream();
    hub.finish();
    EXPECT_TRUE(take(context, stream).empty());
}

TEST(AsyncBroadcaster, ReplayHistoryKeepsTheNewestAcceptedValues) {
    asio::io_context context;
    // A history of three holds 3, 4 and 5 when the late stream opens, and 6 then arrives live.
    Broadcaster<int> all(false, 3, nullptr, Buffering::unbounded());
    for (int v = 1; v <= 5; ++v) all.publish(v);
    auto late = all.stream();
    all.publish(6);
    all.finish();
    EXPECT_EQ(take(context, late), (std::vector<int>{3, 4, 5, 6}));

    // Even values only enter the history; a refused value still reaches current subscribers and
    // becomes the latest, but with a history `replayLatest` is ignored.
    Broadcaster<int> evens(true, 100000, [](const int& v) { return v % 2 == 0; }, Buffering::unbounded());
    auto present = evens.stream();
    for (int v = 1; v <= 5; ++v) evens.publish(v);
    // The history has room for 100000 values, so the filter alone decides that 2 and 4 are
    // replayed. The latest value, 5, was refused and is missing from this stream.
    auto after = evens.stream();
    EXPECT_EQ(evens.latest(), 5);
    evens.finish();
    EXPECT_EQ(take(context, present), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(take(context, after), (std::vector<int>{2, 4}));
}

TEST(AsyncBroadcaster, FinishedHubHandsOutEndedStreams) {
    asio::io_context context;
    auto hub = statusLike();
    hub.publish(1);
    auto open = hub.stream();
    hub.finish();
    // Finishing twice is harmless. A value published afterwards reaches no stream but still
    // becomes the latest, as the last check shows.
    hub.finish();
    hub.publish(2);
    auto late = hub.stream();
    EXPECT_EQ(take(context, open), (std::vector<int>{1}));
    EXPECT_TRUE(take(context, late).empty());
    EXPECT_EQ(hub.subscriberCount(), 0u);
    EXPECT_EQ(hub.latest(), 2);
}

TEST(AsyncBroadcaster, ConsumerThatStopsIsRemoved) {
    asio::io_context context;
    auto hub = statusLike();
    auto kept = hub.stream();
    {
        // Destroying the queue is what unsubscribes; the consumer calls nothing for it.
        auto dropped = hub.stream();
        EXPECT_EQ(hub.subscriberCount(), 2u);
    }
    EXPECT_EQ(hub.subscriberCount(), 1u);
    hub.publish(7);
    // The hub is still open, so the limit of 1 is what stops the read.
    EXPECT_EQ(take(context, kept, 1), (std::vector<int>{7}));
}

TEST(AsyncBroadcaster, SlowSubscriberKeepsItsPolicysNewestValues) {
    asio::io_context context;
    auto hub = statusLike();
    auto slow = hub.stream();
    for (int v = 1; v <= 40; ++v) hub.publish(v);
    hub.finish();
    std::vector<int> expected;
    // Of 40 unread values the buffer of 32 keeps the last ones: 40 - 32 = 8 are dropped, and 9 is
    // the first left.
    for (int v = 9; v <= 40; ++v) expected.push_back(v);
    EXPECT_EQ(take(context, slow), expected);
}

TEST(AsyncBroadcaster, StreamOutlivingItsHubEnds) {
    asio::io_context context;
    std::optional<base::AsyncQueue<int>> stream;
    {
        auto hub = statusLike();
        hub.publish(1);
        // Moves the stream out of the block. The hub dies there without finish, and the stream
        // must still deliver its replayed value and then end.
        stream.emplace(hub.stream());
    }
    EXPECT_EQ(take(context, *stream), (std::vector<int>{1}));
}

TEST(AsyncBroadcaster, ConcurrentPublishAndSubscribeNeverDuplicate) {
    // A subscriber racing a publish sees each value at most once, in order.
    asio::io_context context;
    // Unbounded, so that no value is dropped for lack of room and a gap can only come from the
    // race.
    Broadcaster<int> hub(true, 0, nullptr, Buffering::unbounded());
    std::vector<base::AsyncQueue<int>> streams;
    std::thread publisher([&] {
        for (int v = 0; v < 2000; ++v) hub.publish(v);
    });
    for (int i = 0; i < 50; ++i) streams.push_back(hub.stream());
    // Joining first means that 1999 is published before the hub finishes, so each stream that
    // holds values must end with it.
    publisher.join();
    hub.finish();
    for (auto& stream : streams) {
        const auto values = take(context, stream, 5000);
        // Requiring a step of exactly one catches duplicates, gaps and swapped values in a single
        // check.
        for (std::size_t i = 1; i < values.size(); ++i) ASSERT_EQ(values[i], values[i - 1] + 1);
        if (!values.empty()) {
            EXPECT_EQ(values.back(), 1999);
        }
    }
}

}  // namespace
}  // namespace pellora::engine
