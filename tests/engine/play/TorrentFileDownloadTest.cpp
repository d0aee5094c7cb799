/*
 * Checks how a torrent file download treats its redirect budget, its redirect targets, its size
 * limit and the first byte of the body, and that each failure arrives as a comparable
 * TorrentSourceError. Most tests script a local HTTP server that answers by request path, run the
 * download to its end through a helper and compare the stored result or error. The last test calls
 * the body validation directly, with no HTTP involved.
 */
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/http/HttpClient.hpp"
#include "engine/play/TorrentFileDownload.hpp"
#include "engine/play/TorrentSourceError.hpp"
#include "support/RunToEnd.hpp"
#include "support/ScriptedHttpServer.hpp"

namespace pellora::engine {
namespace {

using pellora::test::ScriptedHttpServer;
using Bytes = TorrentFileDownload::Bytes;

// After fetch returns, one of the two members is set: the download either yields bytes or throws.
struct Fetched {
    std::optional<Bytes> body;
    std::optional<TorrentSourceError> error;
};

// An exception of another type is not turned into data here; it escapes and fails the calling
// test.
Fetched fetch(base::HttpClient& client, const base::Url& url, int maxRedirects = 5) {
    Fetched result;
    try {
        result.body = pellora::test::runToEnd(TorrentFileDownload::fetchTorrentData(client, url, maxRedirects));
    } catch (const TorrentSourceError& error) {
        result.error = error;
    }
    return result;
}

// "/hop/N" redirects to "/hop/N-1"; "/hop/0" answers with a small torrent file.
ScriptedHttpServer::Handler redirectChain() {
    return [](const std::string& head) {
        const std::string path = ScriptedHttpServer::pathOf(head);
        // Skips the five characters of "/hop/", so "/hop/5" gives 5. A path without a number there
        // would make std::stoi throw.
        const int left = std::stoi(path.substr(5));
        if (left == 0) return ScriptedHttpServer::response(200, "", "d4:infoe");
        return ScriptedHttpServer::response(302, "Location: /hop/" + std::to_string(left - 1) + "\r\n", "");
    };
}

TEST(TorrentFileDownload, FollowsFiveRedirectsAndReportsTheSixthAs310) {
    ScriptedHttpServer server(redirectChain());
    base::HttpClient client;

    const Fetched five = fetch(client, server.url("/hop/5"));
    // The streamed detail is evaluated when the assertion fails, and in that case error is set
    // because body is not.
    ASSERT_TRUE(five.body) << five.error->technicalDetail();
    EXPECT_EQ(std::string(five.body->begin(), five.body->end()), "d4:infoe");

    // Reaching "/hop/0" from here takes six redirects. The handler sends just 200 and 302, so the
    // 310 comes from the downloader itself once its budget of five is used up.
    const Fetched six = fetch(client, server.url("/hop/6"));
    ASSERT_TRUE(six.error);
    EXPECT_EQ(*six.error, TorrentSourceError::httpStatus(310));
    EXPECT_EQ(six.error->plainLanguage(), "The indexer's download link failed (HTTP 310). Try another release.");

    // A negative budget acts like zero: the first redirect is already one too many.
    for (const int budget : {0, -2}) {
        const Fetched none = fetch(client, server.url("/hop/1"), budget);
        ASSERT_TRUE(none.error);
        EXPECT_EQ(*none.error, TorrentSourceError::httpStatus(310));
    }
}

TEST(TorrentFileDownload, JudgesEachRedirectTarget) {
    ScriptedHttpServer server([](const std::string& head) {
        const std::string path = ScriptedHttpServer::pathOf(head);
        // A Location made of spaces counts as no Location at all, so the redirect's own status
        // becomes the error, as with "/none" below.
        if (path == "/blank") return ScriptedHttpServer::response(302, "Location:   \r\n", "");
        if (path == "/none") return ScriptedHttpServer::response(301, "", "");
        if (path == "/ftp") return ScriptedHttpServer::response(302, "Location: ftp://example.org/a.torrent\r\n", "");
        if (path == "/magnet") {
            return ScriptedHttpServer::response(302, "Location:  MAGNET:?xt=urn:btih:ABC&dn=x \r\n", "");
        }
        // Resolved against the directory "/relative/", the "../" climbs to the root and gives
        // "/file.torrent".
        if (path == "/relative/start") return ScriptedHttpServer::response(303, "Location: ../file.torrent\r\n", "");
        if (path == "/file.torrent") return ScriptedHttpServer::response(200, "", "d8:announce0:e");
        return ScriptedHttpServer::response(404, "", "missing");
    });
    base::HttpClient client;

    EXPECT_EQ(*fetch(client, server.url("/blank")).error, TorrentSourceError::httpStatus(302));
    EXPECT_EQ(*fetch(client, server.url("/none")).error, TorrentSourceError::httpStatus(301));
    EXPECT_EQ(*fetch(client, server.url("/ftp")).error, TorrentSourceError::unsupportedScheme());
    // The magnet is reported even with no redirects left, so this kind of target is recognised
    // before the budget is applied. The expected text has lost its outer spaces but keeps the
    // upper-case scheme.
    const Fetched magnet = fetch(client, server.url("/magnet"), 0);
    ASSERT_TRUE(magnet.error);
    EXPECT_EQ(magnet.error->redirectedMagnet(), "MAGNET:?xt=urn:btih:ABC&dn=x");
    EXPECT_TRUE(fetch(client, server.url("/relative/start")).body);
    EXPECT_EQ(*fetch(client, server.url("/elsewhere")).error, TorrentSourceError::httpStatus(404));
}

TEST(TorrentFileDownload, AcceptsEightMebibytesAndNotOneByteMore) {
    // The leading 'd' gets the body past the type check, so size alone decides between "/exact"
    // and "/over". The size must be at least 1 for the write to index 0.
    const auto body = [](std::size_t size) {
        std::string text(size, 'x');
        text[0] = 'd';
        return text;
    };
    ScriptedHttpServer server([&](const std::string& head) {
        const std::string path = ScriptedHttpServer::pathOf(head);
        if (path == "/exact") return ScriptedHttpServer::response(200, "", body(8388608));
        if (path == "/over") return ScriptedHttpServer::response(200, "", body(8388609));
        if (path == "/html") return ScriptedHttpServer::response(200, "", "<html>login</html>");
        return ScriptedHttpServer::response(200, "", "");
    });
    base::HttpClient client;

    const Fetched exact = fetch(client, server.url("/exact"));
    ASSERT_TRUE(exact.body);
    EXPECT_EQ(exact.body->size(), 8388608u);
    // The error carries the limit of 8388608, not the 8388609 bytes the server offered.
    EXPECT_EQ(*fetch(client, server.url("/over")).error, TorrentSourceError::tooLarge(8388608));
    EXPECT_EQ(*fetch(client, server.url("/html")).error, TorrentSourceError::notATorrent());
    EXPECT_EQ(*fetch(client, server.url("/empty")).error, TorrentSourceError::notATorrent());
}

TEST(TorrentFileDownload, RefusesOtherSchemesBeforeAnyRequestAndNamesNetworkFailures) {
    base::HttpClient client;
    EXPECT_EQ(*fetch(client, *base::Url::parse("ftp://127.0.0.1/a.torrent")).error,
              TorrentSourceError::unsupportedScheme());

    std::string closedPort;
    {
        // Leaving the block destroys the server, so the saved origin names a port where it no
        // longer listens. The handler is there because the constructor wants one.
        ScriptedHttpServer server([](const std::string&) { return std::string(); });
        closedPort = server.origin();
    }
    const Fetched refused = fetch(client, *base::Url::parse(closedPort + "/a.torrent"));
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(*refused.error, TorrentSourceError::network(base::HttpErrorCode::cannotConnectToHost));
    EXPECT_EQ(refused.error->plainLanguage(),
              "Couldn't connect to the indexer's download link. Check your connection and try another release.");
}

TEST(TorrentFileDownload, ValidatesTheBodyInTheDocumentedOrder) {
    // A single 'd' is enough, which shows that the validation does not parse the rest of the
    // bytes.
    EXPECT_NO_THROW(TorrentFileDownload::validateTorrentBytes(Bytes{'d'}));
    EXPECT_THROW(TorrentFileDownload::validateTorrentBytes(Bytes{}), TorrentSourceError);
    // Breaks two rules at once, being one byte too long and not starting with 'd'. The size must
    // be judged first, or the error would be notATorrent.
    Bytes tooLarge(8388609, '<');
    try {
        TorrentFileDownload::validateTorrentBytes(tooLarge);
        FAIL();
    } catch (const TorrentSourceError& error) {
        EXPECT_EQ(error, TorrentSourceError::tooLarge(8388608));
    }
}

}  // namespace
}  // namespace pellora::engine
