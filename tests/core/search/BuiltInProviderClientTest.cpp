#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <asio/io_context.hpp>

#include "base/Uuid.hpp"
#include "core/search/IndexerClient.hpp"
#include "core/search/IndexerClientTestSupport.hpp"

namespace pellora::core {
namespace {

using test::FakeTransport;
using test::RecordingClock;
using test::respond;

constexpr const char* kHash = "c12fe1c06bba254a9dc9f519b335aa7c1367a88a";

// A Pirate Bay answer with one release per seeder count.
std::string answer(const std::vector<int>& seeders) {
    std::string list = "[";
    for (std::size_t i = 0; i < seeders.size(); ++i) {
        if (i > 0) list += ",";
        list += R"({"name":"Release )" + std::to_string(i) + R"(","info_hash":")" + kHash + R"(","seeders":")" +
                std::to_string(seeders[i]) + R"("})";
    }
    return list + "]";
}

struct BuiltInFixture {
    asio::io_context context;
    std::shared_ptr<RecordingClock> clock = std::make_shared<RecordingClock>(std::make_shared<base::ManualClock>());
    std::shared_ptr<SecretStore> secrets = std::make_shared<InMemorySecretStore>();
    std::string body = answer({5, 6});
    std::shared_ptr<FakeTransport> transport =
        std::make_shared<FakeTransport>(clock, [this](const IndexerHTTPRequest&) { return respond(200, body); });
    IndexerDefinition definition{*base::Uuid::parse("9A8B7C6D-5E4F-4321-8765-43210FEDCBA9"),
                                 "The Pirate Bay",
                                 *base::Url::parse("https://apibay.test"),
                                 "thepiratebay",
                                 "",
                                 std::nullopt,
                                 true,
                                 25,
                                 {},
                                 0,
                                 IndexerRateLimit::unlimited(),
                                 {}};

    std::shared_ptr<IndexerClient> client() {
        return IndexerClient::create(context.get_executor(), definition, secrets, transport, clock, {},
                                     [] { return 0.0; });
    }
    template <class T>
    T run(asio::awaitable<T> operation) {
        return test::runTask(context, *clock, base::spawnTask(context.get_executor(), std::move(operation)));
    }
};

TEST(BuiltInProviderSearch, NothingToSearchForSendsNothing) {
    BuiltInFixture f;
    const auto blank =
        f.run(f.client()->search(TorznabQuery::generic(" \n\t", std::nullopt, std::nullopt, std::nullopt)));
    EXPECT_EQ(blank, IndexerSearchResponse{});
    const auto idOnly = f.run(f.client()->search(
        TorznabQuery::tv(std::nullopt, 1, 2, "tt0944947", std::nullopt, std::nullopt, std::nullopt, std::nullopt)));
    EXPECT_TRUE(idOnly.releases.empty());
    EXPECT_EQ(f.transport->count(), 0u);

    f.definition.implementation = "eztv";
    f.definition.baseURL = *base::Url::parse("https://eztv.test");
    f.body = R"({"torrents":[]})";
    f.run(f.client()->search(
        TorznabQuery::tv(std::nullopt, 1, 2, "tt0944947", std::nullopt, std::nullopt, std::nullopt, std::nullopt)));
    EXPECT_EQ(f.transport->count(), 1u);
}

TEST(BuiltInProviderSearch, AppliesTheMinimumSeedersAndReportsTheWholeTime) {
    BuiltInFixture f;
    f.definition.minimumSeeders = 5;
    f.definition.rateLimit = IndexerRateLimit(1.0, 1);
    f.body = answer({1, 9, 2, 5, 7, 3, 8, 4, 6, 10});
    auto client = f.client();
    const auto query = TorznabQuery::generic("ubuntu", std::nullopt, std::nullopt, std::nullopt);
    const auto first = f.run(client->search(query));
    EXPECT_EQ(first.releases.size(), 6u);
    EXPECT_EQ(first.filteredBySeeders, 4);
    EXPECT_FALSE(first.isPartial);
    EXPECT_EQ(first.totalAvailable, std::nullopt);
    // The bucket is empty now: the next search waits a second for its token, and says so.
    const auto second = f.run(client->search(query));
    EXPECT_GE(second.latency, 1.0);
    const IndexerHTTPRequest sent = f.transport->sent().front();
    EXPECT_EQ(sent.headers.at("Accept"), "application/json, application/rss+xml, application/xml, text/html, */*");
    EXPECT_EQ(sent.headers.count("X-Api-Key"), 0u);
}

TEST(BuiltInProviderSearch, TestRunsASampleSearchWithFixedCapabilities) {
    BuiltInFixture f;
    f.definition.minimumSeeders = 6;
    const IndexerTestResult result = f.run(f.client()->test());
    EXPECT_EQ(result.capabilities.serverTitle, "The Pirate Bay");
    EXPECT_EQ(result.capabilities.searchModes.size(), 1u);
    EXPECT_EQ(result.capabilities.searchModes.at("search").supportedParams, (std::set<std::string>{"q"}));
    EXPECT_EQ(result.sampleReleaseCount, 1);
    ASSERT_EQ(f.transport->count(), 1u);
    EXPECT_NE(f.transport->sent().front().url.toString().find("ubuntu"), std::string::npos);
    EXPECT_EQ(builtInProviderCapabilities(BuiltInProvider::limeTorrents).serverTitle, "LimeTorrents");
}

}  // namespace
}  // namespace pellora::core
