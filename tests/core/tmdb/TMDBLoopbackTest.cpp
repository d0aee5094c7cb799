// The client over its real transport against a fake TMDB server on loopback.
#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/metadata/URLSessionMetadataTransport.hpp"
#include "core/tmdb/TMDBClient.hpp"
#include "support/ScriptedHttpServer.hpp"
#include "support/TMDBTestSupport.hpp"
#include "support/TempDir.hpp"

namespace pellora::core {
namespace {

using asio::ip::tcp;
using pellora::test::awaitClose;
using pellora::test::ScriptedHttpServer;
using pellora::test::writeText;

// Request heads in order of arrival. The lock lets a server handler append while the test body
// reads.
struct Heads {
    std::mutex mutex;
    std::vector<std::string> all;
    void add(const std::string& head) {
        std::lock_guard lock(mutex);
        all.push_back(head);
    }
    // Returns a copy, so nothing refers into the vector once the lock is released. A request that
    // never came reads as an empty string, in which any search finds nothing; check the size or
    // the request line before asserting that a header is absent.
    std::string at(std::size_t i) {
        std::lock_guard lock(mutex);
        return i < all.size() ? all[i] : std::string();
    }
    std::size_t size() {
        std::lock_guard lock(mutex);
        return all.size();
    }
};

std::string requestLine(const std::string& head) { return head.substr(0, head.find("\r\n")); }

// Sends one complete response and ends the connection. Each line in extraHeaders must bring its
// own CRLF, because the blank line that ends the head follows directly. The strings are taken by
// value so that they live in the coroutine frame across suspensions, while the socket is only
// referenced and must outlive the call.
asio::awaitable<void> answer(tcp::socket& socket, std::string status, std::string extraHeaders, std::string body) {
    const std::string text = "HTTP/1.1 " + status +
                             "\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
                             extraHeaders + "\r\n" + body;
    co_await writeText(socket, text);
    // Ending only the sending side tells the client that the response is complete, while the
    // socket stays open until awaitClose returns.
    socket.shutdown(tcp::socket::shutdown_send);
    co_await awaitClose(socket);
}

// Joins a client with the real transport to a clock the test controls. Members are destroyed in
// reverse order, so the client goes before the context whose executor it was given; keep context
// declared first.
struct LoopbackRig {
    LoopbackRig(const base::Url& base, TMDBCredential credential,
                std::optional<std::filesystem::path> cacheDirectory = std::nullopt)
        : time(std::make_shared<test::TestTime>()) {
        TMDBClientConfiguration configuration;
        configuration.cacheDirectory = std::move(cacheDirectory);
        configuration.credential = std::move(credential);
        configuration.transport = std::make_shared<URLSessionMetadataTransport>();
        configuration.baseURL = base;
        configuration.clock = std::make_shared<test::RecordingSleepClock>(time);
        // The time is read again on each call, so moving rig.time->now ages stored answers without
        // any real waiting.
        configuration.now = [t = time] { return t->now; };
        client = TMDBClient::create(context.get_executor(), std::move(configuration));
    }
    template <class T>
    T run(asio::awaitable<T> work) {
        // The scripted server is not given this context, so the run has to wait for work that
        // finishes elsewhere.
        return pellora::test::runToEnd(context, std::move(work), pellora::test::Waiting::forOtherThreads);
    }

    asio::io_context context;
    std::shared_ptr<test::TestTime> time;
    std::shared_ptr<TMDBClient> client;
};

TEST(TMDBLoopback, RequestLinesCarryEveryValueAsWritten) {
    Heads heads;
    ScriptedHttpServer server([&](tcp::socket& socket, const std::string& head) -> asio::awaitable<void> {
        heads.add(head);
        if (head.starts_with("GET /3/movie/")) {
            co_await answer(socket, "200 OK", "Content-Type: application/json\r\n", test::fixture("movie.json"));
        } else {
            co_await answer(socket, "200 OK", "", R"({"page":1,"results":[{"id":1,"title":"A+B"}]})");
        }
    });
    // One base URL ends in a slash and the other does not, yet both yield a single slash before
    // the path.
    LoopbackRig token(server.url("/3"), TMDBCredential::readAccessToken("tok-123"));
    const MovieDetails movie = token.run(token.client->movieDetails(9001));
    EXPECT_EQ(movie.id, 9001);
    EXPECT_EQ(requestLine(heads.at(0)),
              "GET /3/movie/9001?append_to_response=external_ids,release_dates,credits,videos,watch/providers,"
              "recommendations&include_video_language=en,null&language=en-US HTTP/1.1");
    EXPECT_NE(heads.at(0).find("Authorization: Bearer tok-123\r\n"), std::string::npos) << heads.at(0);
    EXPECT_NE(heads.at(0).find("Accept: application/json\r\n"), std::string::npos) << heads.at(0);

    LoopbackRig key(server.url("/3/"), TMDBCredential::apiKey("k+y"));
    // A plus sign has to travel as %2B, since many servers read a bare plus in a query as a space.
    // The same holds for the key, where k+y becomes k%2By.
    const auto page = key.run(key.client->searchMovies("a+b c&d=é", std::nullopt, 1));
    EXPECT_EQ(page.results.at(0).title, "A+B");
    EXPECT_EQ(requestLine(heads.at(1)),
              "GET /3/search/movie?query=a%2Bb%20c%26d%3D%C3%A9&page=1&language=en-US&api_key=k%2By HTTP/1.1");
    // A key travels in the query only; a read access token travels in the header only.
    EXPECT_EQ(heads.at(1).find("Authorization"), std::string::npos);
}

// An origin is scheme, host and port, so a second server on the same host is already another one.
// The chain is configuration, then moved on the same server, then elsewhere on the other. The
// other server is declared first because the handler of the first one refers to it.
TEST(TMDBLoopback, AuthorizationNeverFollowsARedirectToAnotherOrigin) {
    Heads otherHeads;
    ScriptedHttpServer other([&](tcp::socket& socket, const std::string& head) -> asio::awaitable<void> {
        otherHeads.add(head);
        co_await answer(socket, "200 OK", "", R"({"images":{}})");
    });
    Heads heads;
    ScriptedHttpServer server([&](tcp::socket& socket, const std::string& head) -> asio::awaitable<void> {
        heads.add(head);
        // The space after the path makes the match exact, so a request with a query would fall
        // through to the 404.
        if (head.starts_with("GET /3/configuration ")) {
            co_await answer(socket, "301 Moved", "Location: /3/moved\r\n", "");
        } else if (head.starts_with("GET /3/moved ")) {
            const std::string location = "Location: " + other.url("/elsewhere").toString() + "\r\n";
            co_await answer(socket, "307 Temporary Redirect", location, "");
        } else {
            co_await answer(socket, "404 Not Found", "", "{}");
        }
    });
    LoopbackRig rig(server.url("/3"), TMDBCredential::readAccessToken("secret-token"));
    const ImageConfiguration images = rig.run(rig.client->configuration());
    // The empty images object maps to the defaults, so the redirected answer was accepted as a
    // normal one.
    EXPECT_EQ(images, ImageConfiguration::defaultConfiguration());
    ASSERT_EQ(heads.size(), 2U);
    // A redirect within the same origin keeps the header; only the hop to the other server drops
    // it.
    EXPECT_NE(heads.at(1).find("Authorization: Bearer secret-token"), std::string::npos) << heads.at(1);
    ASSERT_EQ(otherHeads.size(), 1U);
    EXPECT_EQ(requestLine(otherHeads.at(0)), "GET /elsewhere HTTP/1.1");
    EXPECT_EQ(otherHeads.at(0).find("secret-token"), std::string::npos) << otherHeads.at(0);
}

TEST(TMDBLoopback, RevalidationSendsTheTagAndA304KeepsTheBody) {
    Heads heads;
    ScriptedHttpServer server([&](tcp::socket& socket, const std::string& head) -> asio::awaitable<void> {
        heads.add(head);
        // The 304 is given only to a request that carries the tag, so the first request gets the
        // full body.
        if (head.find("If-None-Match: \"g1\"\r\n") != std::string::npos) {
            co_await answer(socket, "304 Not Modified", "ETag: \"g1\"\r\n", "");
        } else {
            co_await answer(socket, "200 OK", "ETag: \"g1\"\r\nCache-Control: max-age=10\r\n",
                            R"({"genres":[{"id":1,"name":"Kept"}]})");
        }
    });
    LoopbackRig rig(server.url("/3"), TMDBCredential::readAccessToken("t"));
    EXPECT_EQ(rig.run(rig.client->movieGenres()).at(0).name, "Kept");
    // One second past the max-age of 10, so the stored answer is stale and has to be confirmed.
    // The 304 has no body, which means the second "Kept" can only come from the store.
    rig.time->now += std::chrono::seconds(11);
    EXPECT_EQ(rig.run(rig.client->movieGenres()).at(0).name, "Kept");
    ASSERT_EQ(heads.size(), 2U);
    EXPECT_NE(heads.at(1).find("If-None-Match: \"g1\"\r\n"), std::string::npos) << heads.at(1);
}

// A captive portal answers 200 with its sign-in page; once the network is back, Retry must reach it.
TEST(TMDBLoopback, AnAnswerThatDoesNotDecodeIsNeverKept) {
    // Atomic because the handler reads it while the test body changes it.
    std::atomic<bool> healthy{false};
    Heads heads;
    ScriptedHttpServer server([&](tcp::socket& socket, const std::string& head) -> asio::awaitable<void> {
        heads.add(head);
        if (!healthy.load()) {
            // With an hour of max-age, a stored copy of this page would answer the second call
            // without a request. The count of two further down rules that out.
            co_await answer(socket, "200 OK", "Content-Type: text/html\r\nCache-Control: max-age=3600\r\n",
                            "<!DOCTYPE html><html><body>Sign in to the hotel Wi-Fi</body></html>");
        } else {
            co_await answer(socket, "200 OK", "Content-Type: application/json\r\n",
                            R"({"page":1,"results":[{"id":7,"title":"Healthy"}]})");
        }
    });
    // Declared outside the block so that the folder outlives the first client and is still there
    // for the second.
    test::TempDir folder;
    {
        LoopbackRig rig(server.url("/3"), TMDBCredential::readAccessToken("t"), folder.path());
        EXPECT_EQ(test::metadataErrorOf(rig.context, rig.client->trendingMovies(TrendingWindow::day, 1)).kind(),
                  MetadataError::Kind::decoding);
        EXPECT_EQ(test::metadataErrorOf(rig.context, rig.client->trendingMovies(TrendingWindow::day, 1)).kind(),
                  MetadataError::Kind::decoding);
        EXPECT_EQ(heads.size(), 2U) << "each retry asks the server again";
        healthy = true;
        EXPECT_EQ(rig.run(rig.client->trendingMovies(TrendingWindow::day, 1)).results.at(0).title, "Healthy");
        EXPECT_EQ(heads.size(), 3U);
    }
    // What decoded was kept, on disk too: a new client over the same folder answers without a request.
    LoopbackRig restarted(server.url("/3"), TMDBCredential::readAccessToken("t"), folder.path());
    EXPECT_EQ(restarted.run(restarted.client->trendingMovies(TrendingWindow::day, 1)).results.at(0).title, "Healthy");
    EXPECT_EQ(heads.size(), 3U);
}

// An entry left by an older version, fresh but unreadable, is dropped at its first use.
TEST(TMDBLoopback, AStoredEntryThatDoesNotDecodeIsDropped) {
    Heads heads;
    ScriptedHttpServer server([&](tcp::socket& socket, const std::string& head) -> asio::awaitable<void> {
        heads.add(head);
        co_await answer(socket, "200 OK", "", R"({"genres":[{"id":1,"name":"Fresh"}]})");
    });
    LoopbackRig rig(server.url("/3"), TMDBCredential::readAccessToken("t"));
    // The key is the path below the base URL with its query. It must equal the one the client
    // builds, or the lookup would miss and a request would go out at once.
    const CachedResponse page{.key = "genre/movie/list?language=en-US",
                              .body = "<html>portal</html>",
                              .etag = "\"p\"",
                              .storedAt = rig.time->now,
                              .expiresAt = rig.time->now + std::chrono::hours(1)};
    pellora::test::runToEnd(rig.context, rig.client->cache()->store(page), pellora::test::Waiting::forOtherThreads);
    // The first call reads the stored page, fails to decode it and sends nothing. Only the next
    // call reaches the server.
    EXPECT_EQ(test::metadataErrorOf(rig.context, rig.client->movieGenres()).kind(), MetadataError::Kind::decoding);
    EXPECT_EQ(heads.size(), 0U);
    EXPECT_EQ(rig.run(rig.client->movieGenres()).at(0).name, "Fresh");
    ASSERT_EQ(heads.size(), 1U);
    // The tag went with the entry. Had it been sent, a 304 could have confirmed the unreadable
    // body.
    EXPECT_EQ(heads.at(0).find("If-None-Match"), std::string::npos) << heads.at(0);
}

TEST(TMDBLoopback, ARefusedConnectionIsOfflineOrTheStoredAnswer) {
    // The server lives just long enough to obtain a port. Once the block ends nothing listens
    // there, and connecting is refused.
    base::Url closed;
    {
        ScriptedHttpServer gone([](tcp::socket&, const std::string&) -> asio::awaitable<void> { co_return; });
        closed = gone.url("/3");
    }
    LoopbackRig rig(closed, TMDBCredential::apiKey("k"));
    EXPECT_EQ(test::metadataErrorOf(rig.context, rig.client->popularSeries(1)), MetadataError::offline());
    // The entry expires at the moment it was stored, yet it is served because the request fails.
    // Its key has language before page, while requests send page first, and it leaves out the API
    // key.
    const CachedResponse old{.key = "tv/popular?language=en-US&page=1",
                             .body = R"({"results":[{"id":1,"name":"Old"}]})",
                             .etag = std::nullopt,
                             .storedAt = base::kReferenceDate,
                             .expiresAt = base::kReferenceDate};
    pellora::test::runToEnd(rig.context, rig.client->cache()->store(old), pellora::test::Waiting::forOtherThreads);
    EXPECT_EQ(rig.run(rig.client->popularSeries(1)).results.at(0).name, "Old");
}

}  // namespace
}  // namespace pellora::core
