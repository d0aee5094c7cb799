/*
 * Pins down how the metadata client builds requests, caches answers and turns failures into
 * MetadataError. The first tests check plain functions and makeRequest(). The TMDBFetch ones run
 * through a ClientRig, whose handler lambda plays the server, whose transport records what was
 * sent and whose clock the test moves with advance(). Several handlers capture local variables by
 * reference, so a test changes the server's behaviour between fetches by assigning to them. The
 * plain rig.fetch() works on the entry stored under "configuration?", which tests then read
 * straight from the cache.
 */
#include "core/tmdb/TMDBClient.hpp"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/http/HttpError.hpp"
#include "support/TMDBTestSupport.hpp"
#include "support/TempDir.hpp"

namespace pellora::core {
namespace {

using test::ClientRig;
using test::respond;

const std::string* headerOf(const MetadataHTTPRequest& request, const char* name) { return request.header(name); }

// Items with the same name keep their given order, as 28 before 12 shows, so sorting must be
// stable. The question mark stays with no items, and a flag without a value gets an empty one.
TEST(TMDBCacheKey, SortsItemsByNameAndNeverEncodes) {
    struct Row {
        const char* path;
        std::vector<TMDBQueryItem> items;
        const char* key;
    };
    const Row rows[] = {
        {"search/movie",
         {{"query", "Alien"}, {"page", "1"}, {"language", "en-US"}},
         "search/movie?language=en-US&page=1&query=Alien"},
        {"search/multi",
         {{"page", "1"}, {"query", "x"}, {"language", "en-US"}},
         "search/multi?language=en-US&page=1&query=x"},
        {"configuration", {}, "configuration?"},
        {"discover/movie",
         {{"with_genres", "28"}, {"page", "1"}, {"with_genres", "12"}},
         "discover/movie?page=1&with_genres=28&with_genres=12"},
        {"find/a b", {{"flag", std::nullopt}, {"q", "a+b&c"}}, "find/a b?flag=&q=a+b&c"},
    };
    for (const Row& row : rows) EXPECT_EQ(tmdbCacheKey(row.path, row.items), row.key);
}

// Spaces and tabs around a Retry-After value are trimmed, and then the whole text must be a finite
// decimal number of zero or more. "5s", "0x10" and the HTTP date therefore give nothing, which
// leaves the client to use its default wait.
TEST(TMDBRequestValues, RetryAfterAndLanguageAndNumbers) {
    struct Row {
        std::optional<std::string_view> header;
        std::optional<double> seconds;
    };
    const Row rows[] = {
        {std::nullopt, std::nullopt},
        {"5", 5},
        {" \t7.5\t ", 7.5},
        {"0", 0},
        {"-3", std::nullopt},
        {"inf", std::nullopt},
        {"0x10", std::nullopt},
        {"nan", std::nullopt},
        {"5s", std::nullopt},
        {"", std::nullopt},
        {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(retryAfterSeconds(row.header), row.seconds) << row.header.value_or("(none)");

    // The language part is followed by en and null, and a leading en isn't repeated. The
    // comparison is case-sensitive: "EN" is kept beside "en".
    EXPECT_EQ(tmdbIncludeVideoLanguage("en-US"), "en,null");
    EXPECT_EQ(tmdbIncludeVideoLanguage("de-DE"), "de,en,null");
    EXPECT_EQ(tmdbIncludeVideoLanguage("pt-BR"), "pt,en,null");
    EXPECT_EQ(tmdbIncludeVideoLanguage(""), "en,null");
    EXPECT_EQ(tmdbIncludeVideoLanguage("EN-us"), "EN,en,null");
    EXPECT_EQ(joinedNumbers({28, 12}, ","), "28,12");
    EXPECT_EQ(joinedNumbers({}, "|"), "");
    // fromSecret() trims the text and tells the two kinds apart by itself: these 3 characters
    // become a key, 41 a token.
    EXPECT_EQ(TMDBCredential::fromSecret("  abc \n"), TMDBCredential::apiKey("abc"));
    EXPECT_EQ(TMDBCredential::fromSecret(std::string(41, 't')), TMDBCredential::readAccessToken(std::string(41, 't')));
}

// A key goes last in the query and leaves no authorization header; a token goes into the header
// and leaves the URL bare. The plus must become %2B, since servers commonly read a bare plus in a
// query as a space.
TEST(TMDBRequests, TheCredentialTravelsAsTheUserChose) {
    ClientRig withKey([](const MetadataHTTPRequest&) { return respond(200); });
    const MetadataHTTPRequest keyed =
        withKey.client->makeRequest({"search", "movie"}, {{"query", "a+b"}, {"page", "1"}});
    EXPECT_EQ(keyed.url.toString(), "https://api.example.test/3/search/movie?query=a%2Bb&page=1&api_key=secret-key");
    EXPECT_EQ(*headerOf(keyed, "accept"), "application/json");
    EXPECT_FALSE(headerOf(keyed, "authorization"));

    ClientRig withToken([](const MetadataHTTPRequest&) { return respond(200); }, std::nullopt,
                        TMDBCredential::readAccessToken("tok"));
    const MetadataHTTPRequest bare = withToken.client->makeRequest({"configuration"}, {});
    EXPECT_EQ(bare.url.toString(), "https://api.example.test/3/configuration");
    EXPECT_EQ(*headerOf(bare, "Authorization"), "Bearer tok");
    // A segment is one segment, whatever it holds.
    EXPECT_EQ(withToken.client->makeRequest({"find", "a/b?c"}, {}).url.toString(),
              "https://api.example.test/3/find/a%2Fb%3Fc");
}

// Only a 200 raises version, so getting body1 again after the second request proves the stored
// body was used. The entry expires at 60 s; the 304 arrives then and moves the expiry to 160 s,
// which is why the fetch at 159 s sends nothing.
TEST(TMDBFetch, AFreshEntryIsServedWithoutARequestAndAStaleOneIsRevalidated) {
    int version = 0;
    ClientRig rig([&](const MetadataHTTPRequest& request) {
        if (request.header("if-none-match")) return respond(304, "", {{"Cache-Control", "max-age=100"}});
        ++version;
        return respond(200, "body" + std::to_string(version), {{"ETag", "W/\"v1\""}, {"cache-control", "max-age=60"}});
    });
    EXPECT_EQ(rig.fetch(), "body1");
    EXPECT_EQ(rig.fetch(), "body1");
    EXPECT_EQ(rig.transport->count(), 1U);
    // At expiresAt exactly the entry is stale.
    rig.advance(60);
    EXPECT_EQ(rig.fetch(), "body1");
    ASSERT_EQ(rig.transport->count(), 2U);
    EXPECT_EQ(*rig.transport->sent()[1].header("If-None-Match"), "W/\"v1\"");
    // The 304 renewed the entry by its own max-age and kept body and tag.
    const auto entry = rig.run(rig.client->cache()->entry("configuration?"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->etag, "W/\"v1\"");
    EXPECT_EQ(entry->storedAt, rig.time->now);
    EXPECT_EQ(entry->expiresAt, rig.time->now + std::chrono::seconds(100));
    rig.advance(99);
    EXPECT_EQ(rig.fetch(), "body1");
    EXPECT_EQ(rig.transport->count(), 2U);
}

TEST(TMDBFetch, CacheControlDecidesTheLifetime) {
    struct Row {
        const char* header;              // null: no header
        std::optional<double> lifetime;  // none: nothing stored
    };
    // 604800 s is seven days, the lifetime used when no usable max-age is given. The last of two
    // max-age values wins, a negative one gives an expiry before the storing time, and no-cache
    // beats max-age by storing the entry as already stale.
    const Row rows[] = {
        {nullptr, 604800},       {"max-age=120", 120}, {"Max-Age=120", 120},         {"max-age=60, max-age=120", 120},
        {"max-age=abc", 604800}, {"max-age=-5", -5},   {"no-cache, max-age=600", 0}, {"no-store", std::nullopt},
    };
    for (const Row& row : rows) {
        ClientRig rig([&](const MetadataHTTPRequest&) {
            std::vector<std::pair<std::string, std::string>> headers;
            if (row.header) headers.emplace_back("Cache-Control", row.header);
            return respond(200, "b", headers);
        });
        EXPECT_EQ(rig.fetch(), "b");
        const auto entry = rig.run(rig.client->cache()->entry("configuration?"));
        if (!row.lifetime) {
            EXPECT_FALSE(entry) << row.header;
            continue;
        }
        ASSERT_TRUE(entry) << (row.header ? row.header : "(none)");
        EXPECT_EQ(entry->expiresAt - entry->storedAt,
                  std::chrono::microseconds(static_cast<std::int64_t>(*row.lifetime * 1e6)))
            << (row.header ? row.header : "(none)");
    }
}

// no-cache stores the first answer already stale, so the later fetches ask the server again. The
// no-store answer is returned but not stored; the old body and its tag survive, and the third
// request still offers that tag.
TEST(TMDBFetch, NoStoreLeavesAnOlderEntryInPlace) {
    bool noStore = false;
    ClientRig rig([&](const MetadataHTTPRequest&) {
        if (noStore) return respond(200, "new", {{"cache-control", "no-store"}});
        return respond(200, "old", {{"etag", "\"e\""}, {"cache-control", "no-cache"}});
    });
    EXPECT_EQ(rig.fetch(), "old");
    noStore = true;
    EXPECT_EQ(rig.fetch(), "new");
    EXPECT_EQ(rig.run(rig.client->cache()->entry("configuration?"))->body, "old");
    EXPECT_EQ(rig.fetch(), "new");
    EXPECT_EQ(*rig.transport->sent()[2].header("if-none-match"), "\"e\"");
}

TEST(TMDBFetch, A304WithoutAnEntryIsAServerError) {
    ClientRig rig([](const MetadataHTTPRequest&) { return respond(304, ""); });
    EXPECT_EQ(rig.error(rig.client->fetch({"configuration"}, {}, &TMDBCachePolicy::configuration)),
              MetadataError::server(304, std::nullopt));
}

// max-age=0 makes the entry stale without moving the clock, so the second fetch revalidates. The
// 304 names no lifetime, so the entry gets the seven-day default.
TEST(TMDBFetch, A304WithNoStoreStillRenewsTheEntry) {
    int calls = 0;
    ClientRig rig([&](const MetadataHTTPRequest&) {
        return ++calls == 1 ? respond(200, "kept", {{"etag", "\"t\""}, {"cache-control", "max-age=0"}})
                            : respond(304, "", {{"cache-control", "no-store"}});
    });
    EXPECT_EQ(rig.fetch(), "kept");
    EXPECT_EQ(rig.fetch(), "kept");
    const auto entry = rig.run(rig.client->cache()->entry("configuration?"));
    EXPECT_EQ(entry->expiresAt, rig.time->now + std::chrono::seconds(604800));
}

TEST(TMDBFetch, StatusesBecomeMetadataErrors) {
    struct Row {
        std::int64_t status;
        std::string body;
        MetadataError expected;
    };
    // A redirect status is an error here and isn't followed. The server's message is passed on
    // only when the body is JSON with a string status_message: HTML, an empty body and the number
    // 7 give none.
    const Row rows[] = {
        {401, "{}", MetadataError::invalidAPIKey()},
        {403, "{}", MetadataError::invalidAPIKey()},
        {404, "{}", MetadataError::notFound()},
        {500, R"({"status_message":"Internal error.","status_code":11})",
         MetadataError::server(500, "Internal error.")},
        {500, "<html>oops</html>", MetadataError::server(500, std::nullopt)},
        {502, "", MetadataError::server(502, std::nullopt)},
        {302, "{}", MetadataError::server(302, std::nullopt)},
        {418, R"({"status_message":7})", MetadataError::server(418, std::nullopt)},
    };
    for (const Row& row : rows) {
        ClientRig rig([&](const MetadataHTTPRequest&) { return respond(row.status, row.body); });
        EXPECT_EQ(rig.error(rig.client->fetch({"configuration"}, {}, &TMDBCachePolicy::configuration)), row.expected)
            << row.status;
    }
}

// The handler sends one 429 per listed value and then a 200. A missing or unusable value means a
// wait of 2 s; 30 s is waited out, while 120 s fails at once with no sleep. In the last row three
// waits are used up, so the fourth 429 ends the call and its own value, 4, is the one reported.
TEST(TMDBFetch, RateLimitsAreWaitedOutOnTheInjectedClock) {
    struct Row {
        std::vector<std::optional<std::string>> retryAfter;  // one per 429, then a 200
        std::vector<double> sleeps;
        std::optional<MetadataError> failure;
    };
    const Row rows[] = {
        {{std::nullopt}, {2.0}, std::nullopt},
        {{"5"}, {5.0}, std::nullopt},
        {{"120"}, {}, MetadataError::rateLimited(120)},
        {{"30"}, {30.0}, std::nullopt},
        {{"-3"}, {2.0}, std::nullopt},
        {{"Wed, 21 Oct 2015 07:28:00 GMT"}, {2.0}, std::nullopt},
        {{"1", "1", "1", "4"}, {1, 1, 1}, MetadataError::rateLimited(4)},
    };
    for (const Row& row : rows) {
        std::size_t index = 0;
        ClientRig rig([&](const MetadataHTTPRequest&) {
            if (index < row.retryAfter.size()) {
                const auto& value = row.retryAfter[index++];
                std::vector<std::pair<std::string, std::string>> headers;
                if (value) headers.emplace_back("Retry-After", *value);
                return respond(429, "{}", headers);
            }
            return respond(200, "done");
        });
        if (row.failure) {
            EXPECT_EQ(rig.error(rig.client->fetch({"configuration"}, {}, &TMDBCachePolicy::configuration)),
                      *row.failure);
        } else {
            EXPECT_EQ(rig.fetch(), "done");
        }
        EXPECT_EQ(rig.time->sleeps, row.sleeps);
    }
}

// One request plus three resends makes four sent, with 1.5 s slept between neighbours.
TEST(TMDBFetch, TheFourth429FailsAfterThreeWaitsAndResendsTheSameRequest) {
    ClientRig rig([](const MetadataHTTPRequest&) { return respond(429, "{}", {{"retry-after", "1.5"}}); });
    EXPECT_EQ(rig.error(rig.client->fetch({"configuration"}, {}, &TMDBCachePolicy::configuration)),
              MetadataError::rateLimited(1.5));
    EXPECT_EQ(rig.time->sleeps, (std::vector<double>{1.5, 1.5, 1.5}));
    ASSERT_EQ(rig.transport->count(), 4U);
    for (const auto& request : rig.transport->sent()) EXPECT_EQ(request.url, rig.transport->sent()[0].url);
}

// The entry lives 1 s, so after 90 days a fetch must try the network first. The four connection
// failures fall back to the entry despite its age; a cancelled request or a failed secure
// connection is reported instead, though the entry is still there.
TEST(TMDBFetch, OnlyConnectivityFailuresServeAStaleEntry) {
    std::optional<base::HttpErrorCode> failure;
    ClientRig rig([&](const MetadataHTTPRequest&) {
        if (failure) throw base::HttpError(*failure, "detail");
        return respond(200, "cached", {{"cache-control", "max-age=1"}});
    });
    EXPECT_EQ(rig.fetch(), "cached");
    rig.advance(86400.0 * 90);  // months old
    for (auto code : {base::HttpErrorCode::cannotFindHost, base::HttpErrorCode::cannotConnectToHost,
                      base::HttpErrorCode::timedOut, base::HttpErrorCode::networkConnectionLost}) {
        failure = code;
        EXPECT_EQ(rig.fetch(), "cached");
    }
    failure = base::HttpErrorCode::cancelled;
    const MetadataError cancelled =
        rig.error(rig.client->fetch({"configuration"}, {}, &TMDBCachePolicy::configuration));
    EXPECT_EQ(cancelled.kind(), MetadataError::Kind::unknown);
    EXPECT_EQ(cancelled.text(), base::httpErrorMessage(base::HttpErrorCode::cancelled));
    failure = base::HttpErrorCode::secureConnectionFailed;
    EXPECT_EQ(rig.error(rig.client->fetch({"configuration"}, {}, &TMDBCachePolicy::configuration)).kind(),
              MetadataError::Kind::unknown);
    failure = base::HttpErrorCode::timedOut;
    // The same time-out with nothing stored under this path becomes offline.
    EXPECT_EQ(rig.error(rig.client->fetch({"other"}, {}, &TMDBCachePolicy::configuration)), MetadataError::offline());
}

TEST(TMDBFetch, OfflineServesAnOldEntryFromDiskAfterARestart) {
    test::TempDir folder;
    bool offline = false;
    ClientRig rig(
        [&](const MetadataHTTPRequest&) {
            if (offline) throw base::HttpError(base::HttpErrorCode::cannotFindHost);
            return respond(200, "from before");
        },
        folder.path());
    EXPECT_EQ(rig.fetch(), "from before");
    offline = true;
    rig.advance(86400.0 * 365);
    // A new client on the same folder plays the restart: what it serves must come from disk.
    rig.client = rig.makeClient(folder.path(), TMDBCredential::apiKey("secret-key"));
    EXPECT_EQ(rig.fetch(), "from before");
    EXPECT_EQ(rig.error(rig.client->fetch({"never"}, {}, &TMDBCachePolicy::configuration)), MetadataError::offline());
    // Clearing has to reach the disk copy too; otherwise the fetch below would still serve it
    // while offline.
    pellora::test::runToEnd(rig.context, rig.client->clearCache(), pellora::test::Waiting::forOtherThreads);
    EXPECT_EQ(rig.error(rig.client->fetch({"configuration"}, {}, &TMDBCachePolicy::configuration)),
              MetadataError::offline());
}

TEST(TMDBFetch, TheCredentialNeverEntersTheStoredKey) {
    test::TempDir folder;
    ClientRig rig([](const MetadataHTTPRequest&) { return respond(200, "b"); }, folder.path());
    (void)rig.run(
        rig.client->fetch({"search", "movie"}, {{"query", "x"}, {"language", "en-US"}}, &TMDBCachePolicy::search));
    // First show that the key really was sent; without that, its absence from the file would prove
    // nothing.
    EXPECT_TRUE(rig.transport->sent()[0].url.toString().ends_with("&api_key=secret-key"));
    const std::string key = "search/movie?language=en-US&query=x";
    const std::string file = base::readFile(folder / MetadataCache::fileName(key));
    EXPECT_EQ(file.find("secret-key"), std::string::npos);
    EXPECT_EQ(rig.run(rig.client->cache()->entry(key))->body, "b");
}

// The response has no Cache-Control, so the lifetime comes from the policy. fetch() takes a
// pointer to member, not a number, so the value is looked up in the policy in force at the call:
// 10 s here in place of seven days.
TEST(TMDBFetch, APolicyChangeAppliesToTheNextCall) {
    ClientRig rig([](const MetadataHTTPRequest&) { return respond(200, "b"); });
    TMDBCachePolicy policy;
    policy.configuration = 10;
    pellora::test::runToEnd(rig.context, rig.client->setCachePolicy(policy), pellora::test::Waiting::forOtherThreads);
    EXPECT_EQ(rig.run(rig.client->cachePolicy()).configuration, 10);
    (void)rig.fetch();
    const auto entry = rig.run(rig.client->cache()->entry("configuration?"));
    EXPECT_EQ(entry->expiresAt - entry->storedAt, std::chrono::seconds(10));
}

}  // namespace
}  // namespace pellora::core
