/*
 * Checks how the indexer client turns a search into requests: which failures are retried, how long
 * it waits between attempts, what a Retry-After does to other searches, what a request carries and
 * when an answer is reused. Each test builds a LoopFixture, makes its changes to the definition or
 * configuration before calling client(), then spawns searches and runs them on virtual time. The
 * evidence is read from the shared transport and clock: the requests sent, their times and the
 * recorded sleeps.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <asio/io_context.hpp>

#include "base/Uuid.hpp"
#include "base/async/Cancellation.hpp"
#include "base/http/HttpError.hpp"
#include "core/search/IndexerClient.hpp"
#include "core/search/IndexerClientTestSupport.hpp"

namespace pellora::core {
namespace {

using test::FakeTransport;
using test::RecordingClock;
using test::respond;

const std::string kFeed =
    "<rss><channel><item><title>Dune.2021.1080p</title><link>https://x.test/1</link>"
    "<attr name='seeders' value='9'/></item></channel></rss>";

// A "torlock" indexer: fixed capabilities, so every request the client sends is a search.
struct LoopFixture {
    asio::io_context context;
    std::shared_ptr<RecordingClock> clock = std::make_shared<RecordingClock>(std::make_shared<base::ManualClock>());
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    FakeTransport::Handler handler = [](const IndexerHTTPRequest&) { return respond(200, kFeed); };
    // The lambda looks up `handler` at each request, so a test can replace it after the client
    // exists. It holds `this`, so the fixture has to stay where it was built.
    std::shared_ptr<FakeTransport> transport =
        std::make_shared<FakeTransport>(clock, [this](const IndexerHTTPRequest& r) { return handler(r); });
    IndexerClientConfiguration configuration;
    // The unlimited rate keeps token waits out of the recorded sleeps; a test that wants them sets
    // rateLimit before calling client().
    IndexerDefinition definition{*base::Uuid::parse("6F1D2C3B-4A59-4E8D-9C7B-0A1B2C3D4E5F"),
                                 "Lock",
                                 *base::Url::parse("https://lock.test"),
                                 "torlock",
                                 "/api",
                                 std::nullopt,
                                 true,
                                 25,
                                 {},
                                 0,
                                 IndexerRateLimit::unlimited(),
                                 {}};
    // 0 is the low end of the jitter: with the default jitter of 0.5, a backoff is half its full
    // length.
    double random = 0;

    std::shared_ptr<IndexerClient> client() {
        return IndexerClient::create(context.get_executor(), definition, secrets, transport, clock, configuration,
                                     [this] { return random; });
    }
    base::Task<IndexerSearchResponse> search(const std::shared_ptr<IndexerClient>& c, std::string text = "dune") {
        return base::spawnTask(context.get_executor(),
                               c->search(TorznabQuery::generic(text, std::nullopt, std::nullopt, std::nullopt)));
    }
    // Runs one search that has to end in an IndexerError; a success is reported as a test failure.
    IndexerError failure(const std::shared_ptr<IndexerClient>& c) {
        return test::indexerErrorOf(context, *clock, search(c));
    }
};

TEST(IndexerRequestLoop, RetriesServerErrorsWithJitteredBackoff) {
    LoopFixture f;
    f.handler = [](const IndexerHTTPRequest&) { return respond(503); };
    f.random = 0.5;
    const IndexerError error = f.failure(f.client());
    EXPECT_EQ(error, IndexerError::serverError(503));
    EXPECT_EQ(f.transport->count(), 3u);
    // With jitter 0.5 and random 0.5 the factor is 1 - 0.5 + 0.25 = 0.75, so the waits are 0.75 *
    // 1 and 0.75 * 2. Three attempts leave two gaps, hence two sleeps.
    EXPECT_EQ(f.clock->sleeps(), (std::vector<double>{0.75, 1.5}));
}

TEST(IndexerRequestLoop, ARetryAfterBlocksEveryRequestOfTheClient) {
    LoopFixture f;
    int calls = 0;
    f.handler = [&](const IndexerHTTPRequest&) {
        // The first call is refused and later ones succeed. The header name is lower case here and
        // mixed case in the tests below, so the lookup must accept both.
        return ++calls == 1 ? respond(429, {}, {{"retry-after", "5"}}) : respond(200, kFeed);
    };
    f.transport->latency = 0.1;
    auto client = f.client();
    auto first = f.search(client, "dune");
    // Let the first request fail, then start a second search while its retry waits.
    test::runOnVirtualTime(f.context, *f.clock, [&] { return calls == 1 && f.clock->sleeps().size() == 2; });
    auto second = f.search(client, "arrival");
    test::runTask(f.context, *f.clock, first);
    test::runTask(f.context, *f.clock, second);
    const auto sentAt = f.transport->sentAt();
    ASSERT_EQ(sentAt.size(), 3u);
    // The block counts from the arrival of the answer, not from the send: 0.1 s of latency plus
    // the 5 s asked for.
    const double blockedFrom = sentAt[0] + 0.1 + 5;
    EXPECT_GE(sentAt[1], blockedFrom - 1e-6);
    EXPECT_GE(sentAt[2], blockedFrom - 1e-6);
}

TEST(IndexerRequestLoop, ARetryAfterBeyondTheCapFailsAtOnce) {
    LoopFixture f;
    f.handler = [](const IndexerHTTPRequest&) { return respond(429, {}, {{"Retry-After", "120"}}); };
    auto client = f.client();
    // A wait of 120 s is refused rather than shortened to the cap, and the error carries the full
    // value the indexer asked for.
    EXPECT_EQ(f.failure(client), IndexerError::rateLimited(120.0));
    EXPECT_EQ(f.transport->count(), 1u);
    EXPECT_TRUE(f.clock->sleeps().empty());
    // Nothing was blocked: the next search goes out at once.
    f.handler = [](const IndexerHTTPRequest&) { return respond(200, kFeed); };
    test::runTask(f.context, *f.clock, f.search(client));
    EXPECT_TRUE(f.clock->sleeps().empty());
}

TEST(IndexerRequestLoop, TheLastAttemptFailsWithoutSleepingOrBlocking) {
    LoopFixture f;
    f.handler = [](const IndexerHTTPRequest&) { return respond(429, {}, {{"Retry-After", "2"}}); };
    auto client = f.client();
    EXPECT_EQ(f.failure(client), IndexerError::rateLimited(2.0));
    EXPECT_EQ(f.transport->count(), 3u);
    EXPECT_EQ(f.clock->sleeps().size(), 2u);
    f.handler = [](const IndexerHTTPRequest&) { return respond(200, kFeed); };
    const double before = f.clock->now();
    test::runTask(f.context, *f.clock, f.search(client, "other"));
    EXPECT_EQ(f.clock->sleeps().size(), 2u);
    // Compared without a tolerance: had the final 429 left a block behind, this send would come
    // after a jump of virtual time.
    EXPECT_EQ(f.transport->sentAt().back(), before);
}

TEST(IndexerRequestLoop, AttemptLimits) {
    // A limit below 1 counts as 1, so a search still sends one request.
    for (std::int64_t maxAttempts : {1, 0, -2}) {
        LoopFixture f;
        f.configuration.maxAttempts = maxAttempts;
        f.handler = [](const IndexerHTTPRequest&) { return respond(500); };
        EXPECT_EQ(f.failure(f.client()), IndexerError::serverError(500)) << maxAttempts;
        EXPECT_EQ(f.transport->count(), 1u) << maxAttempts;
    }
}

TEST(IndexerRequestLoop, StatusesThatAreNotRetried) {
    struct Row {
        std::int64_t status;
        IndexerError expected;
    };
    // 401 is told apart as an authentication failure. The other three keep their status, and 302
    // is reported instead of followed.
    const Row rows[] = {
        {401, IndexerError::authenticationFailed("HTTP 401")},
        {404, IndexerError::httpStatus(404)},
        {403, IndexerError::httpStatus(403)},
        {302, IndexerError::httpStatus(302)},
    };
    for (const Row& row : rows) {
        LoopFixture f;
        f.handler = [&](const IndexerHTTPRequest&) { return respond(row.status); };
        EXPECT_EQ(f.failure(f.client()), row.expected) << row.status;
        EXPECT_EQ(f.transport->count(), 1u) << row.status;
    }
}

TEST(IndexerRequestLoop, TransportErrorsAreMapped) {
    struct Row {
        std::function<IndexerHTTPResponse(const IndexerHTTPRequest&)> handler;
        IndexerError::Kind kind;
        std::size_t attempts;
    };
    // The time-out is the one row that is retried, up to the default three attempts. The rest end
    // after one request, and an exception of an unrelated type becomes a network error.
    const Row rows[] = {
        {[](const IndexerHTTPRequest&) -> IndexerHTTPResponse { throw base::HttpError(base::HttpErrorCode::timedOut); },
         IndexerError::Kind::timeout, 3},
        {[](const IndexerHTTPRequest&) -> IndexerHTTPResponse {
             throw base::HttpError(base::HttpErrorCode::cannotFindHost, "lookup of x.test?apikey=s3cret failed");
         },
         IndexerError::Kind::network, 1},
        {[](const IndexerHTTPRequest&) -> IndexerHTTPResponse { throw IndexerError::challengeSolverFailed(); },
         IndexerError::Kind::challengeSolverFailed, 1},
        {[](const IndexerHTTPRequest&) -> IndexerHTTPResponse {
             throw base::HttpError(base::HttpErrorCode::dataLengthExceedsMaximum);
         },
         IndexerError::Kind::responseTooLarge, 1},
        {[](const IndexerHTTPRequest&) -> IndexerHTTPResponse { throw std::runtime_error("odd"); },
         IndexerError::Kind::network, 1},
    };
    for (const Row& row : rows) {
        LoopFixture f;
        f.handler = row.handler;
        const IndexerError error = f.failure(f.client());
        EXPECT_EQ(error.kind(), row.kind) << error.technicalDetail();
        // The host lookup row puts an API key into its message, and that key must not turn up in
        // technicalDetail().
        EXPECT_EQ(error.technicalDetail().find("s3cret"), std::string::npos) << error.technicalDetail();
        EXPECT_EQ(f.transport->count(), row.attempts) << error.technicalDetail();
    }
}

TEST(IndexerRequestLoop, ACancelledClientErrorIsACancellationAndNotRetried) {
    LoopFixture f;
    f.handler = [](const IndexerHTTPRequest&) -> IndexerHTTPResponse {
        throw base::HttpError(base::HttpErrorCode::cancelled);
    };
    auto task = f.search(f.client());
    // failure() does not fit here: it expects an IndexerError, whereas this search ends with a
    // cancellation, so the runner is used directly.
    test::runOnVirtualTime(f.context, *f.clock, [&] { return task.isDone(); });
    EXPECT_TRUE(base::isCancellation(task.error()));
    EXPECT_EQ(f.transport->count(), 1u);
}

TEST(IndexerRequestLoop, TheSizeLimitAdmitsExactlyMaxResponseBytes) {
    LoopFixture f;
    f.configuration.maxResponseBytes = static_cast<std::int64_t>(kFeed.size());
    auto client = f.client();
    EXPECT_EQ(test::runTask(f.context, *f.clock, f.search(client, "a")).releases.size(), 1u);
    // The limit travels with the request, yet the fake transport does not enforce it. The longer
    // body below is therefore refused by the client itself.
    EXPECT_EQ(f.transport->sent().back().maxResponseBytes, kFeed.size());
    f.handler = [](const IndexerHTTPRequest&) { return respond(200, kFeed + " "); };
    // failure() searches for "dune", not "a", so the answer kept from the first search cannot hide
    // the new body.
    EXPECT_EQ(f.failure(client), IndexerError::responseTooLarge());
    EXPECT_EQ(f.transport->count(), 2u);
}

TEST(IndexerRequestLoop, TorlockAnswersAreReusedForAMinute) {
    LoopFixture f;
    f.transport->latency = 0.5;
    auto client = f.client();
    const auto first = test::runTask(f.context, *f.clock, f.search(client));
    EXPECT_NEAR(first.latency, 0.5, 1e-6);
    f.clock->advance(59);
    const auto cached = test::runTask(f.context, *f.clock, f.search(client));
    EXPECT_EQ(cached.latency, 0);
    EXPECT_EQ(f.transport->count(), 1u);
    // 59 + 1 s bring the kept answer to the end of its minute, so the same search goes out again.
    f.clock->advance(1);
    test::runTask(f.context, *f.clock, f.search(client));
    EXPECT_EQ(f.transport->count(), 2u);
}

TEST(IndexerRequestLoop, TheTorlockCacheKeepsAtMost128Answers) {
    LoopFixture f;
    auto client = f.client();
    for (int i = 0; i < 129; ++i) {
        test::runTask(f.context, *f.clock, f.search(client, "q" + std::to_string(i)));
        // Without latency virtual time would stand still; this step gives each answer its own age,
        // so the oldest is well defined. 129 steps add up to 1.29 s, far from the one-minute
        // expiry.
        f.clock->advance(0.01);
    }
    EXPECT_EQ(f.transport->count(), 129u);
    test::runTask(f.context, *f.clock, f.search(client, "q128"));
    test::runTask(f.context, *f.clock, f.search(client, "q1"));
    // Both came from the cache. That q1 is still held shows that the 129th answer pushed out a
    // single entry.
    EXPECT_EQ(f.transport->count(), 129u);
    test::runTask(f.context, *f.clock, f.search(client, "q0"));  // the oldest was dropped
    EXPECT_EQ(f.transport->count(), 130u);
}

TEST(IndexerRequestLoop, RequestHeadersTimeoutsAndSolverByImplementation) {
    struct Row {
        const char* implementation;
        std::optional<const char*> solver;
        double requestTimeout;
        std::map<std::string, std::string> headers;
        double timeout;
        bool viaSolver;
    };
    const std::map<std::string, std::string> agentOnly{{"User-Agent", "Pellora"}};
    // A solver raises the time-out to at least 90 s: 20 becomes 90, while 120 stays.
    const Row rows[] = {
        {"torlock", std::nullopt, 20, agentOnly, 20, false},
        {"torlock", "http://solver.test:8191", 20, agentOnly, 90, true},
        {"torlock", "http://solver.test:8191", 120, agentOnly, 120, true},
        {"thepiratebay",
         std::nullopt,
         20,
         {{"User-Agent", "Pellora"},
          {"Accept", "application/json, application/rss+xml, application/xml, text/html, */*"}},
         20,
         false},
    };
    for (const Row& row : rows) {
        LoopFixture f;
        f.definition.implementation = row.implementation;
        if (row.solver) f.definition.flareSolverrURL = base::Url::parse(*row.solver);
        f.configuration.requestTimeout = row.requestTimeout;
        f.handler = [](const IndexerHTTPRequest&) { return respond(200, "[]"); };
        auto client = f.client();
        const auto task = f.search(client);
        // runTask would rethrow the error of a row whose answer cannot be read, so the runner is
        // used directly.
        test::runOnVirtualTime(f.context, *f.clock, [&] { return task.isDone(); });
        (void)task.error();  // "[]" is no feed; only the request matters here
        ASSERT_EQ(f.transport->count(), 1u) << row.implementation;
        const IndexerHTTPRequest sent = f.transport->sent().front();
        EXPECT_EQ(sent.headers, row.headers) << row.implementation;
        EXPECT_EQ(sent.timeout, row.timeout) << row.implementation;
        EXPECT_EQ(sent.flareSolverrURL.has_value(), row.viaSolver) << row.implementation;
        EXPECT_EQ(sent.method, "GET");
        EXPECT_EQ(sent.body, std::nullopt);
    }
}

TEST(IndexerRequestLoop, TheBucketSpacesRequests) {
    LoopFixture f;
    f.definition.rateLimit = IndexerRateLimit(1.0, 2);
    auto client = f.client();
    std::vector<base::Task<IndexerSearchResponse>> tasks;
    // Distinct texts keep the answer cache out of play. The searches are spawned before time runs,
    // so they compete for the same two tokens and the sends fall at 0, 0, 1 and 2 s.
    for (int i = 0; i < 4; ++i) tasks.push_back(f.search(client, "q" + std::to_string(i)));
    for (auto& task : tasks) test::runTask(f.context, *f.clock, task);
    const auto sentAt = f.transport->sentAt();
    ASSERT_EQ(sentAt.size(), 4u);
    EXPECT_NEAR(sentAt[1] - sentAt[0], 0, 1e-6);
    EXPECT_NEAR(sentAt[2] - sentAt[0], 1, 1e-6);
    EXPECT_NEAR(sentAt[3] - sentAt[0], 2, 1e-6);
}

}  // namespace
}  // namespace pellora::core
