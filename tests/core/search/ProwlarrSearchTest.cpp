/*
 * Runs Prowlarr searches against a fake transport on virtual time, and checks the list parser and
 * the query builder directly. A search first requests the indexer list, then sends one request for
 * each usable indexer and merges the answers. The fixture tells the two kinds of request apart by
 * the `indexerIds` query item and answers from members that a test may replace. Latencies set on
 * the transport decide the order in which answers arrive, which the tests on concurrency, failure
 * and cancellation depend on.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <asio/io_context.hpp>

#include "base/Uuid.hpp"
#include "base/async/Cancellation.hpp"
#include "core/search/IndexerClient.hpp"
#include "core/search/IndexerClientTestSupport.hpp"
#include "core/search/ProwlarrIndexerList.hpp"

namespace pellora::core {
namespace {

using test::FakeTransport;
using test::RecordingClock;
using test::respond;

// Ids run from 1 to `count`, leaving 0 free to stand for the list request in `searchedIndexer`.
std::string indexerList(int count) {
    std::string list = "[";
    for (int id = 1; id <= count; ++id) {
        if (id > 1) list += ",";
        list += R"({"id":)" + std::to_string(id) + R"(,"enable":true,"protocol":"torrent"})";
    }
    return list + "]";
}

// Release i has i + 1 seeders, so four releases carry 1, 2, 3 and 4. The magnet link is the same
// everywhere while guid and title differ, and the tests expect all of these releases to be kept by
// the merge.
std::string results(int indexerID, int count) {
    std::string list = "[";
    for (int i = 0; i < count; ++i) {
        if (i > 0) list += ",";
        list += R"({"guid":"g)" + std::to_string(indexerID) + "-" + std::to_string(i) + R"(","title":"Release )" +
                std::to_string(indexerID) + "." + std::to_string(i) + R"(","protocol":"torrent","seeders":)" +
                std::to_string(i + 1) +
                R"(,"magnetUrl":"magnet:?xt=urn:btih:C12FE1C06BBA254A9DC9F519B335AA7C1367A88A"})";
    }
    return list + "]";
}

// The Prowlarr indexer id of a search request ("indexerIds=7"), 0 for the list.
int searchedIndexer(const IndexerHTTPRequest& request) {
    const auto items = request.url.queryItems();
    // Without readable query items the request is taken for the list request, as it is when
    // `indexerIds` is missing.
    if (!items) return 0;
    for (const auto& item : *items) {
        if (item.name == "indexerIds") return std::stoi(item.value.value_or("0"));
    }
    return 0;
}

// Holds everything one search needs. `clock` has to be declared before `transport`, whose
// initializer uses it. The transport's handler captures `this`, so the fixture must stay where it
// was constructed.
struct ProwlarrFixture {
    asio::io_context context;
    std::shared_ptr<RecordingClock> clock = std::make_shared<RecordingClock>(std::make_shared<base::ManualClock>());
    std::shared_ptr<SecretStore> secrets = std::make_shared<InMemorySecretStore>();
    std::string list = indexerList(3);
    std::function<IndexerHTTPResponse(int)> searchAnswer = [](int id) { return respond(200, results(id, 1)); };
    // `list` and `searchAnswer` are read when a request is answered, not when the transport is
    // built, so a test can replace them after construction and even between two searches.
    std::shared_ptr<FakeTransport> transport =
        std::make_shared<FakeTransport>(clock, [this](const IndexerHTTPRequest& request) {
            const int id = searchedIndexer(request);
            return id == 0 ? respond(200, list) : searchAnswer(id);
        });
    IndexerClientConfiguration configuration;
    IndexerDefinition definition{*base::Uuid::parse("3C9E1B2A-7F4D-4A6B-9D8C-1E2F3A4B5C6D"),
                                 "Prowlarr",
                                 *base::Url::parse("http://prowlarr.test:9696"),
                                 "prowlarr",
                                 "",
                                 std::nullopt,
                                 true,
                                 25,
                                 {},
                                 0,
                                 IndexerRateLimit::unlimited(),
                                 {}};

    ProwlarrFixture() {
        // With a single attempt a failing status is not retried, which keeps the request counts
        // and the virtual times in the tests exact.
        configuration.maxAttempts = 1;
        secrets->set("pkey-42", definition.apiKeyAccount());
    }
    // Builds a new client from the current `definition` and `configuration`, so a test has to
    // change those before it calls `search`. Clients of one fixture share transport, clock and
    // secrets, and request counts therefore add up across searches.
    std::shared_ptr<IndexerClient> client() {
        return IndexerClient::create(context.get_executor(), definition, secrets, transport, clock, configuration,
                                     [] { return 0.0; });
    }
    base::Task<IndexerSearchResponse> search(TorznabQuery query = TorznabQuery::generic("dune", std::nullopt,
                                                                                        std::nullopt, std::nullopt)) {
        return base::spawnTask(context.get_executor(), client()->search(std::move(query)));
    }
    std::size_t searches() const { return transport->count() - 1; }
};

TEST(ProwlarrSearch, SearchesOnlyEnabledTorrentIndexers) {
    ProwlarrFixture f;
    // Entries 1, 5 and 6 are usable: an id may be a string or 6.0, the protocol may be missing,
    // and the number 1 is accepted like "torrent". The disabled, Usenet and id-less entries are
    // skipped, and so is entry 4.
    f.list = R"([{"id":1,"enable":true,"protocol":"torrent"},{"id":2,"enable":false,"protocol":"torrent"},)"
             R"({"id":3,"enable":true,"protocol":"Usenet"},{"id":4,"enable":1,"protocol":2},)"
             R"({"id":"5","enable":true},{"id":6.0,"enable":true,"protocol":1},{"enable":true}])";
    const auto response = test::runTask(f.context, *f.clock, f.search());
    std::vector<int> asked;
    for (const auto& request : f.transport->sent()) asked.push_back(searchedIndexer(request));
    // Sorted because this test is about which indexers are asked, not in what order. The leading 0
    // in the expectation is the list request.
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<int>{0, 1, 5, 6}));
    EXPECT_EQ(response.releases.size(), 3u);
    EXPECT_FALSE(response.isPartial);
    for (const auto& request : f.transport->sent()) {
        EXPECT_EQ(request.headers.at("X-Api-Key"), "pkey-42");
        EXPECT_EQ(request.headers.at("Accept"), "application/json");
        EXPECT_EQ(request.flareSolverrURL, std::nullopt);
    }
    EXPECT_EQ(f.transport->sent().front().url.toString(), "http://prowlarr.test:9696/api/v1/indexer");
}

TEST(ProwlarrSearch, RunsAtMostTheConfiguredNumberAtOnce) {
    ProwlarrFixture f;
    f.list = indexerList(12);
    // The list takes 1.0 and indexer n takes 1.0 + n * 0.01, so the searches end in id order and
    // at distinct times.
    f.transport->latencyOf = [](const IndexerHTTPRequest& request) {
        return searchedIndexer(request) == 0 ? 1.0 : 1.0 + searchedIndexer(request) * 0.01;
    };
    const auto response = test::runTask(f.context, *f.clock, f.search());
    EXPECT_EQ(response.releases.size(), 12u);
    const auto sent = f.transport->sent();
    const auto sentAt = f.transport->sentAt();
    ASSERT_EQ(sent.size(), 13u);
    // Index 0 is the list request. The next ten all leave at 1.0, the moment the list arrives.
    for (std::size_t i = 1; i <= 10; ++i) EXPECT_NEAR(sentAt[i], 1.0, 1e-6) << i;
    // The eleventh starts when the first (the quickest, indexer 1) has ended.
    EXPECT_EQ(searchedIndexer(sent[11]), 11);
    // Indexer 1 starts at 1.0 and takes 1.01, freeing its place at 2.01; indexer 2 takes 1.02 and
    // frees the next one at 2.02.
    EXPECT_NEAR(sentAt[11], 2.01, 1e-6);
    EXPECT_NEAR(sentAt[12], 2.02, 1e-6);
    // Results merge in the order the searches ended.
    EXPECT_EQ(response.releases.front().title, "Release 1.0");
}

TEST(ProwlarrSearch, SomeFailuresMakeAPartialAnswerAndAllFailuresTheFirstOne) {
    ProwlarrFixture f;
    // Higher ids answer sooner: indexer 3 takes 1.0, indexer 2 takes 2.0 and indexer 1 takes 3.0.
    f.transport->latencyOf = [](const IndexerHTTPRequest& request) { return 4.0 - searchedIndexer(request); };
    f.searchAnswer = [](int id) { return id == 2 ? respond(200, results(id, 2)) : respond(500 + id); };
    const auto partial = test::runTask(f.context, *f.clock, f.search());
    EXPECT_TRUE(partial.isPartial);
    EXPECT_EQ(partial.releases.size(), 2u);

    // When no indexer succeeds, the reported error is the one that arrived first, not the one of
    // the lowest id: indexer 3 answers soonest, hence 503 rather than 501.
    f.searchAnswer = [](int id) { return respond(500 + id); };
    EXPECT_EQ(test::indexerErrorOf(f.context, *f.clock, f.search()), IndexerError::serverError(503));
}

TEST(ProwlarrSearch, FailuresOfTheListAndTheKey) {
    {
        ProwlarrFixture f;
        // A list without any enabled indexer is an error rather than an empty answer, and no
        // search request follows the list request.
        f.list = R"([{"id":1,"enable":false}])";
        EXPECT_EQ(test::indexerErrorOf(f.context, *f.clock, f.search()),
                  IndexerError::network("Prowlarr search failed."));
        EXPECT_EQ(f.transport->count(), 1u);
    }
    {
        ProwlarrFixture f;
        f.secrets->set("", f.definition.apiKeyAccount());
        EXPECT_EQ(test::indexerErrorOf(f.context, *f.clock, f.search()),
                  IndexerError::invalidConfiguration("Enter the Prowlarr API key."));
        EXPECT_EQ(f.transport->count(), 0u);
    }
    {
        ProwlarrFixture f;
        // The key appears once as bare text and once as a query parameter; both must be blanked
        // before the server's message reaches the error.
        f.list = R"({"message":"Invalid key pkey-42 for /api?apikey=pkey-42"})";
        const IndexerError error = test::indexerErrorOf(f.context, *f.clock, f.search());
        EXPECT_EQ(error, IndexerError::apiError(900, "Invalid key REDACTED for /api?apikey=REDACTED"));
    }
}

TEST(ProwlarrSearch, ACancelledSearchKeepsTheAnswersThatArrived) {
    ProwlarrFixture f;
    // The list answers at once, indexers 1 and 2 after 1 and 2 seconds, and indexer 3 only after
    // 10.
    f.transport->latencyOf = [](const IndexerHTTPRequest& request) {
        const int id = searchedIndexer(request);
        return id == 0 ? 0.0 : id == 3 ? 10.0 : static_cast<double>(id);
    };
    auto partial = f.search();
    // Stops once two answers are in and only indexer 3 is pending. The deadline check matters
    // because the clock can already read 2.0 while the timer due at that time is still unhandled.
    test::runOnVirtualTime(f.context, *f.clock,
                           [&] { return f.clock->now() >= 2.0 && f.clock->earliestDeadline() == 10.0; });
    partial.cancel();
    const auto response = test::runTask(f.context, *f.clock, partial);
    EXPECT_TRUE(response.isPartial);
    EXPECT_EQ(response.releases.size(), 2u);

    auto nothing = f.search();
    // The first search sent four requests, so a count of 8 means the second has its list and has
    // just sent its three searches. None has been answered, so there is nothing to keep and the
    // cancellation becomes an `IndexerError`.
    test::runOnVirtualTime(f.context, *f.clock, [&] { return f.transport->count() == 8; });
    nothing.cancel();
    EXPECT_EQ(test::indexerErrorOf(f.context, *f.clock, nothing), IndexerError::cancelled());

    // Cancelled during the list request, the search ends with the cancellation itself.
    f.transport->latencyOf = [](const IndexerHTTPRequest&) { return 1.0; };
    auto early = f.search();
    // The ninth request is this search's list request, still waiting on its latency of 1.0.
    test::runOnVirtualTime(f.context, *f.clock, [&] { return f.transport->count() == 9; });
    early.cancel();
    test::runOnVirtualTime(f.context, *f.clock, [&] { return early.isDone(); });
    EXPECT_TRUE(base::isCancellation(early.error()));
    // The count stays at 9: no indexer is searched after the cancellation.
    EXPECT_EQ(f.transport->count(), 9u);
}

TEST(ProwlarrSearch, MinimumSeedersApplyToTheMergedAnswer) {
    ProwlarrFixture f;
    f.definition.minimumSeeders = 3;
    // Each of the three indexers returns seeders 1 to 4. A minimum of 3 keeps two of them and
    // drops two, so 6 remain and 6 are counted as filtered.
    f.searchAnswer = [](int id) { return respond(200, results(id, 4)); };
    const auto response = test::runTask(f.context, *f.clock, f.search());
    EXPECT_EQ(response.releases.size(), 6u);
    EXPECT_EQ(response.filteredBySeeders, 6);
}

TEST(ProwlarrIndexerList, ReadsTheListOrRefusesIt) {
    // Ids "17" and 17.0 both read as 17, and the repeated id is kept twice. A missing `enable`
    // reads as false. Entries with no id or with "1.5" are dropped without failing the list.
    EXPECT_EQ(parseProwlarrIndexerList(R"([{"id":"17","enable":true},{"id":17.0},{"name":"x"},{"id":"1.5"}])"),
              (std::vector<ProwlarrIndexer>{{17, true, false}, {17, false, false}}));
    struct Row {
        const char* body;
        IndexerError expected;
    };
    // Bodies that must be refused as a whole. One element that is not an object spoils the list,
    // unlike an object without an id, and `message` is passed on as an API error only when it is a
    // string.
    const Row rows[] = {
        {"<!DOCTYPE html><html><body>Login</body></html>",
         IndexerError::malformedResponse("Prowlarr returned an HTML page instead of JSON. Check the URL base, reverse "
                                         "proxy, or access challenge.")},
        {"{oops", IndexerError::malformedResponse("Prowlarr returned invalid JSON while listing indexers.")},
        {"42", IndexerError::malformedResponse("Prowlarr returned an unexpected indexer list.")},
        {R"({"message":7})", IndexerError::malformedResponse("Prowlarr returned an unexpected indexer list.")},
        {R"([{"id":1},3])", IndexerError::malformedResponse("Prowlarr returned an unexpected indexer list.")},
        {R"({"message":"token=abc bad"})", IndexerError::apiError(900, "token=REDACTED bad")},
    };
    for (const Row& row : rows) {
        try {
            parseProwlarrIndexerList(row.body);
            // Reached only if the parser returned normally, which would otherwise let the row pass
            // unnoticed.
            ADD_FAILURE() << row.body;
        } catch (const IndexerError& error) {
            EXPECT_EQ(error, row.expected) << row.body;
        }
    }
}

TEST(ProwlarrIndexerList, QueryItemsOfOneSearch) {
    using Q = TorznabQuery;
    // Fixes the indexer id at 7 and takes the categories from the query itself, then compares the
    // encoded string, so the order of the items is checked too.
    const auto queryOf = [](const Q& query) {
        base::Url url;
        url.setQueryItems(prowlarrSearchQueryItems(query, 7, prowlarrSearchCategories(query)));
        return url.query.value_or("");
    };
    // Season and episode go into the search text as two digits each, the title is trimmed, and a
    // TV query without categories falls back to 5000.
    EXPECT_EQ(queryOf(Q::tv(" Show ", 1, 2, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt)),
              "query=Show%20S01E02&type=search&indexerIds=7&categories=5000");
    EXPECT_EQ(
        queryOf(Q::tv("Show", 1, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt)),
        "query=Show%20S01&type=search&indexerIds=7&categories=5000");
    // An episode without a season adds nothing to the text.
    EXPECT_EQ(
        queryOf(Q::tv("Show", std::nullopt, 2, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt)),
        "query=Show&type=search&indexerIds=7&categories=5000");
    // The year joins the text, given categories become one item each, and a limit of 0 is sent as
    // 1.
    EXPECT_EQ(queryOf(Q::movie("Film", 1999, std::nullopt, std::nullopt, std::vector<std::int64_t>{2040, 2045}, 0)),
              "query=Film%201999&type=search&indexerIds=7&categories=2040&categories=2045&limit=1");
    // A missing term still sends an empty `query`, a generic search gets no default category, and
    // an offset of 0 is left out.
    EXPECT_EQ(queryOf(Q::generic(std::nullopt, std::nullopt, 50, 0)), "query=&type=search&indexerIds=7&limit=50");
    EXPECT_EQ(queryOf(Q::generic("x", std::vector<std::int64_t>{}, std::nullopt, 20)),
              "query=x&type=search&indexerIds=7&offset=20");
}

}  // namespace
}  // namespace pellora::core
