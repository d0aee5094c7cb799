/*
 * Checks how the hub hands published events to its subscribers' queues and what it remembers
 * itself. Events are published while nobody reads, finishAll ends the streams, and a SessionDriver
 * drains them afterwards, so the queues must keep what they hold past their end.
 */
#include <gtest/gtest.h>

#include "base/async/AsyncQueue.hpp"
#include "support/SessionDriver.hpp"
#include "torrent/EventHub.hpp"

namespace pellora::torrent {
namespace {

const TorrentID kId = TorrentID::from("00112233445566778899aabbccddeeff00112233");

asio::awaitable<std::vector<TorrentEvent>> drainQueue(base::AsyncQueue<TorrentEvent>& queue) {
    // Returns when next() yields no event, so the hub must have finished the queue first; on an
    // open queue the driver would go on waiting.
    std::vector<TorrentEvent> seen;
    while (auto event = co_await queue.next()) seen.push_back(std::move(*event));
    co_return seen;
}

TEST(EventHub, EverySubscriberGetsEveryEventInOrder) {
    auto hub = EventHub::create();
    auto first = hub->events();
    auto second = hub->events();
    EXPECT_EQ(hub->subscriberCount(), 2u);
    const std::vector<TorrentEvent> published = {events::Checked{kId}, events::PieceFinished{kId, PieceIndex{3}},
                                                 events::Finished{kId}};
    for (const auto& event : published) hub->publish(event);
    hub->finishAll();
    EXPECT_EQ(hub->subscriberCount(), 0u);

    test::SessionDriver driver;
    EXPECT_EQ(driver.run(drainQueue(first)), published);
    EXPECT_EQ(driver.run(drainQueue(second)), published);
}

TEST(EventHub, AStoppedSubscriberLeavesTheHub) {
    auto hub = EventHub::create();
    auto kept = hub->events();
    {
        // Leaving this scope is all it takes to unsubscribe; the count drops from 2 to 1 before
        // the next publish.
        auto dropped = hub->events();
        EXPECT_EQ(hub->subscriberCount(), 2u);
    }
    EXPECT_EQ(hub->subscriberCount(), 1u);
    hub->publish(events::Paused{kId});
    EXPECT_EQ(hub->subscriberCount(), 1u);
}

TEST(EventHub, RemembersTheLatestListeningPortPerKind) {
    auto hub = EventHub::create();
    EXPECT_FALSE(hub->listenPort(ListenKind::tcp));
    hub->publish(events::Listening{6881, "127.0.0.1", ListenKind::tcp});
    hub->publish(events::Listening{6882, "127.0.0.1", ListenKind::tcp});
    // A failed attempt must not replace the last port that worked, so 6882 stays and not 6883.
    hub->publish(events::ListenFailed{6883, "address in use", ListenKind::tcp});
    EXPECT_EQ(hub->listenPort(ListenKind::tcp), 6882);
    EXPECT_FALSE(hub->listenPort(ListenKind::udp));
    hub->publish(events::Listening{6881, "127.0.0.1", ListenKind::udp});
    EXPECT_EQ(hub->listenPort(ListenKind::udp), 6881);

    // Subscribed after the port events: the drained stream is empty, so nothing is replayed, while
    // the remembered port outlives finishAll.
    auto stream = hub->events();
    hub->finishAll();
    test::SessionDriver driver;
    EXPECT_TRUE(driver.run(drainQueue(stream)).empty());
    EXPECT_EQ(hub->listenPort(ListenKind::tcp), 6882);
}

}  // namespace
}  // namespace pellora::torrent
