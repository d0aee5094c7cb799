/*
 * Feeds canned provider answers to parseBuiltInProviderJSON and checks the releases or the exact
 * error that come out, then tests the helpers for ages, dates and links by themselves. Despite the
 * parser's name, Lime Torrents answers are HTML and go through the same call. Fixed record, name,
 * base address and clock values are passed in, so links and relative ages have one right result.
 */
#include "core/indexers/BuiltInProviderResults.hpp"

#include <atomic>

#include <gtest/gtest.h>

#include "base/async/Cancellation.hpp"
#include "core/indexers/IndexerTestSupport.hpp"

namespace pellora::core {
namespace {

using test::indexerErrorOf;
using test::indexerFixture;
using P = BuiltInProvider;
using namespace std::chrono;

const base::Uuid kRecord = *base::Uuid::parse("89D5C8D2-A530-4BE9-A1C2-599AFBA30101");
constexpr const char* kHash = "c12fe1c06bba254a9dc9f519b335aa7c1367a88a";

// The base address has a path of its own, which makes the two kinds of relative link
// distinguishable: "/download/7" replaces /base/, while "details/7" lands beneath it. Tests with
// relative ages must pass now; the others take the current time.
std::vector<IndexerRelease> read(P provider, std::string_view body, base::Date now = base::currentDate()) {
    return parseBuiltInProviderJSON(body, provider, kRecord, "My Mirror", *base::Url::parse("https://site.test/base/"),
                                    now);
}

base::Date utc(int y, unsigned m, unsigned d, int h = 0) {
    return sys_days{year{y} / month{m} / std::chrono::day{d}} + hours{h};
}

TEST(BuiltInProviderResults, ReadsLenientJSON) {
    const auto releases = read(P::eztv, indexerFixture("eztv-torrents.json"));
    ASSERT_EQ(releases.size(), 3u);

    const auto& first = releases[0];
    EXPECT_EQ(first.title, "The Show S01E02 1080p");
    EXPECT_EQ(first.guid, "12345");
    EXPECT_EQ(first.indexerName, "My Mirror");
    EXPECT_EQ(first.infoHash, base::InfoHash::from(kHash));
    EXPECT_EQ(first.magnetURL->toString(), "magnet:?xt=urn:btih:c12fe1c06bba254a9dc9f519b335aa7c1367a88a&dn=The.Show");
    EXPECT_EQ(first.downloadURL, std::nullopt);
    EXPECT_EQ(first.size, 1500);
    EXPECT_EQ(first.seeders, 10);
    EXPECT_EQ(first.peers, 4);
    // Ten seeders against four peers: the expected count is 0, not the -6 that subtracting would
    // give.
    EXPECT_EQ(first.leechers, 0);
    // The number is 2026-03-14 10:00 UTC, the same moment the third release is expected to have.
    EXPECT_EQ(first.publishDate, base::dateFromUnixSeconds(1773482400));

    const auto& hashOnly = releases[1];
    // With only a hash to go by, the hash serves as guid and the magnet link is built from it,
    // with the title escaped as dn.
    EXPECT_EQ(hashOnly.guid, kHash);
    EXPECT_EQ(hashOnly.magnetURL->toString(), std::string("magnet:?xt=urn:btih:") + kHash + "&dn=Hash%20only");
    EXPECT_EQ(hashOnly.peers, 7);
    EXPECT_EQ(hashOnly.size, 1900);
    EXPECT_EQ(hashOnly.publishDate, base::dateFromUnixSeconds(1773482400));

    const auto& relative = releases[2];
    EXPECT_EQ(relative.magnetURL, std::nullopt);
    EXPECT_EQ(relative.infoHash, std::nullopt);
    EXPECT_EQ(relative.downloadURL->toString(), "https://site.test/download/7");
    EXPECT_EQ(relative.infoURL->toString(), "https://site.test/base/details/7");
    // With neither hash nor magnet left, the title becomes the guid.
    EXPECT_EQ(relative.guid, "Bad magnet, relative link");
    EXPECT_EQ(relative.size, std::nullopt);
    EXPECT_EQ(relative.indexerName, "Mirror");
    EXPECT_EQ(relative.publishDate, utc(2026, 3, 14, 10));
}

TEST(BuiltInProviderResults, AnswerShapes) {
    // An empty list is a valid answer with no releases; a missing or null list, in the rows
    // further down, is an error.
    EXPECT_TRUE(read(P::eztv, R"({"torrents":[]})").empty());
    // The created text has no zone and is read as UTC.
    EXPECT_EQ(read(P::pirateBay,
                   R"([{"name":"A","info_hash":")" + std::string(kHash) + R"(","created":"2026-03-14 10:00:00"}])")
                  .front()
                  .publishDate,
              utc(2026, 3, 14, 10));
    EXPECT_EQ(read(P::solidTorrents, R"({"success":true,"results":[{"title":"S","magnet":"MAGNET:?xt=urn:btih:)" +
                                         std::string(kHash) + R"("}]})")
                  .size(),
              1u);
    // The "no results" placeholder rows of providers, with an all-zero hash, are no releases.
    const std::string zeros(40, '0');
    EXPECT_TRUE(read(P::pirateBay, R"([{"id":"0","name":"No results returned","info_hash":")" + zeros +
                                       R"(","seeders":"0","size":"0"}])")
                    .empty());
    EXPECT_TRUE(read(P::solidTorrents,
                     R"({"success":true,"results":[{"title":"None","magnet":"magnet:?xt=urn:btih:)" + zeros + R"("}]})")
                    .empty());
    // Wrong shapes are reported under the provider's own name, but a web page or broken JSON under
    // the name the indexer was given, "My Mirror". Types are strict where it counts: a success
    // value of 1 is not accepted for true.
    const std::tuple<P, std::string, std::string> rows[] = {
        {P::eztv, R"({"count":0})", "EZTV returned a response Pellora couldn't read."},
        {P::eztv, R"({"torrents":null})", "EZTV returned a response Pellora couldn't read."},
        {P::eztv, R"({"torrents":[1]})", "EZTV returned a response Pellora couldn't read."},
        {P::solidTorrents, R"({"success":false,"results":[]})",
         "Solid Torrents returned a response Pellora couldn't read."},
        {P::solidTorrents, R"({"success":1,"results":[]})",
         "Solid Torrents returned a response Pellora couldn't read."},
        {P::pirateBay, R"({"torrents":[]})", "The Pirate Bay returned a response Pellora couldn't read."},
        {P::torrentProject, R"([])",
         "TorrentProject's search API returned an unsupported response. The listed endpoint may be obsolete."},
        {P::torrentsCSV, "<!doctype html><html>", "My Mirror returned a web page instead of its search data."},
        {P::torrentsCSV, "oops", "My Mirror returned invalid JSON."},
    };
    for (const auto& [provider, body, message] : rows) {
        // The init captures rename the structured bindings as ordinary references, because lambdas
        // can't capture such bindings directly before C++20.
        EXPECT_EQ(indexerErrorOf([&provider = provider, &body = body] { read(provider, body); }),
                  IndexerError::malformedResponse(message))
            << body;
    }
}

TEST(BuiltInProviderResults, LimeTorrentsRows) {
    // A fixed clock, as the page gives ages rather than dates: the first row's expected 09:00 is
    // three hours before this noon.
    const auto now = utc(2026, 3, 14, 12);
    const auto releases = read(P::limeTorrents, indexerFixture("limetorrents-search.html"), now);
    ASSERT_EQ(releases.size(), 3u);
    const auto& first = releases[0];
    EXPECT_EQ(first.title, "The Show & Friends S01E02 1080p");
    EXPECT_EQ(first.guid, "/The-Show-S01E02-1080p-torrent-123.html");
    EXPECT_EQ(first.downloadURL->toString(), "http://itorrents.test/torrent/C12F.torrent?title=The-Show");
    EXPECT_EQ(first.infoURL->toString(), "https://site.test/The-Show-S01E02-1080p-torrent-123.html");
    EXPECT_EQ(first.publishDate, utc(2026, 3, 14, 9));
    EXPECT_EQ(first.size, 1400000000);
    EXPECT_EQ(first.seeders, 1234);
    EXPECT_EQ(first.leechers, 56);
    // Here peers is the sum of both counts, 1234 + 56 = 1290.
    EXPECT_EQ(first.peers, 1290);
    EXPECT_EQ(first.magnetURL, std::nullopt);
    const auto& second = releases[1];
    EXPECT_EQ(second.downloadURL->toString(), "https://site.test/dl/relative.torrent");
    // 700 * 1024 * 1024, whereas the first row's 1400000000 is a round decimal figure, so both
    // kinds of unit have to be told apart.
    EXPECT_EQ(second.size, 734003200);
    // A count that can't be had stays unset; zero would claim that nobody shares the file.
    EXPECT_EQ(second.seeders, std::nullopt);
    EXPECT_EQ(second.leechers, std::nullopt);
    // The site writes the title into its addresses with raw brackets.
    const auto& bracketed = releases[2];
    EXPECT_EQ(bracketed.title, "The Expanse 2x04 (720p HDTV x264-SVA)[VTV]");
    // Square brackets become %5B and %5D, while parentheses are left as they are.
    EXPECT_EQ(bracketed.downloadURL->toString(),
              "http://itorrents.test/torrent/C12FE1C06BBA254A9DC9F519B335AA7C1367A88A.torrent"
              "?title=The-Expanse-2x04-(720p-HDTV-x264-SVA)%5BVTV%5D");
    EXPECT_EQ(bracketed.infoURL->toString(),
              "https://site.test/The-Expanse-2x04-(720p-HDTV-x264-SVA)%5BVTV%5D-torrent-5.html");
    EXPECT_EQ(bracketed.seeders, 12);

    // A results table holding just its header means nothing was found. A page without such a table
    // is an error, so a blocked search isn't taken for an empty one.
    EXPECT_TRUE(read(P::limeTorrents, "<table><tr><th>Name</th></tr></table><p>No Torrents found</p>").empty());
    EXPECT_EQ(indexerErrorOf([] { read(P::limeTorrents, "<html>Checking your browser</html>"); }),
              IndexerError::malformedResponse(
                  "LimeTorrents didn't return its search results. The site may be blocking Pellora."));
}

TEST(BuiltInProviderResults, ARaisedStopEndsTheReadWithTheCancellation) {
    // One JSON answer and one HTML answer, so that both ways of reading are shown to obey the stop
    // flag.
    const std::pair<P, std::string> answers[] = {{P::eztv, indexerFixture("eztv-torrents.json")},
                                                 {P::limeTorrents, indexerFixture("limetorrents-search.html")}};
    const auto baseURL = *base::Url::parse("https://site.test/base/");
    for (const auto& [provider, body] : answers) {
        std::atomic<bool> stop{false};
        const auto now = base::currentDate();
        // A flag that is present but not raised must not disturb the read.
        EXPECT_FALSE(parseBuiltInProviderJSON(body, provider, kRecord, "My Mirror", baseURL, now, &stop).empty());
        // Raised before the call, so the parser has to look at the flag while reading; returning
        // even a partial list counts as a failure.
        stop = true;
        try {
            (void)parseBuiltInProviderJSON(body, provider, kRecord, "My Mirror", baseURL, now, &stop);
            ADD_FAILURE() << name(provider) << ": a stopped read returned";
        } catch (const std::exception& error) {
            EXPECT_TRUE(base::isCancellation(error)) << name(provider) << ": " << error.what();
        }
    }
}

TEST(BuiltInProviderResults, RelativeAges) {
    const auto now = utc(2026, 3, 31, 12);
    // Months and years count by calendar: a month before 31 March would be 31 February, so the day
    // falls back to the 28th, with the time kept. The whole text must match, apart from letter
    // case and extra blanks. Units outside those handled, such as minutes, and trailing characters
    // give no date, and neither does a number of twenty digits, which is too large for 64 bits.
    const std::pair<const char*, std::optional<base::Date>> rows[] = {
        {"3 hours ago", utc(2026, 3, 31, 9)},
        {"1 hour ago", utc(2026, 3, 31, 11)},
        {" 2 Days Ago ", utc(2026, 3, 29, 12)},
        {"2 hours  ago", utc(2026, 3, 31, 10)},
        {"1 month ago", utc(2026, 2, 28, 12)},
        {"2 years ago", utc(2024, 3, 31, 12)},
        {"Yesterday", utc(2026, 3, 30, 12)},
        {"an hour ago", std::nullopt},
        {"today", std::nullopt},
        {"5 minutes ago", std::nullopt},
        {"last month", std::nullopt},
        {"99999999999999999999 days ago", std::nullopt},
        {"3 hours ago!", std::nullopt},
    };
    for (const auto& [text, expected] : rows) EXPECT_EQ(parseRelativeAge(text, now, "UTC"), expected) << text;
    // In the user's zone a month back from the last of March lands on the last of February there.
    const auto berlin = parseRelativeAge("1 month ago", utc(2026, 3, 31, 10), "Europe/Berlin");
    // 10:00 UTC on 31 March is 12:00 in Berlin's summer time. A month earlier 12:00 is in winter
    // time, one hour ahead of UTC, hence 11:00 and not 10:00.
    EXPECT_EQ(berlin, utc(2026, 2, 28, 11));
}

TEST(BuiltInProviderResults, Links) {
    EXPECT_TRUE(validMagnetURL(std::string("Magnet:?xt=urn:btih:") + kHash));
    // Only btih hashes count; a magnet link with just a btmh hash is turned down.
    EXPECT_FALSE(validMagnetURL("magnet:?xt=urn:btmh:1220ab"));
    EXPECT_FALSE(validMagnetURL("http://x/?xt=urn:btih:" + std::string(kHash)));
    // The &, = and + of a title must be escaped, or they would be read as part of the link's own
    // parameters.
    EXPECT_EQ(magnetURLFromInfoHash(base::InfoHash::from(kHash), "A&B=C+D").toString(),
              std::string("magnet:?xt=urn:btih:") + kHash + "&dn=A%26B%3DC%2BD");
    const auto base = *base::Url::parse("https://site.test/a/b");
    // The last segment of /a/b is dropped first, then ".." leaves /a/, which gives /c.
    EXPECT_EQ(resolveWebURL("../c?x=1", base)->toString(), "https://site.test/c?x=1");
    // A link without a scheme takes that of the base, here https.
    EXPECT_EQ(resolveWebURL("//cdn.test/f", base)->toString(), "https://cdn.test/f");
    EXPECT_EQ(resolveWebURL("ftp://x/f", base), std::nullopt);
    // Read as a browser reads an href: blanks trimmed, brackets and inner blanks escaped; a bad host stays bad.
    EXPECT_EQ(resolveWebURL(" /f ", base)->toString(), "https://site.test/f");
    EXPECT_EQ(resolveWebURL("/t/Show [x].torrent?title=(a)[b]", base)->toString(),
              "https://site.test/t/Show%20%5Bx%5D.torrent?title=(a)%5Bb%5D");
    EXPECT_EQ(resolveWebURL("http://bad host/f", base), std::nullopt);
    const auto kept = validMagnetURL(std::string("magnet:?xt=urn:btih:") + kHash + "&dn=A[ettv]&tr=udp://t.test:1/a");
    ASSERT_TRUE(kept);
    // Only the brackets change: the tracker address keeps its colons and slashes unescaped.
    EXPECT_EQ(kept->toString(), std::string("magnet:?xt=urn:btih:") + kHash + "&dn=A%5Bettv%5D&tr=udp://t.test:1/a");
    // 10:00 at one hour ahead of UTC is 09:00 UTC, and the half second is kept.
    EXPECT_EQ(parseAbsoluteDate("2026-03-14T10:00:00.500+01:00"), utc(2026, 3, 14, 9) + milliseconds(500));
    EXPECT_EQ(parseAbsoluteDate("14/03/2026"), std::nullopt);
}

}  // namespace
}  // namespace pellora::core
