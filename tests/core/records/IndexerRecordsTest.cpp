#include <cmath>

#include <gtest/gtest.h>

#include "core/records/Indexer.hpp"
#include "core/records/IndexerDefinition.hpp"
#include "core/records/IndexerRelease.hpp"

namespace pellora::core {
namespace {

const base::Uuid kId = *base::Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");

base::Url url(std::string_view text) { return *base::Url::parse(text); }

IndexerRelease release() {
    IndexerRelease r;
    r.indexerID = kId;
    r.indexerName = "Jackett";
    r.title = "Tom & Jerry = Fun+Games";
    r.guid = "abc";
    return r;
}

TEST(IndexerRelease, DerivedValues) {
    auto r = release();
    EXPECT_EQ(r.id(), "e621e1f8-c36c-495a-93fc-0c247a3e6e5f:abc");
    EXPECT_FALSE(r.isFreeleech());
    r.downloadVolumeFactor = 0.5;
    EXPECT_FALSE(r.isFreeleech());
    r.downloadVolumeFactor = -0.0;
    EXPECT_TRUE(r.isFreeleech());

    EXPECT_EQ(r.effectiveMagnetURI(), std::nullopt);
    r.infoHash = base::InfoHash::from("ABCDEF0123456789ABCDEF0123456789ABCDEF01");
    EXPECT_EQ(r.effectiveMagnetURI(),
              "magnet:?xt=urn:btih:abcdef0123456789abcdef0123456789abcdef01&dn=Tom%20%26%20Jerry%20%3D%20Fun%2BGames");
    r.magnetURL = url("magnet:?xt=urn:btih:1");
    EXPECT_EQ(r.effectiveMagnetURI(), "magnet:?xt=urn:btih:1");

    EXPECT_EQ(r.description(), "IndexerRelease(Tom & Jerry = Fun+Games, Jackett, seeders: ?, magnet)");
    r.seeders = 7;
    r.downloadURL = url("https://u:pw@x.test/dl?ApiKey=s3cret&id=5");
    EXPECT_EQ(r.description(),
              "IndexerRelease(Tom & Jerry = Fun+Games, Jackett, seeders: 7, "
              "https://REDACTED@x.test/dl?ApiKey=REDACTED&id=5)");
    r.downloadURL.reset();
    r.magnetURL.reset();
    EXPECT_EQ(r.description(), "IndexerRelease(Tom & Jerry = Fun+Games, Jackett, seeders: 7, no link)");

    EXPECT_TRUE(IndexerRelease::isMagnetURI("MAGNET:?xt=1"));
    EXPECT_TRUE(IndexerRelease::isMagnetURI("http://x/?xt=urn:btih:abc"));
    EXPECT_FALSE(IndexerRelease::isMagnetURI("http://x/file.torrent"));
}

TEST(IndexerRelease, EqualityHashAndJSON) {
    auto a = release();
    auto b = a;
    b.alsoFoundOn.push_back(kId);
    EXPECT_NE(a, b);
    a.downloadVolumeFactor = 0.0;
    b = a;
    b.downloadVolumeFactor = -0.0;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<IndexerRelease>{}(a), std::hash<IndexerRelease>{}(b));

    EXPECT_EQ(
        base::toJsonText(release()),
        R"({"alsoFoundOn":[],"categories":[],"guid":"abc","indexerFlags":[],"indexerID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","indexerName":"Jackett","title":"Tom & Jerry = Fun+Games"})");
    auto full = release();
    full.downloadURL = url("https://x.test/a.torrent");
    full.seeders = 3;
    full.publishDate = base::dateFromUnixSeconds(1700000000.25);
    full.categories = {2000};
    full.minimumRatio = 1.5;
    full.alsoFoundOn = {kId};
    full.infoHash = base::InfoHash::from("ABCDEF0123456789ABCDEF0123456789ABCDEF01");
    EXPECT_EQ(base::fromJsonText<IndexerRelease>(base::toJsonText(full)), full);
    try {
        base::fromJsonText<IndexerRelease>(
            R"({"alsoFoundOn":[],"categories":[],"guid":"abc","indexerFlags":[],"indexerID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","indexerName":"J","title":"t","infoHash":"ab"})");
        ADD_FAILURE() << "a short info hash was read";
    } catch (const base::JsonError& error) {
        EXPECT_EQ(error.path(), "infoHash");
    }
    EXPECT_THROW(
        base::fromJsonText<IndexerRelease>(
            R"({"categories":[],"guid":"abc","indexerFlags":[],"indexerID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","indexerName":"J","title":"t"})"),
        base::JsonError);
    const auto noSeeders = base::fromJsonText<IndexerRelease>(
        R"({"alsoFoundOn":[],"categories":[],"guid":"abc","indexerFlags":[],"indexerID":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","indexerName":"J","title":"t","seeders":null})");
    EXPECT_EQ(noSeeders.seeders, std::nullopt);
}

TEST(IndexerDefinition, RateLimitsAndAccounts) {
    EXPECT_EQ(IndexerRateLimit(-3, 0), IndexerRateLimit::unlimited());
    EXPECT_EQ(IndexerRateLimit(std::nan(""), 5).minInterval, 0);
    EXPECT_EQ(IndexerRateLimit(2.5, 5), (IndexerRateLimit(2.5, 5)));
    IndexerDefinition d(kId, "J", url("http://h"), "torznab", "/api", std::nullopt, true, 25, {}, -1,
                        IndexerRateLimit::defaultLimit(), {});
    EXPECT_EQ(d.minimumSeeders, 0);
    EXPECT_EQ(d.apiKeyAccount(), "indexer.e621e1f8-c36c-495a-93fc-0c247a3e6e5f.apikey");
    const auto json = base::toJsonText(d);
    EXPECT_EQ(json.find("flareSolverrURL"), std::string::npos);
    EXPECT_EQ(base::fromJsonText<IndexerDefinition>(json), d);
    auto negative = base::fromJsonText<IndexerDefinition>(json.substr(0, json.find("\"minimumSeeders\":0")) +
                                                          "\"minimumSeeders\":-1" +
                                                          json.substr(json.find("\"minimumSeeders\":0") + 18));
    EXPECT_EQ(negative.minimumSeeders, -1);
}

Indexer record(std::string implementation, std::string address) {
    auto indexer = Indexer::torznab("Src", url("http://x"), 25, 1, std::nullopt, kId);
    indexer.implementation = std::move(implementation);
    indexer.baseURL = std::move(address);
    return indexer;
}

TEST(Indexer, DefinitionSplitsTheAddress) {
    struct Row {
        const char* implementation;
        const char* address;
        std::optional<std::string> base;
        std::string apiPath;
    };
    const Row rows[] = {
        {"torznab", "http://127.0.0.1:9117/api/v2.0/indexers/all/results/torznab/api?apikey=x#f",
         "http://127.0.0.1:9117", "/api/v2.0/indexers/all/results/torznab/api"},
        {"torznab", "HTTPS://h.test", "HTTPS://h.test", "/api"},
        {"torznab", "https://h.test/", "https://h.test", "/api"},
        {"jackett", "https://h.test/torznab/", "https://h.test", "/torznab/"},
        {"prowlarr", "http://h.test//", "http://h.test", "/api/v1"},
        {"prowlarr", "http://h.test/prowlarr/?x=1", "http://h.test/prowlarr", "/api/v1"},
        // Built-in providers keep the path of a mirror: their searches go below it.
        {"eztv", "https://mirror.example/eztv/", "https://mirror.example/eztv/", "/eztv/"},
        {"thepiratebay", "https://mirror.example/tpb?x=1", "https://mirror.example/tpb", "/tpb"},
        {"eztv", "https://eztv.example", "https://eztv.example", "/api"},
        {"torznab", "ftp://h.test/", std::nullopt, ""},
        {"torznab", "http:///path", std::nullopt, ""},
        {"torznab", "not a url", std::nullopt, ""},
    };
    for (const auto& row : rows) {
        const auto definition = record(row.implementation, row.address).definition();
        ASSERT_EQ(definition.has_value(), row.base.has_value()) << row.address;
        if (!definition) continue;
        EXPECT_EQ(definition->baseURL.toString(), *row.base) << row.address;
        EXPECT_EQ(definition->apiPath, row.apiPath) << row.address;
    }
    EXPECT_EQ(record("prowlarr", "http://h").definition()->rateLimit, IndexerRateLimit::unlimited());
    EXPECT_EQ(record("torznab", "http://h").definition()->rateLimit, IndexerRateLimit::defaultLimit());
}

TEST(Indexer, DefinitionEnablingSolverAndSeeders) {
    const auto now = base::currentDate();
    auto indexer = record("torznab", "http://h");
    indexer.disabledUntil = now + std::chrono::seconds(1);
    EXPECT_FALSE(indexer.definition(now)->enabled);
    indexer.disabledUntil = now;
    EXPECT_TRUE(indexer.definition(now)->enabled);
    indexer.enabled = false;
    indexer.disabledUntil.reset();
    EXPECT_FALSE(indexer.definition(now)->enabled);

    indexer.minimumSeeders = -4;
    indexer.flareSolverrURL = "ftp://solver";
    EXPECT_EQ(indexer.definition(now)->minimumSeeders, 0);
    EXPECT_EQ(indexer.definition(now)->flareSolverrURL, std::nullopt);
    indexer.flareSolverrURL = "http://solver:8191/v1";
    EXPECT_EQ(indexer.definition(now)->flareSolverrURL->toString(), "http://solver:8191/v1");
    indexer.implementation = "prowlarr";
    EXPECT_EQ(indexer.definition(now)->flareSolverrURL, std::nullopt);
}

TEST(Indexer, ConstructorsAndJSON) {
    const auto prowlarr = Indexer::prowlarr("P", url("http://127.0.0.1:9696"), 25, kId);
    EXPECT_EQ(prowlarr.implementation, "prowlarr");
    EXPECT_EQ(prowlarr.minimumSeeders, 1);
    EXPECT_EQ(prowlarr.credentialRef, "indexer.e621e1f8-c36c-495a-93fc-0c247a3e6e5f.apikey");
    auto changed = prowlarr;
    changed.updatedAt += std::chrono::milliseconds(1);
    EXPECT_NE(changed, prowlarr);
    auto truncated = prowlarr;
    truncated.createdAt = std::chrono::floor<std::chrono::milliseconds>(truncated.createdAt);
    truncated.updatedAt = truncated.createdAt;
    EXPECT_EQ(base::fromJsonText<Indexer>(base::toJsonText(truncated)), truncated);
    const IndexerTag tag{kId, kId};
    EXPECT_EQ(base::toJsonText(tag),
              R"({"indexerId":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","tagId":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})");
    EXPECT_EQ(base::fromJsonText<IndexerTag>(base::toJsonText(tag)), tag);
}

}  // namespace
}  // namespace pellora::core
