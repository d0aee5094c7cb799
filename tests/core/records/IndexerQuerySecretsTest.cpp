#include "core/records/IndexerQuerySecrets.hpp"

#include <memory>

#include <gtest/gtest.h>

#include "core/indexers/TorznabEndpoint.hpp"
#include "support/LibraryTestSupport.hpp"

namespace pellora::core {
namespace {

using test::runToEnd;
using Split = IndexerQuerySecrets::Split;

TEST(IndexerQuerySecrets, SplitsCredentialsOutOfAnAddress) {
    struct Case {
        std::string in;
        Split out;
    };
    const std::string plain = "https://a.example/api";
    for (const Case& c : {
             Case{plain, {.address = plain}},
             Case{"https://a.example/api?apikey=k", {.address = plain, .apiKey = "k"}},
             Case{"https://a.example/api?API_KEY=k%2F1&apikey=second&Token=t",
                  {.address = plain, .apiKey = "k/1", .querySecrets = {{"token", "t"}}}},
             Case{"https://a.example/api?x=1&password=p&y&passkey=&passkey=q#f",
                  {.address = "https://a.example/api?x=1&y#f", .querySecrets = {{"password", "p"}, {"passkey", "q"}}}},
             Case{"https://u:p%40ss@a.example:8080/api?apikeys=1",
                  {.address = "https://a.example:8080/api?apikeys=1", .userInfo = "u:p%40ss"}},
             Case{"https://tok@a.example/api?apikey=", {.address = plain, .userInfo = "tok"}},
             Case{"not a url?apikey=k", {.address = "not a url?apikey=k"}},
         }) {
        EXPECT_EQ(IndexerQuerySecrets::split(c.in), c.out) << c.in;
    }
}

TEST(IndexerQuerySecrets, StoresACleanAddressAndRestoresTheRequestAddress) {
    auto store = std::make_shared<InMemorySecretStore>();
    const IndexerQuerySecrets querySecrets(store);
    const auto id = *base::Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    auto indexer = Indexer::torznab(
        "Tracker", *base::Url::parse("https://alice:s%40fe@tracker.example/api?cat=1&passkey=P%2B1&apikey=K"), 25, 1,
        std::nullopt, id);

    const auto stored = runToEnd(querySecrets.moveOut(indexer));
    EXPECT_EQ(stored.baseURL, "https://tracker.example/api?cat=1");
    EXPECT_EQ(stored.credentialRef, "indexer.e621e1f8-c36c-495a-93fc-0c247a3e6e5f.apikey");
    EXPECT_EQ(store->get(*stored.credentialRef), "K");
    EXPECT_EQ(store->get("indexer.e621e1f8-c36c-495a-93fc-0c247a3e6e5f.query.passkey"), "P+1");
    EXPECT_EQ(store->get("indexer.e621e1f8-c36c-495a-93fc-0c247a3e6e5f.userinfo"), "alice:s%40fe");

    // The stored address gets its credentials back, and so does a request built from its definition.
    auto restored = runToEnd(querySecrets.restore(id, *base::Url::parse(stored.baseURL)));
    EXPECT_EQ(restored.url.toString(), "https://alice:s%40fe@tracker.example/api?cat=1&passkey=P%2B1");
    EXPECT_EQ(restored.secrets, (std::vector<std::string>{"alice:s%40fe", "s@fe", "P+1"}));

    const auto definition = stored.definition();
    ASSERT_TRUE(definition);
    const auto request = TorznabEndpoint::url(*definition, "caps", {}, store->get(definition->apiKeyAccount()));
    restored = runToEnd(querySecrets.restore(id, request));
    EXPECT_EQ(restored.url.toString(), "https://alice:s%40fe@tracker.example/api?t=caps&apikey=K&passkey=P%2B1");

    // What the request already carries is not added twice; an indexer without credentials is untouched.
    const auto own = *base::Url::parse("https://bob@tracker.example/api?PassKey=mine");
    EXPECT_EQ(runToEnd(querySecrets.restore(id, own)).url, own);
    const auto other = runToEnd(querySecrets.restore(base::Uuid::random(), request));
    EXPECT_EQ(other.url, request);
    EXPECT_TRUE(other.secrets.empty());
}

struct FailingStore final : SecretStore {
    std::optional<std::string> get(const std::string&) override { return std::nullopt; }
    void set(const std::string&, const std::string&) override { throw SecretStoreError::fileError(); }
    void remove(const std::string&) override {}
};

TEST(IndexerQuerySecrets, AStoreThatFailsFailsTheMove) {
    const IndexerQuerySecrets querySecrets(std::make_shared<FailingStore>());
    auto indexer = Indexer::torznab("x", *base::Url::parse("https://a.example/api?token=t"), 25, 1, std::nullopt,
                                    base::Uuid::random());
    EXPECT_THROW(runToEnd(querySecrets.moveOut(indexer)), SecretStoreError);
    // Nothing to move touches no store.
    indexer.baseURL = "https://a.example/api";
    EXPECT_EQ(runToEnd(querySecrets.moveOut(indexer)), indexer);
}

}  // namespace
}  // namespace pellora::core
