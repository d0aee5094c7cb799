/*
 * Checks the adapters that join playing to the indexer search and to the stream controllers, and
 * the defaults of the controller interface. The search test runs a real coordinator over a
 * transport that fails each request, so it can count what was sent without a network. The other
 * tests make controllers from a factory and call the two methods a minimal controller leaves to
 * its base class.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <asio/io_context.hpp>
#include <asio/this_coro.hpp>

#include "base/async/ManualClock.hpp"
#include "base/http/HttpError.hpp"
#include "core/records/SecretStore.hpp"
#include "core/search/IndexerClock.hpp"
#include "core/search/IndexerSearchCoordinator.hpp"
#include "core/search/IndexerTransport.hpp"
#include "engine/play/CoordinatorSearcher.hpp"
#include "engine/play/SessionControllerFactory.hpp"
#include "engine/stream/StreamControllerError.hpp"
#include "support/RunToEnd.hpp"

namespace pellora::engine {
namespace {

// Every request fails below HTTP.
class UnreachableTransport final : public core::IndexerTransport {
public:
    // Counts requests before they fail, so the test can tell which indexers were asked.
    int sent = 0;
    asio::awaitable<core::IndexerHTTPResponse> send(core::IndexerHTTPRequest) override {
        ++sent;
        // Makes this function a coroutine, so the error is thrown when the send is awaited and not
        // by the call itself.
        co_await asio::this_coro::executor;
        throw base::HttpError(base::HttpErrorCode::cannotConnectToHost);
    }
};

core::IndexerDefinition indexer(int n, bool enabled) {
    return core::IndexerDefinition(base::Uuid::random(), "Indexer " + std::to_string(n),
                                   *base::Url::parse("https://i" + std::to_string(n) + ".test"), "torznab", "/api",
                                   std::nullopt, enabled, 10, {}, 0, core::IndexerRateLimit::unlimited(), {});
}

TEST(PlayAdapters, CoordinatorSearcherCountsEnabledIndexersAndSearchesThemAll) {
    asio::io_context context;
    auto transport = std::make_shared<UnreachableTransport>();
    core::IndexerClientConfiguration clientConfiguration;
    // With a single attempt, the number of requests sent equals the number of indexers searched;
    // retries would raise it.
    clientConfiguration.maxAttempts = 1;
    auto coordinator = core::IndexerSearchCoordinator::create(
        context.get_executor(), std::make_shared<core::InMemorySecretStore>(), transport,
        std::make_shared<core::SystemIndexerClock>(std::make_shared<base::ManualClock>()), clientConfiguration,
        core::IndexerCoordinatorConfiguration{.perIndexerTimeout = 15, .failureThreshold = 5});
    CoordinatorSearcher searcher(coordinator);

    // Before any definitions are set, the count is 0 and not an error.
    EXPECT_EQ(pellora::test::runToEnd(context, searcher.enabledIndexerCount()), 0);
    // Only one of the three is enabled, so a count of all definitions would give 3 instead of 1.
    std::vector<core::IndexerDefinition> definitions{indexer(1, false), indexer(2, true), indexer(3, false)};
    // The lambda object lives until the end of this full expression, so its captures stay valid
    // while runToEnd drives the coroutine.
    pellora::test::runToEnd(context, [&]() -> asio::awaitable<bool> {
        co_await coordinator->setIndexers(definitions);
        co_return true;
    }());
    EXPECT_EQ(pellora::test::runToEnd(context, searcher.enabledIndexerCount()), 1);

    const auto result = pellora::test::runToEnd(
        context, searcher.search(core::TorznabQuery::movie("Quiet Orbit", 2019, std::nullopt, std::nullopt,
                                                           std::nullopt, std::nullopt)));
    // An indexer that cannot be reached still yields an outcome. The search returns normally, with
    // that failure counted and no releases.
    ASSERT_EQ(result.outcomes.size(), 1u);
    EXPECT_EQ(result.failedCount(), 1);
    EXPECT_TRUE(result.releases.empty());
    EXPECT_EQ(transport->sent, 1);
}

TEST(PlayAdapters, EveryControllerIsNewAndAsksForItsOwnConfiguration) {
    asio::io_context context;
    int asked = 0;
    // The null arguments suffice because the controllers are made but never started.
    SessionControllerFactory factory(context.get_executor(), nullptr, nullptr, [&asked] {
        ++asked;
        return StreamControllerConfiguration{};
    });
    const auto first = factory.makeController();
    const auto second = factory.makeController();
    EXPECT_NE(first, second);
    // The configuration is asked for once per controller, so a later controller can get newer
    // settings.
    EXPECT_EQ(asked, 2);
}

// An implementation that keeps both defaults.
class BareController final : public StreamControlling {
public:
    asio::awaitable<StreamHandle> start(TorrentSource, StreamStart) override {
        co_await asio::this_coro::executor;
        // Differs from the error the attach test expects, so a default attach that went through
        // start would be noticed.
        throw StreamControllerError::engine("unused");
    }
    asio::awaitable<StreamHandle> advance(core::EpisodeRef) override {
        co_await asio::this_coro::executor;
        throw StreamControllerError::notStarted();
    }
    asio::awaitable<void> setMediaDuration(double) override { co_return; }
    asio::awaitable<void> playheadMoved(std::int64_t) override { co_return; }
    asio::awaitable<void> stop(StopOptions) override { co_return; }
    base::AsyncQueue<StreamStatus> statusUpdates() override { return base::AsyncQueue<StreamStatus>::create().first; }
    base::AsyncQueue<StreamControllerEvent> events() override {
        return base::AsyncQueue<StreamControllerEvent>::create().first;
    }
};

TEST(PlayAdapters, DefaultAttachRefusesAndDefaultTimeoutDoesNothing) {
    asio::io_context context;
    BareController controller;
    pellora::test::runToEnd(context, [&]() -> asio::awaitable<bool> {
        // Reaching the next line is the whole check: the default must complete without throwing.
        co_await controller.setMetadataTimeout(std::chrono::seconds(5));
        co_return true;
    }());
    try {
        pellora::test::runToEnd(context, controller.attach(torrent::TorrentID::from(std::string(40, 'a')),
                                                           {.content = StreamContent::movie("x"),
                                                            .mode = core::StreamMode::streamFromStart()}));
        // Ends the test as failed if attach returns a handle.
        FAIL() << "attach did not fail";
    } catch (const StreamControllerError& error) {
        EXPECT_EQ(error, StreamControllerError::notStarted());
    }
}

}  // namespace
}  // namespace pellora::engine
