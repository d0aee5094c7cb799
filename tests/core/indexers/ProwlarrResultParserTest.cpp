/*
 * Checks how Prowlarr addresses are built and how its JSON search answers become releases. The
 * parser takes the body, the id of the indexer that the releases will carry, and optionally a stop
 * flag that ends the read with a cancellation. Bodies that are no usable result list end in an
 * indexer error, whose text tells a wrong shape, an HTML page and broken JSON apart. The full and
 * the sparse cases come from one fixture with three releases.
 */
#include "core/indexers/ProwlarrResultParser.hpp"

#include <atomic>

#include <gtest/gtest.h>

#include "base/async/Cancellation.hpp"
#include "core/indexers/IndexerTestSupport.hpp"

namespace pellora::core {
namespace {

using test::indexerErrorOf;
using test::indexerFixture;

const base::Uuid kIndexer = *base::Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
// The hexadecimal form of the hash. One release below carries the same 20 bytes in Base32, and
// both forms must compare equal.
constexpr const char* kHash = "c12fe1c06bba254a9dc9f519b335aa7c1367a88a";

TEST(ProwlarrAPIURL, BuildsEndpointAddresses) {
    const auto url = [](std::string_view base, std::string_view endpoint, std::vector<base::UrlQueryItem> items = {}) {
        return prowlarrAPIURL(*base::Url::parse(base), endpoint, items).toString();
    };
    EXPECT_EQ(url("HTTPS://p.test:9696", "indexer"), "HTTPS://p.test:9696/api/v1/indexer");
    // Slashes at the end of the base and around the endpoint are dropped, so the joined path has
    // single ones.
    EXPECT_EQ(url("http://p.test/prowlarr///", "/search/"), "http://p.test/prowlarr/api/v1/search");
    // The plus sign must be escaped, because servers that decode queries as form data read a bare
    // one as a space.
    EXPECT_EQ(url("http://p.test", "search", {{"query", "Tom & Jerry+1=2"}, {"categories", "5000"}}),
              "http://p.test/api/v1/search?query=Tom%20%26%20Jerry%2B1%3D2&categories=5000");
    // A bare question mark is refused as well: a query counts by being there, even if it is empty.
    // The last address has no host.
    for (const auto* bad : {"http://u:p@p.test", "http://p.test/?", "http://p.test/?a=1", "http://p.test/#x",
                            "ftp://p.test", "http:///x"}) {
        EXPECT_EQ(indexerErrorOf([&] { url(bad, "search"); }),
                  IndexerError::invalidConfiguration(
                      "Enter a Prowlarr HTTP or HTTPS address without embedded credentials, a query, or a fragment."))
            << bad;
    }
}

TEST(ProwlarrResultParser, ReadsSearchResults) {
    const auto releases = ProwlarrResultParser::parse(indexerFixture("prowlarr-search.json"), kIndexer);
    ASSERT_EQ(releases.size(), 3u);

    const auto& full = releases[0];
    EXPECT_EQ(full.indexerID, kIndexer);
    EXPECT_EQ(full.indexerName, "TorrentLeech");
    EXPECT_EQ(full.title, "The Show S01E02 1080p");
    EXPECT_EQ(full.guid, "https://tracker.test/details/9");
    EXPECT_EQ(full.downloadURL->toString(), "https://prowlarr.test/1/download?apikey=secret");
    EXPECT_EQ(full.infoHash, base::InfoHash::from(kHash));
    EXPECT_EQ(full.infoURL->toString(), "https://tracker.test/comments/9");
    EXPECT_EQ(full.size, 1500000000);
    EXPECT_EQ(full.peers, 8);
    EXPECT_EQ(full.indexerFlags, (std::vector<std::string>{"Freeleech", "DoubleUpload"}));
    // Comparing an empty optional with 0.0 fails, so this proves that a factor of zero was read
    // and not left out.
    EXPECT_EQ(full.downloadVolumeFactor, 0.0);
    // The time keeps its fraction: it is 250 milliseconds later than that of the third release,
    // which falls on the whole second.
    EXPECT_EQ(full.publishDate, base::dateFromUnixMilliseconds(1773482400250.0));

    const auto& numbered = releases[1];
    EXPECT_EQ(numbered.seeders, 5);
    EXPECT_EQ(numbered.peers, std::nullopt);
    EXPECT_EQ(numbered.downloadVolumeFactor, 0.5);
    EXPECT_EQ(numbered.infoURL->toString(), "https://tracker.test/g");

    const auto& magnet = releases[2];
    EXPECT_EQ(magnet.indexerName, "Prowlarr");
    EXPECT_EQ(magnet.guid, "MAGNET:?xt=urn:btih:YEX6DQDLXISUVHOJ6UM3GNNKPQJWPKEK");
    // The 32 Base32 characters in the guid above hold 5 bits each, 160 in all, just as the 40
    // hexadecimal digits of kHash do.
    EXPECT_EQ(magnet.infoHash, base::InfoHash::from(kHash));
    EXPECT_EQ(magnet.seeders, 5);
    EXPECT_EQ(magnet.leechers, std::nullopt);
    EXPECT_TRUE(magnet.indexerFlags.empty());
    EXPECT_EQ(magnet.size, std::nullopt);
    EXPECT_EQ(magnet.downloadVolumeFactor, std::nullopt);
    EXPECT_EQ(magnet.publishDate, base::dateFromUnixSeconds(1773482400));
}

TEST(ProwlarrResultParser, AddressesWithRawBracketsAreKept) {
    // Release names often end in a bracketed group, and raw brackets aren't valid in a URL path or
    // query. The parser must escape them as %5B and %5D; refusing the address would lose the
    // magnet link and its hash.
    const std::string answer =
        std::string(R"([{"protocol":"torrent","title":"Show.S03E07.720p.HDTV.x264-SVA[ettv]","guid":"g1",)") +
        R"("magnetUrl":"magnet:?xt=urn:btih:)" + kHash +
        R"(&dn=Show.S03E07.720p.HDTV.x264-SVA[ettv]&tr=udp://tracker.test:1337/announce",)"
        R"("infoUrl":"https://tracker.test/t/Show.S03E07.720p.HDTV.x264-SVA[ettv]"}])";
    const auto releases = ProwlarrResultParser::parse(answer, kIndexer);
    ASSERT_EQ(releases.size(), 1u);
    ASSERT_TRUE(releases[0].magnetURL);
    EXPECT_EQ(releases[0].magnetURL->toString(), std::string("magnet:?xt=urn:btih:") + kHash +
                                                     "&dn=Show.S03E07.720p.HDTV.x264-SVA%5Bettv%5D"
                                                     "&tr=udp://tracker.test:1337/announce");
    EXPECT_EQ(releases[0].infoHash, base::InfoHash::from(kHash));
    ASSERT_TRUE(releases[0].infoURL);
    EXPECT_EQ(releases[0].infoURL->toString(), "https://tracker.test/t/Show.S03E07.720p.HDTV.x264-SVA%5Bettv%5D");
}

TEST(ProwlarrResultParser, ARaisedStopEndsTheReadWithTheCancellation) {
    const auto answer = indexerFixture("prowlarr-search.json");
    std::atomic<bool> stop{false};
    // A flag that is present but not raised changes nothing. The same body is read again below, so
    // the flag alone makes the difference.
    EXPECT_EQ(ProwlarrResultParser::parse(answer, kIndexer, &stop).size(), 3u);
    stop = true;
    // The exception must still be recognised as a cancellation. If the parser turned it into a
    // malformed response, a stopped search would look like a broken indexer.
    try {
        (void)ProwlarrResultParser::parse(answer, kIndexer, &stop);
        ADD_FAILURE() << "a stopped read returned";
    } catch (const std::exception& error) {
        EXPECT_TRUE(base::isCancellation(error)) << error.what();
    }
}

TEST(ProwlarrResultParser, ErrorsAndShapes) {
    EXPECT_TRUE(ProwlarrResultParser::parse("[]", kIndexer).empty());
    // An object with a text message is the server's own error. It gets code 900, and the key
    // inside the message is redacted.
    EXPECT_EQ(indexerErrorOf([] { ProwlarrResultParser::parse(R"({"message":"Invalid ?apikey=abc&x=1"})", kIndexer); }),
              IndexerError::apiError(900, "Invalid ?apikey=REDACTED&x=1"));
    // The first three bodies are valid JSON of the wrong shape, and one bad element spoils the
    // whole list. A bare string counts as invalid JSON. The 100000 nested arrays must end in an
    // error and not in a stack overflow, which a recursive reader without a depth limit would
    // risk.
    const std::pair<std::string, std::string> rows[] = {
        {R"({"error":"x"})", "Prowlarr returned an unexpected search response."},
        {R"([{"title":"a"}, "b"])", "Prowlarr returned an unexpected search response."},
        {R"({"message": 5})", "Prowlarr returned an unexpected search response."},
        {"<!DOCTYPE html><html><body>Login</body></html>",
         "Prowlarr returned an HTML page instead of JSON. Check the URL base, reverse proxy, or access challenge."},
        {"Service Unavailable", "Prowlarr returned invalid JSON."},
        {"\"just a string\"", "Prowlarr returned invalid JSON."},
        {std::string(100000, '[') + std::string(100000, ']'), "Prowlarr returned invalid JSON."},
    };
    for (const auto& [body, message] : rows) {
        EXPECT_EQ(indexerErrorOf([&body = body] { ProwlarrResultParser::parse(body, kIndexer); }),
                  IndexerError::malformedResponse(message))
            << body.substr(0, 40);
    }
    // The check looks only at the start of the body, so a tag behind 512 spaces is not found.
    EXPECT_FALSE(looksLikeHTML(std::string(512, ' ').append("<html>")));
    EXPECT_TRUE(looksLikeHTML("  <HTML>"));
}

}  // namespace
}  // namespace pellora::core
