#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <asio/io_context.hpp>

#include "base/Uuid.hpp"
#include "base/async/Cancellation.hpp"
#include "core/records/IndexerQuerySecrets.hpp"
#include "core/search/IndexerClient.hpp"
#include "core/search/IndexerClientTestSupport.hpp"

namespace pellora::core {
namespace {

using test::FakeTransport;
using test::RecordingClock;
using test::respond;

const std::string kCaps = "<caps><searching><search available='yes' supportedParams='q'/></searching></caps>";

std::string feed(const std::vector<std::optional<int>>& seeders) {
    std::string items;
    int n = 0;
    for (const auto& count : seeders) {
        ++n;
        items += "<item><title>Release." + std::to_string(n) + "</title><link>https://x.test/" + std::to_string(n) +
                 "</link>";
        if (count) items += "<attr name='seeders' value='" + std::to_string(*count) + "'/>";
        items += "</item>";
    }
    return "<rss><channel>" + items + "</channel></rss>";
}

bool isCaps(const IndexerHTTPRequest& request) { return request.url.toString().find("t=caps") != std::string::npos; }

struct ClientFixture {
    asio::io_context context;
    std::shared_ptr<RecordingClock> clock = std::make_shared<RecordingClock>(std::make_shared<base::ManualClock>());
    std::shared_ptr<SecretStore> secrets = std::make_shared<InMemorySecretStore>();
    FakeTransport::Handler handler = [](const IndexerHTTPRequest& request) {
        return isCaps(request) ? respond(200, kCaps) : respond(200, feed({5, 7}));
    };
    std::shared_ptr<FakeTransport> transport =
        std::make_shared<FakeTransport>(clock, [this](const IndexerHTTPRequest& r) { return handler(r); });
    IndexerClientConfiguration configuration;
    IndexerDefinition definition{*base::Uuid::parse("0B7A4F52-6D2E-4C1A-8E3F-5A6B7C8D9E0F"),
                                 "Jackett",
                                 *base::Url::parse("https://idx.test"),
                                 "torznab",
                                 "/api",
                                 std::nullopt,
                                 true,
                                 25,
                                 {},
                                 0,
                                 IndexerRateLimit::unlimited(),
                                 {}};

    std::shared_ptr<IndexerClient> client() {
        return IndexerClient::create(context.get_executor(), definition, secrets, transport, clock, configuration,
                                     [] { return 0.0; });
    }
    void setKey(const std::string& key) { secrets->set(key, definition.apiKeyAccount()); }
    template <class T>
    base::Task<T> start(asio::awaitable<T> operation) {
        return base::spawnTask(context.get_executor(), std::move(operation));
    }
    template <class T>
    T run(asio::awaitable<T> operation) {
        return test::runTask(context, *clock, start(std::move(operation)));
    }
    template <class T>
    IndexerError failure(asio::awaitable<T> operation) {
        return test::indexerErrorOf(context, *clock, start(std::move(operation)));
    }
    static TorznabQuery text(std::string words) {
        return TorznabQuery::generic(std::move(words), std::nullopt, std::nullopt, std::nullopt);
    }
};

TEST(IndexerClient, ConcurrentSearchesShareOneCapabilitiesFetch) {
    ClientFixture f;
    f.transport->latency = 0.2;
    auto client = f.client();
    auto first = f.start(client->search(ClientFixture::text("dune")));
    auto second = f.start(client->search(ClientFixture::text("arrival")));
    EXPECT_EQ(test::runTask(f.context, *f.clock, first).releases.size(), 2u);
    EXPECT_EQ(test::runTask(f.context, *f.clock, second).releases.size(), 2u);
    EXPECT_EQ(f.transport->countContaining("t=caps"), 1u);
    EXPECT_EQ(f.transport->countContaining("t=search"), 2u);
}

TEST(IndexerClient, CapabilitiesLiveForTheirLifetime) {
    ClientFixture f;
    auto client = f.client();
    const TorznabCapabilities caps = f.run(client->capabilities(false));
    EXPECT_TRUE(caps.supports(TorznabSearchFunction::search));
    f.clock->advance(86399);
    f.run(client->search(ClientFixture::text("dune")));
    EXPECT_EQ(f.transport->countContaining("t=caps"), 1u);
    f.clock->advance(1);
    f.run(client->search(ClientFixture::text("dune")));
    EXPECT_EQ(f.transport->countContaining("t=caps"), 2u);
    f.run(client->capabilities(true));
    EXPECT_EQ(f.transport->countContaining("t=caps"), 3u);
}

TEST(IndexerClient, UpdatesKeepOrDropWhatTheyMust) {
    ClientFixture f;
    f.definition.rateLimit = IndexerRateLimit(1.0, 1);
    auto client = f.client();
    f.run(client->capabilities(false));

    IndexerDefinition renamed = f.definition;
    renamed.name = "Renamed";
    renamed.minimumSeeders = 6;
    f.run(client->update(renamed));
    EXPECT_EQ(client->definition().name, "Renamed");
    // Cached capabilities and the bucket are kept: the search waits for its token.
    const auto response = f.run(client->search(ClientFixture::text("dune")));
    EXPECT_EQ(f.transport->countContaining("t=caps"), 1u);
    EXPECT_EQ(f.clock->sleeps().size(), 1u);
    EXPECT_EQ(response.releases.size(), 1u);  // the newer minimum applies
    EXPECT_EQ(response.filteredBySeeders, 1);

    IndexerDefinition faster = renamed;
    faster.rateLimit = IndexerRateLimit(1.0, 3);
    f.run(client->update(faster));
    f.run(client->search(ClientFixture::text("dune")));
    EXPECT_EQ(f.clock->sleeps().size(), 1u);  // a full new bucket
    EXPECT_EQ(f.transport->countContaining("t=caps"), 1u);

    IndexerDefinition moved = faster;
    moved.baseURL = *base::Url::parse("https://other.test");
    f.run(client->update(moved));
    f.run(client->search(ClientFixture::text("dune")));
    EXPECT_EQ(f.transport->countContaining("t=caps"), 2u);
}

TEST(IndexerClient, AnUpdateCancelsAFetchInProgress) {
    ClientFixture f;
    f.transport->latency = 5;
    auto client = f.client();
    auto waiting = f.start(client->capabilities(false));
    test::runOnVirtualTime(f.context, *f.clock, [&] { return f.transport->count() == 1; });
    IndexerDefinition moved = f.definition;
    moved.apiPath = "/torznab";
    auto update = f.start(client->update(moved));
    test::runOnVirtualTime(f.context, *f.clock, [&] { return waiting.isDone() && update.isDone(); });
    EXPECT_TRUE(base::isCancellation(waiting.error()));
    f.transport->latency = 0;
    f.run(client->capabilities(false));
    EXPECT_EQ(f.transport->count(), 2u);
    EXPECT_NE(f.transport->sent().back().url.toString().find("/torznab?"), std::string::npos);
}

TEST(IndexerClient, FixedCapabilitiesAndKeyRequirements) {
    {
        ClientFixture f;
        f.definition.implementation = "torlock";
        auto client = f.client();
        const auto caps = f.run(client->capabilities(false));
        EXPECT_EQ(caps, torlockCapabilities());
        EXPECT_EQ(caps.serverTitle, "TorLock");
        EXPECT_EQ(f.transport->count(), 0u);
    }
    {
        ClientFixture f;
        f.definition.implementation = "prowlarr";
        const IndexerError error = f.failure(f.client()->capabilities(false));
        EXPECT_EQ(error, IndexerError::invalidConfiguration("Enter the Prowlarr API key."));
        EXPECT_EQ(f.transport->count(), 0u);
    }
}

TEST(IndexerClient, AnUnreadableSecretStoreIsAConfigurationError) {
    for (const char* implementation : {"torznab", "prowlarr", "thepiratebay"}) {
        ClientFixture f;
        f.secrets = std::make_shared<test::BrokenSecretStore>();
        f.definition.implementation = implementation;
        const IndexerError error = f.failure(f.client()->search(ClientFixture::text("dune")));
        EXPECT_EQ(error, IndexerError::invalidConfiguration("The API key couldn't be read.")) << implementation;
        EXPECT_EQ(f.transport->count(), 0u) << implementation;
    }
}

TEST(IndexerClient, MinimumSeedersRule) {
    struct Row {
        std::int64_t minimum;
        std::size_t kept;
        std::int64_t filtered;
    };
    for (const Row& row : {Row{3, 3, 1}, Row{0, 4, 0}, Row{-1, 4, 0}}) {
        ClientFixture f;
        f.definition.minimumSeeders = 0;
        f.handler = [](const IndexerHTTPRequest& request) {
            return isCaps(request) ? respond(200, kCaps) : respond(200, feed({2, std::nullopt, 3, 9}));
        };
        f.definition.minimumSeeders = row.minimum;
        const auto response = f.run(f.client()->search(ClientFixture::text("dune")));
        EXPECT_EQ(response.releases.size(), row.kept) << row.minimum;
        EXPECT_EQ(response.filteredBySeeders, row.filtered) << row.minimum;
        if (row.filtered == 1) {
            EXPECT_EQ(response.releases.front().title, "Release.2");
        }
    }
}

TEST(IndexerClient, TheKeyIsRedactedFromEveryError) {
    ClientFixture f;
    f.setKey("k3y-S3cret");
    f.handler = [](const IndexerHTTPRequest& request) {
        if (isCaps(request)) return respond(200, kCaps);
        return respond(200, "<error code='300' description='Key k3y-S3cret is unknown'/>");
    };
    auto client = f.client();
    const IndexerError apiError = f.failure(client->search(ClientFixture::text("dune")));
    EXPECT_EQ(apiError.kind(), IndexerError::Kind::apiError);
    EXPECT_EQ(apiError.text(), "Key REDACTED is unknown");
    EXPECT_NE(f.transport->sent().back().url.toString().find("apikey=k3y-S3cret"), std::string::npos);

    f.handler = [](const IndexerHTTPRequest& request) -> IndexerHTTPResponse {
        throw std::runtime_error("connection to " + request.url.toString() + " broke");
    };
    const IndexerError network = f.failure(client->search(ClientFixture::text("arrival")));
    EXPECT_EQ(network.kind(), IndexerError::Kind::network);
    EXPECT_EQ(network.technicalDetail().find("k3y-S3cret"), std::string::npos) << network.technicalDetail();
    EXPECT_NE(network.technicalDetail().find("REDACTED"), std::string::npos) << network.technicalDetail();
}

TEST(IndexerClient, StoredAddressCredentialsComeBackOnlyInTheRequest) {
    ClientFixture f;
    f.secrets->set("pk-777", IndexerQuerySecrets::queryAccount(f.definition.id, "passkey"));
    f.secrets->set("ann:pw-999", IndexerQuerySecrets::userInfoAccount(f.definition.id));
    auto client = f.client();
    f.run(client->search(ClientFixture::text("dune")));
    for (const auto& request : f.transport->sent()) {
        EXPECT_EQ(request.url.userInfo, "ann:pw-999");
        EXPECT_NE(request.url.toString().find("passkey=pk-777"), std::string::npos) << request.url.toString();
    }
    f.handler = [](const IndexerHTTPRequest& request) -> IndexerHTTPResponse {
        throw std::runtime_error("could not reach " + request.url.toString());
    };
    const IndexerError error = f.failure(client->search(ClientFixture::text("arrival")));
    EXPECT_EQ(error.technicalDetail().find("pw-999"), std::string::npos) << error.technicalDetail();
    EXPECT_EQ(error.technicalDetail().find("pk-777"), std::string::npos) << error.technicalDetail();
}

TEST(IndexerClient, TheSolversStoredCredentialsComeBackOnlyInTheRequest) {
    ClientFixture f;
    f.definition.flareSolverrURL = *base::Url::parse("http://127.0.0.1:8191/v1");
    f.secrets->set("solver:pw-123", IndexerQuerySecrets::solverUserInfoAccount(f.definition.id));
    auto client = f.client();
    f.run(client->search(ClientFixture::text("dune")));
    ASSERT_FALSE(f.transport->sent().empty());
    for (const auto& request : f.transport->sent()) {
        ASSERT_TRUE(request.flareSolverrURL);
        EXPECT_EQ(request.flareSolverrURL->toString(), "http://solver:pw-123@127.0.0.1:8191/v1");
        EXPECT_EQ(request.url.userInfo, std::nullopt);
    }
}

TEST(IndexerClient, TestForcesCapabilitiesAndSearchesForOneResult) {
    ClientFixture f;
    f.definition.minimumSeeders = 6;
    auto client = f.client();
    f.run(client->capabilities(false));
    const IndexerTestResult result = f.run(client->test());
    EXPECT_EQ(f.transport->countContaining("t=caps"), 2u);
    EXPECT_NE(f.transport->sent().back().url.toString().find("limit=1"), std::string::npos);
    EXPECT_EQ(result.sampleReleaseCount, 1);
    EXPECT_TRUE(result.capabilities.supports(TorznabSearchFunction::search));
}

}  // namespace
}  // namespace pellora::core
