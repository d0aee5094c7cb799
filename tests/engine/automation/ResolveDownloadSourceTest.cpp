// The automation's download source over the real HTTP client against a scripted loopback server:
// only a bencoded dictionary with "info", within 8 MiB and reached over http or https, is taken.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/http/HttpClient.hpp"
#include "engine/automation/ReleaseAutomation.hpp"
#include "engine/downloads/DownloadManagerError.hpp"
#include "engine/play/TorrentSourceError.hpp"
#include "support/RunToEnd.hpp"
#include "support/ScriptedHttpServer.hpp"

namespace pellora::engine {
namespace {

using asio::ip::tcp;
using pellora::test::awaitClose;
using pellora::test::ScriptedHttpServer;
using pellora::test::writeText;

// A single-file torrent of one byte, with a one-piece hash list.
const std::string kTorrent =
    "d8:announce22:http://127.0.0.1:1/ann4:infod6:lengthi1e4:name5:a.mkv12:piece lengthi16384e"
    "6:pieces20:" +
    std::string(20, 'p') + "ee";

// Takes the target out of a request line such as "GET /moved HTTP/1.1": the first space is at 3,
// so the target starts at 4 and runs 6 characters to the second space. Without a second space, the
// rest of the head would come back.
std::string pathOf(const std::string& head) {
    const auto start = head.find(' ') + 1;
    return head.substr(start, head.find(' ', start) - start);
}

// Left at its defaults this is a 200 with an empty body. Each line in `headers` must bring its own
// CRLF, because script() puts the text straight before the blank line that ends the head.
struct Reply {
    std::string status = "200 OK";
    std::string headers;
    std::string body;
};

// The path alone picks the answer, so a followed redirect to /good.torrent arrives here as a
// second request. A path not listed, such as /missing, gets the 404.
Reply replyTo(const std::string& path) {
    if (path == "/good.torrent") return {.body = kTorrent};
    if (path == "/moved") return {.status = "302 Found", .headers = "Location: /good.torrent\r\n"};
    if (path == "/empty") return {};
    // Contains the bytes "4:info", but as an element of a list, so a search for the key's text
    // alone would wrongly accept it.
    if (path == "/list") return {.body = "l4:infoe"};
    if (path == "/no-info") return {.body = "d8:announce3:urle"};
    if (path == "/cut") return {.body = kTorrent.substr(0, kTorrent.size() / 2)};
    if (path == "/html") return {.body = "<html>Log in</html>"};
    if (path == "/huge") {
        // A valid start, past the cap: refused while it arrives.
        std::string body = kTorrent;
        // 8388609 is 8 × 1048576 + 1, one byte over 8 MiB. resize() keeps the torrent at the front
        // and fills the rest with x.
        body.resize(8388609, 'x');
        return {.body = std::move(body)};
    }
    if (path == "/ftp") return {.status = "302 Found", .headers = "Location: ftp://127.0.0.1/a.torrent\r\n"};
    if (path == "/file") return {.status = "301 Moved Permanently", .headers = "Location: file:///etc/passwd\r\n"};
    return {.status = "404 Not Found", .body = "missing"};
}

asio::awaitable<void> script(tcp::socket& socket, const std::string& head) {
    const Reply reply = replyTo(pathOf(head));
    const std::string text = "HTTP/1.1 " + reply.status +
                             "\r\nConnection: close\r\nContent-Length: " + std::to_string(reply.body.size()) + "\r\n" +
                             reply.headers + "\r\n" + reply.body;
    co_await writeText(socket, text);
    // Closes only the sending direction: the client sees the end of the reply, while the socket
    // stays open until awaitClose() returns.
    socket.shutdown(tcp::socket::shutdown_send);
    co_await awaitClose(socket);
}

// Leaves magnetURL unset, which forces the resolver to fetch the download URL over HTTP.
core::IndexerRelease releaseAt(const base::Url& url) {
    core::IndexerRelease release;
    release.title = "Pellora.S01E01.1080p";
    release.downloadURL = url;
    return release;
}

TEST(ResolveDownloadSource, TakesOnlyATorrentFileWithAnInfoDictionary) {
    ScriptedHttpServer server(script);
    base::HttpClient client;

    for (const char* path : {"/good.torrent", "/moved"}) {
        const DownloadSource source =
            pellora::test::runToEnd(ReleaseAutomation::resolveDownloadSource(client, releaseAt(server.url(path))));
        // Compares whole payloads, so the bytes must arrive unchanged, both directly and after the
        // redirect.
        EXPECT_EQ(source, DownloadSource::torrentFile(std::vector<std::uint8_t>(kTorrent.begin(), kTorrent.end())))
            << path;
    }

    for (const char* path : {"/missing", "/empty", "/list", "/no-info", "/cut", "/html", "/huge"}) {
        try {
            (void)pellora::test::runToEnd(
                ReleaseAutomation::resolveDownloadSource(client, releaseAt(server.url(path))));
            ADD_FAILURE() << path << " was taken";
        } catch (const DownloadManagerError& error) {
            // A bad status, an empty body, a wrong structure and an oversized body all end in this
            // one error. An exception of another type is not caught here and fails the test.
            EXPECT_EQ(error, DownloadManagerError::unsupportedPayload()) << path;
        }
    }
}

TEST(ResolveDownloadSource, ARedirectAwayFromTheWebIsNotFollowed) {
    ScriptedHttpServer server(script);
    base::HttpClient client;
    for (const char* path : {"/ftp", "/file"}) {
        try {
            (void)pellora::test::runToEnd(
                ReleaseAutomation::resolveDownloadSource(client, releaseAt(server.url(path))));
            ADD_FAILURE() << path << " was followed";
        } catch (const TorrentSourceError& error) {
            // A refused redirect target has its own error type, distinct from the one for a
            // payload that was fetched and rejected.
            EXPECT_EQ(error, TorrentSourceError::unsupportedScheme()) << path;
        }
    }
    // Only the two redirecting requests reached a server.
    EXPECT_EQ(server.requests(), 2);
}

TEST(ResolveDownloadSource, PrefersTheMagnetAndNeedsALink) {
    ScriptedHttpServer server(script);
    base::HttpClient client;
    // Both links are usable here, so the result shows which one wins, and the request count of 0
    // shows that the HTTP link was not tried.
    core::IndexerRelease both = releaseAt(server.url("/good.torrent"));
    both.magnetURL = base::Url::parse("magnet:?xt=urn:btih:" + std::string(40, 'a'));
    EXPECT_EQ(pellora::test::runToEnd(ReleaseAutomation::resolveDownloadSource(client, both)),
              DownloadSource::magnet("magnet:?xt=urn:btih:" + std::string(40, 'a')));
    EXPECT_EQ(server.requests(), 0);

    core::IndexerRelease neither;
    neither.title = "Pellora.S01E01.1080p";
    try {
        (void)pellora::test::runToEnd(ReleaseAutomation::resolveDownloadSource(client, neither));
        ADD_FAILURE() << "a release without links was resolved";
    } catch (const DownloadManagerError& error) {
        EXPECT_EQ(error, DownloadManagerError::noDownloadLink());
    }
}

}  // namespace
}  // namespace pellora::engine
