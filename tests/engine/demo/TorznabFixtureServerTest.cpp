/*
 * Exercises a small Torznab indexer in two layers. The static functions that filter releases and
 * write documents and log lines are called directly, and their XML is also read back through the
 * core parsers. The fixture then runs the server on a pool and talks to it over local sockets,
 * with a manual clock standing in for the search latency so that a test decides when a waiting
 * search goes on. Both layers share demoReleases, and its order matters because expected results
 * are given as positions in it.
 */
#include "engine/demo/TorznabFixtureServer.hpp"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/Uuid.hpp"
#include "base/async/ManualClock.hpp"
#include "core/indexers/TorznabCapabilities.hpp"
#include "core/indexers/TorznabResultParser.hpp"
#include "support/DemoTestSupport.hpp"

namespace pellora::engine {
namespace {

using Query = TorznabFixtureServer::Query;
using Kind = DemoRelease::Kind;

// The queries below spell these two ids out as text, so a change here must be made there as well.
constexpr std::int64_t kSeries = 99000001;
constexpr std::int64_t kMovie = 99000002;
constexpr const char* kServerKey = "pellora-demo-key";

// The hash depends on the kind alone, so the TV releases share one hash and one guid, and tests
// tell them apart by title. The title goes into the magnet unescaped, which lets the feed test
// push XML special characters through the link.
DemoRelease release(Kind kind, std::string title, std::optional<std::int64_t> season,
                    std::optional<std::int64_t> episode, std::int64_t seeders = 25) {
    const std::string hash = std::string(40, kind == Kind::movie ? 'b' : 'a');
    return DemoRelease{.kind = kind,
                       .title = title,
                       .guid = "demo-" + hash.substr(0, 12),
                       .infoHash = base::InfoHash::from(hash),
                       .size = 1000,
                       .seeders = seeders,
                       .magnet = "magnet:?xt=urn:btih:" + hash + "&dn=" + title + "&x.pe=127.0.0.1:6881",
                       .season = season,
                       .episode = episode};
}

// The demo swarm's six releases, in its order.
std::vector<DemoRelease> demoReleases() {
    // Position 0 is a season pack without an episode number, and position 5 is a second S01E01. A
    // query for that episode therefore gives {1, 5}, and one for the whole season gives {0, 1, 2,
    // 3, 5}.
    return {release(Kind::tv, "Pellora.Test.Pattern.S01.720p.WEB-DL.H264-DEMO", 1, std::nullopt, 40),
            release(Kind::tv, "Pellora.Test.Pattern.S01E01.720p.WEB-DL.H264-DEMO", 1, 1),
            release(Kind::tv, "Pellora.Test.Pattern.S01E02.720p.WEB-DL.H264-DEMO", 1, 2),
            release(Kind::tv, "Pellora.Test.Pattern.S01E03.720p.WEB-DL.H264-DEMO", 1, 3),
            release(Kind::movie, "Pellora.Demo.Reel.2026.720p.WEB-DL.H264-DEMO", std::nullopt, std::nullopt, 30),
            release(Kind::tv, "Pellora.Test.Pattern.S01E01.1080p.WEB-DL.H264-DEAD", 1, 1, 300)};
}

std::vector<std::string> titlesOf(const std::vector<DemoRelease>& releases) {
    std::vector<std::string> titles;
    for (const auto& r : releases) titles.push_back(r.title);
    return titles;
}

struct FilterCase {
    std::string function;
    Query query;
    std::vector<int> expected;  // indices into demoReleases()
};

TEST(TorznabFixtureFilter, SelectsByFunctionIdsSeasonEpisodeAndText) {
    // Explicit parameters win over numbers in the text: S01E02 with ep=3 gives episode 3, and
    // S02E01 with season=1 gives season 1, episode 1. A well-formed id that does not match gives
    // nothing, while text such as "x" or "abc" does not narrow the result. A movie has no season,
    // so asking for one drops it. The last case returns the movie although cat names a different
    // category from the 2040 its feed item carries.
    const std::vector<FilterCase> cases = {
        {"tvsearch", {{"q", "Pellora Test Pattern S01E02"}}, {2}},
        {"tvsearch", {{"q", "PELLORA TEST PATTERN s01e02"}}, {2}},
        {"tvsearch", {{"q", "Pellora Test Pattern S01"}}, {0, 1, 2, 3, 5}},
        {"tvsearch", {{"q", "Pellora Test Pattern S01E02"}, {"ep", "3"}}, {3}},
        {"tvsearch", {{"q", "Pellora Test Pattern S02E01"}, {"season", "1"}}, {1, 5}},
        {"tvsearch", {{"tvdbid", "99000001"}, {"season", "1"}, {"ep", "1"}}, {1, 5}},
        {"tvsearch", {{"tvdbid", "1"}}, {}},
        {"tvsearch", {{"tvdbid", "x"}, {"season", "+1"}, {"ep", "abc"}}, {0, 1, 2, 3, 5}},
        {"tvsearch", {{"q", "Pellora Test Patterns1"}}, {0, 1, 2, 3, 5}},
        {"movie", {{"tmdbid", "99000002"}}, {4}},
        {"movie", {{"tmdbid", "1"}}, {}},
        {"movie", {{"tmdbid", "abc"}}, {4}},
        {"movie", {{"tmdbid", ""}, {"q", "pellora demo reel"}}, {4}},
        {"movie", {{"season", "1"}}, {}},
        {"search", {}, {0, 1, 2, 3, 4, 5}},
        {"search", {{"q", ""}}, {0, 1, 2, 3, 4, 5}},
        {"search", {{"q", "Something else"}}, {}},
        {"search", {{"q", "pellora demo reel"}, {"cat", "5040"}, {"limit", "1"}}, {4}},
    };
    const auto all = demoReleases();
    for (const auto& c : cases) {
        std::vector<std::string> expected;
        for (const int i : c.expected) expected.push_back(all[static_cast<std::size_t>(i)].title);
        // Titles are compared as whole lists, so the filter must also keep the order of its input.
        EXPECT_EQ(titlesOf(TorznabFixtureServer::filter(all, c.function, c.query, kSeries, kMovie)), expected)
            << c.function << " " << TorznabFixtureServer::logLine(c.query);
    }
}

TEST(TorznabFixtureDocuments, WritesTheCapabilitiesDocumentTheParserReads) {
    const std::string& caps = TorznabFixtureServer::capabilitiesDocument();
    // The exact size is pinned because the server test below expects the same 541 as its
    // Content-Length. Changing the document means changing both.
    EXPECT_EQ(caps.size(), 541u);
    EXPECT_NE(caps.back(), '\n');
    const auto parsed = core::TorznabCapabilities::parse(caps);
    EXPECT_EQ(parsed.serverTitle, "Pellora demo indexer");
    EXPECT_TRUE(parsed.supports(core::TorznabSearchFunction::tvSearch, "tvdbid"));
    EXPECT_TRUE(parsed.supports(core::TorznabSearchFunction::movieSearch, "tmdbid"));
    EXPECT_TRUE(parsed.containsCategory(5040));
}

TEST(TorznabFixtureDocuments, WritesTheFeedByteForByteWithEscapes) {
    // The title holds &, <, > and a double quote, the four characters whose escapes are checked.
    // Through the magnet they reach both element text and an attribute value.
    auto odd = release(Kind::movie, "A&B <\"Reel\">", std::nullopt, std::nullopt, 7);
    odd.guid = "demo-&";
    const auto date = base::parseIso8601("2026-01-05T10:20:30Z");
    // Stops the test here on a failed parse, since the optional is dereferenced below.
    ASSERT_TRUE(date);
    // The peers value is the seeders plus two, here 7 and 9. The link appears twice, as text and
    // as the enclosure's address, and the & between its parameters must be escaped in both.
    EXPECT_EQ(TorznabFixtureServer::feed({odd}, *date),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<rss version=\"2.0\" xmlns:torznab=\"http://torznab.com/schemas/2015/feed\">\n"
              "  <channel>\n"
              "    <title>Pellora demo indexer</title>\n"
              "    <torznab:response offset=\"0\" total=\"1\"/>\n"
              "    <item>\n"
              "      <title>A&amp;B &lt;&quot;Reel&quot;&gt;</title>\n"
              "      <guid>demo-&amp;</guid>\n"
              "      <pubDate>Mon, 05 Jan 2026 10:20:30 +0000</pubDate>\n"
              "      <size>1000</size>\n"
              "      <link>magnet:?xt=urn:btih:bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb&amp;dn=A&amp;B "
              "&lt;&quot;Reel&quot;&gt;"
              "&amp;x.pe=127.0.0.1:6881</link>\n"
              "      <enclosure url=\"magnet:?xt=urn:btih:bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb&amp;dn=A&amp;B "
              "&lt;&quot;Reel&quot;&gt;&amp;x.pe=127.0.0.1:6881\" length=\"1000\" type=\"application/x-bittorrent\"/>\n"
              "      <torznab:attr name=\"category\" value=\"2040\"/>\n"
              "      <torznab:attr name=\"seeders\" value=\"7\"/>\n"
              "      <torznab:attr name=\"peers\" value=\"9\"/>\n"
              "      <torznab:attr name=\"infohash\" value=\"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\"/>\n"
              "    </item>\n"
              "  </channel>\n"
              "</rss>\n");
    // An empty list still gives a complete channel, with a total of 0 and no item before the
    // closing tag.
    EXPECT_NE(TorznabFixtureServer::feed({}, *date).find("<torznab:response offset=\"0\" total=\"0\"/>\n  </channel>"),
              std::string::npos);
}

TEST(TorznabFixtureDocuments, FeedsParseIntoReleasesWithTheirMagnetsAndSeeders) {
    const auto parsed = core::TorznabResultParser::parse(
        TorznabFixtureServer::feed(demoReleases(), base::currentDate()), base::Uuid::random(), "Demo indexer (local)");
    // Ends the test on a wrong count, because the lines below index up to position 4.
    ASSERT_EQ(parsed.releases.size(), 6u);
    EXPECT_EQ(parsed.total, 6);
    EXPECT_EQ(parsed.releases[0].title, "Pellora.Test.Pattern.S01.720p.WEB-DL.H264-DEMO");
    EXPECT_EQ(parsed.releases[0].seeders, 40);
    EXPECT_EQ(parsed.releases[0].peers, 42);
    EXPECT_EQ(parsed.releases[4].categories, std::vector<std::int64_t>{2040});
    ASSERT_TRUE(parsed.releases[1].magnetURL);
    // The magnet must come back character for character, which shows that the parser undoes the
    // escapes the feed puts in.
    EXPECT_EQ(parsed.releases[1].magnetURL->toString(), demoReleases()[1].magnet);
}

TEST(TorznabFixtureDocuments, LogsQueryItemsByNameWithoutTheKey) {
    EXPECT_EQ(TorznabFixtureServer::logLine({{"t", "caps"}, {"apikey", kServerKey}}), "t=caps");
    // Items come out ordered by name, whatever order they are written in here, and values appear
    // as plain text: the space in "a b" is not encoded. The key is dropped whatever its value.
    EXPECT_EQ(TorznabFixtureServer::logLine({{"t", "tvsearch"}, {"q", "a b"}, {"ep", "2"}, {"apikey", "x"}}),
              "ep=2&q=a b&t=tvsearch");
    EXPECT_EQ(TorznabFixtureServer::logLine({{"apikey", kServerKey}}), "");
}

// Starts a fresh server for each test and keeps the port that start() reports. The clock stands
// still until a test advances it, so a search stays unanswered until then.
class TorznabFixtureServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The latency is in seconds: 1.5 here is matched by the 1500 milliseconds that the tests
        // advance.
        m_fixture = std::make_unique<TorznabFixtureServer>(m_pool.executor(),
                                                           TorznabFixtureServer::Configuration{.apiKey = kServerKey,
                                                                                               .seriesTVDBID = kSeries,
                                                                                               .movieTMDBID = kMovie,
                                                                                               .releases = demoReleases,
                                                                                               .latency = 1.5,
                                                                                               .clock = m_clock});
        m_port = m_pool.await(m_fixture->server()->start());
    }
    // One test has already stopped the server by the time this runs, so stop() has to accept a
    // second call.
    void TearDown() override { m_pool.await(m_fixture->server()->stop()); }

    // Returns the raw response with its status line and headers. The target is sent as given, so
    // spaces must already be encoded. Use it for requests that are answered at once; a search
    // would wait for a clock that nobody advances.
    std::string get(const std::string& target) {
        return test::exchange(m_port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    }

    // Waits, without sleeping, until a search has gone to sleep on the latency.
    void waitForSleeper() {
        // The limit is measured in real time, since m_clock does not move by itself. A failed
        // ASSERT leaves this helper alone, and the calling test carries on.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (m_clock->sleeperCount() == 0) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            std::this_thread::yield();
        }
    }

    // Members are destroyed in reverse order, so the server goes before the clock and the pool
    // whose executor it was given.
    test::Pool m_pool;
    std::shared_ptr<base::ManualClock> m_clock = std::make_shared<base::ManualClock>();
    std::unique_ptr<TorznabFixtureServer> m_fixture;
    std::uint16_t m_port = 0;
};

TEST_F(TorznabFixtureServerTest, AnswersCapsAtOnceDespiteTheLatency) {
    // The clock is never advanced in this test, so an answer to caps proves that it skips the
    // latency.
    EXPECT_EQ(get(std::string("/api?t=caps&apikey=") + kServerKey),
              "HTTP/1.1 200 OK\r\nContent-Type: application/xml; charset=utf-8\r\nContent-Length: 541\r\n"
              "Connection: close\r\n\r\n" +
                  TorznabFixtureServer::capabilitiesDocument());
    // A longer path ending in /api is served too. Finding the text at position 0 means that the
    // response starts with it.
    EXPECT_EQ(get(std::string("/demo/api?t=caps&apikey=") + kServerKey).find("HTTP/1.1 200 OK"), 0u);
    EXPECT_EQ(m_fixture->requests(), (std::vector<std::string>{"t=caps", "t=caps"}));
}

TEST_F(TorznabFixtureServerTest, RefusesWrongKeysUnknownPathsAndFunctionsWithoutLoggingTheKey) {
    const std::string credentials = "<error code=\"100\" description=\"Incorrect user credentials\"/>";
    // The key must match exactly: a different case, a missing key and one that is a character
    // short are each refused with code 100.
    EXPECT_TRUE(get("/api?t=caps&apikey=Pellora-demo-key").ends_with(credentials));
    EXPECT_TRUE(get("/api?t=caps").ends_with(credentials));
    EXPECT_TRUE(get("/api?t=caps&apikey=pellora-demo-ke").ends_with(credentials));
    // The key is right, so the trailing slash alone makes this path unknown.
    const std::string notFound = get(std::string("/api/?t=caps&apikey=") + kServerKey);
    EXPECT_EQ(notFound.find("HTTP/1.1 404 Error\r\n"), 0u);
    EXPECT_TRUE(notFound.ends_with("<error code=\"900\" description=\"Not found\"/>"));
    EXPECT_TRUE(get(std::string("/api?apikey=") + kServerKey)
                    .ends_with("<error code=\"202\" description=\"No such function\"/>"));
    EXPECT_TRUE(get(std::string("/api?t=rss&apikey=") + kServerKey)
                    .ends_with("<error code=\"202\" description=\"No such function\"/>"));
    for (const auto& line : m_fixture->requests()) {
        EXPECT_EQ(line.find("pellora-demo"), std::string::npos) << line;
        EXPECT_EQ(line.find("apikey"), std::string::npos) << line;
    }
    // Refused requests are logged as well: three with bad keys, one with an unknown path and two
    // without a usable function.
    EXPECT_EQ(m_fixture->requests().size(), 6u);
}

TEST_F(TorznabFixtureServerTest, HoldsSearchesBackAndServesOneRequestAtATime) {
    // A raw client sends without waiting for the reply, so the test can act while the search is
    // pending.
    test::RawClient search(m_port);
    search.send(std::string("GET /api?t=tvsearch&q=Pellora%20Test%20Pattern%20S01E02&apikey=") + kServerKey +
                " HTTP/1.1\r\n\r\n");
    // The clock may only be advanced once the search is asleep on it; an earlier advance could
    // pass before there was anything to wake.
    waitForSleeper();
    test::RawClient caps(m_port);
    caps.send(std::string("GET /api?t=caps&apikey=") + kServerKey + " HTTP/1.1\r\n\r\n");
    // A request is logged when its turn comes, so caps is missing from the list while the search
    // holds the server.
    EXPECT_EQ(m_fixture->requests().size(), 1u);

    m_clock->advance(std::chrono::milliseconds(1500));
    const std::string feed = search.readToEnd();
    EXPECT_NE(feed.find("<title>Pellora.Test.Pattern.S01E02.720p.WEB-DL.H264-DEMO</title>"), std::string::npos);
    EXPECT_NE(feed.find("total=\"1\""), std::string::npos);
    EXPECT_TRUE(caps.readToEnd().ends_with(TorznabFixtureServer::capabilitiesDocument()));
    // The log shows the order of service, and %20 has been decoded to a space.
    EXPECT_EQ(m_fixture->requests(), (std::vector<std::string>{"q=Pellora Test Pattern S01E02&t=tvsearch", "t=caps"}));
}

TEST_F(TorznabFixtureServerTest, StopsListeningAtOnceWhileASearchWaits) {
    test::RawClient search(m_port);
    search.send(std::string("GET /api?t=movie&tmdbid=99000002&apikey=") + kServerKey + " HTTP/1.1\r\n\r\n");
    waitForSleeper();
    // The search is still asleep here, so stop() must finish without waiting for it, or this line
    // would never return.
    m_pool.await(m_fixture->server()->stop());
    EXPECT_FALSE(test::connects(m_port));
    // A request accepted before the stop is still answered in full once its latency has passed.
    m_clock->advance(std::chrono::milliseconds(1500));
    EXPECT_NE(search.readToEnd().find("<title>Pellora.Demo.Reel.2026.720p.WEB-DL.H264-DEMO</title>"),
              std::string::npos);
}

}  // namespace
}  // namespace pellora::engine
