/*
 * Checks a small HTTP server in two ways: its request parser and response writer are called
 * directly on strings, and running servers are driven over real connections by raw clients and by
 * curl. The fixture starts one server for each of its tests, and its handler records requests
 * under a mutex, so a test can compare both the bytes the client got back and what the handler
 * saw. The limit tests build their own servers because they set a connection cap and, in one case,
 * a time-out. A port is known only once start() has been awaited.
 */
#include "engine/demo/LoopbackHTTPServer.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/DemoTestSupport.hpp"

namespace pellora::engine {
namespace {

using Request = LoopbackHTTPServer::Request;
using Response = LoopbackHTTPServer::Response;

struct HeadCase {
    std::string head;
    std::optional<Request> expected;
};

TEST(LoopbackHTTPServerParse, ReadsTheRequestLineLeniently) {
    // Runs of spaces act as one separator but a tab does not separate, and an odd version or extra
    // words pass. In the query a plus stays a plus, a repeated key keeps its last value, and a key
    // without an equals sign gets an empty one. A broken escape leaves the whole target, question
    // mark included, as the path. A byte that is not valid UTF-8 becomes U+FFFD, which takes three
    // bytes.
    const std::vector<HeadCase> cases = {
        {"GET /api?t=caps HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*", Request{"GET", "/api", {{"t", "caps"}}}},
        {"GET /api", Request{"GET", "/api", {}}},
        {"GET  /api  HTTP/1.1", Request{"GET", "/api", {}}},
        {"get /x HTTP/9.9 extra", Request{"get", "/x", {}}},
        {"\r\n\r\nGET /api?t=caps HTTP/1.1", Request{"GET", "/api", {{"t", "caps"}}}},
        {"GET /x?a=1&a=2&b", Request{"GET", "/x", {{"a", "2"}, {"b", ""}}}},
        {"GET /x?q=x+y", Request{"GET", "/x", {{"q", "x+y"}}}},
        {"GET /x?q=x%20y&n%61me=v", Request{"GET", "/x", {{"q", "x y"}, {"name", "v"}}}},
        {"GET /demo%20dir/api", Request{"GET", "/demo dir/api", {}}},
        {"GET /bad%zz?t=caps", Request{"GET", "/bad%zz?t=caps", {}}},
        {"G\xff /x", Request{"G\xEF\xBF\xBD", "/x", {}}},
        {"GET", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"GET\t/x", std::nullopt},
        // Only an origin-form path names what is asked for.
        {"GET //evil.example/api HTTP/1.1", std::nullopt},
        {"GET // HTTP/1.1", std::nullopt},
        {"GET x: HTTP/1.1", std::nullopt},
        {"GET * HTTP/1.1", std::nullopt},
        {"GET http://127.0.0.1/api HTTP/1.1", std::nullopt},
        {"GET api HTTP/1.1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(LoopbackHTTPServer::parseHead(c.head), c.expected) << c.head;
}

TEST(LoopbackHTTPServerParse, WritesTheResponseHeadExactly) {
    EXPECT_EQ(LoopbackHTTPServer::serialize({.status = 200, .contentType = "text/plain", .body = "", .headers = {}}),
              "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    // Content-Length counts bytes, not characters: in UTF-8 the n takes one byte and the ö two, so
    // 3. Extra headers go between Content-Type and Content-Length.
    EXPECT_EQ(LoopbackHTTPServer::serialize(
                  {.status = 404, .contentType = "text/xml", .body = "nö", .headers = {{"X-Demo", "1"}}}),
              "HTTP/1.1 404 Error\r\nContent-Type: text/xml\r\nX-Demo: 1\r\nContent-Length: 3\r\n"
              "Connection: close\r\n\r\nnö");
}

// A server whose handler records what it is given and answers with the request's path.
class LoopbackHTTPServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A coroutine lambda keeps its captures in the lambda object, not in the coroutine frame,
        // so the handler has to stay alive while a call is in progress.
        m_server = LoopbackHTTPServer::create(m_pool.executor(), [this](Request request) -> asio::awaitable<Response> {
            {
                // The inner block releases the lock before the response is built.
                const std::lock_guard lock(m_mutex);
                // Copied rather than moved, because the path is read again below for the body.
                m_requests.push_back(request);
            }
            co_return Response{
                .status = 200, .contentType = "text/plain", .body = "path " + request.path, .headers = {}};
        });
        m_port = m_pool.await(m_server->start());
    }

    // Returns a copy made under the lock, so a test can inspect it even if the handler appends
    // meanwhile.
    std::vector<Request> requests() {
        const std::lock_guard lock(m_mutex);
        return m_requests;
    }

    // Declared first and so destroyed last, after the fixture has dropped its reference to the
    // server that uses this executor.
    test::Pool m_pool;
    std::shared_ptr<LoopbackHTTPServer> m_server;
    std::uint16_t m_port = 0;
    std::mutex m_mutex;
    std::vector<Request> m_requests;
};

TEST_F(LoopbackHTTPServerTest, AnswersOneRequestAndClosesIgnoringWhatFollowsTheHead) {
    const std::string answer =
        test::exchange(m_port, "GET /api?t=caps HTTP/1.1\r\nHost: x\r\n\r\nBODY BYTES GET /second HTTP/1.1\r\n\r\n");
    EXPECT_EQ(answer,
              "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 9\r\nConnection: close\r\n\r\n"
              "path /api");
    // The bytes after the blank line look like a second request, so a count of one shows they were
    // not served. ASSERT also guards the index below.
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(requests()[0], (Request{"GET", "/api", {{"t", "caps"}}}));
}

TEST_F(LoopbackHTTPServerTest, AnswersARequestLineOfOneTokenWith400WithoutTheHandler) {
    EXPECT_EQ(test::exchange(m_port, "GET\r\n\r\n"),
              "HTTP/1.1 400 Error\r\nContent-Type: text/plain\r\nContent-Length: 11\r\nConnection: close\r\n\r\n"
              "bad request");
    EXPECT_TRUE(requests().empty());
}

TEST_F(LoopbackHTTPServerTest, AssemblesAHeadSentOneByteAtATime) {
    const std::string request = "GET /one/byte?at=a%20time HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    test::RawClient client(m_port);
    // Each byte is its own send, so the blank line that ends the head can arrive split over
    // several reads and must still be found.
    for (const char c : request) client.send(std::string(1, c));
    EXPECT_EQ(client.readToEnd(),
              "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 14\r\nConnection: close\r\n\r\n"
              "path /one/byte");
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(requests()[0].query.at("at"), "a time");
}

TEST_F(LoopbackHTTPServerTest, DropsAnOversizeHeadWithoutAnswering) {
    test::RawClient client(m_port);
    // That is 70005 bytes without a blank line, so the head is never complete.
    client.send("GET /" + std::string(70000, 'a'));
    EXPECT_EQ(client.readToEnd(), "");
    EXPECT_TRUE(requests().empty());
}

TEST_F(LoopbackHTTPServerTest, DropsAConnectionThatEndsBeforeTheBlankLine) {
    test::RawClient client(m_port);
    client.send("GET /api HTTP/1.1\r\n");
    // Closes only the sending direction: the server sees the input end after a single line break,
    // while the client can still read up to the close.
    client.shutdownSend();
    EXPECT_EQ(client.readToEnd(), "");
    EXPECT_TRUE(requests().empty());
}

TEST(LoopbackHTTPServerLimits, CutsOffSilentClients) {
    test::Pool pool;
    // Room for two connections, and 150 ms for each to complete its head.
    auto server = LoopbackHTTPServer::create(
        pool.executor(),
        [](Request request) -> asio::awaitable<Response> {
            co_return Response{.status = 200, .contentType = "text/plain", .body = request.path, .headers = {}};
        },
        2, std::chrono::milliseconds(150));
    const std::uint16_t port = pool.await(server->start());
    {
        // The head time-out closes both, and their slots go back.
        test::RawClient silent(port);
        test::RawClient trickling(port);
        // Sending part of a head does not save a client from the time-out.
        trickling.send("GET /ap");
        EXPECT_EQ(silent.readToEnd(), "");
        EXPECT_EQ(trickling.readToEnd(), "");
    }
    EXPECT_TRUE(test::exchange(port, "GET /api HTTP/1.1\r\n\r\n").ends_with("\r\n\r\n/api"));
    pool.await(server->stop());
}

// Clients that connect and say nothing cannot lock out the others: at the cap, a new connection
// takes the slot of the oldest one still reading its head.
TEST(LoopbackHTTPServerLimits, AtTheCapANewConnectionTakesTheSlotOfTheOldestSilentOne) {
    test::Pool pool;
    // Only the cap of two is set; the head time-out keeps its default.
    auto server = LoopbackHTTPServer::create(
        pool.executor(),
        [](Request request) -> asio::awaitable<Response> {
            co_return Response{.status = 200, .contentType = "text/plain", .body = request.path, .headers = {}};
        },
        2);
    const std::uint16_t port = pool.await(server->start());
    // The order of connecting matters: this client has to be the oldest when the third connection
    // arrives.
    test::RawClient silent(port);
    test::RawClient trickling(port);
    // The head stays unfinished, so this client could lose its slot too; only its age decides
    // against that.
    trickling.send("GET /ap");
    EXPECT_TRUE(test::exchange(port, "GET /player HTTP/1.1\r\n\r\n").ends_with("\r\n\r\n/player"));
    EXPECT_EQ(silent.readToEnd(), "");
    // The younger one kept its slot and is answered once its head is complete.
    trickling.send("i HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(trickling.readToEnd().ends_with("\r\n\r\n/api"));
    pool.await(server->stop());
}

TEST_F(LoopbackHTTPServerTest, RefusesNewConnectionsAfterStopAndStopsOnlyOnce) {
    EXPECT_EQ(m_pool.await(m_server->start()), m_port);  // already listening: same port
    m_pool.await(m_server->stop());
    // A repeated stop has to complete as well, not hang or fail.
    m_pool.await(m_server->stop());
    EXPECT_FALSE(test::connects(m_port));

    auto idle = LoopbackHTTPServer::create(m_pool.executor(),
                                           [](Request) -> asio::awaitable<Response> { co_return Response{}; });
    m_pool.await(idle->stop());  // never started
}

TEST_F(LoopbackHTTPServerTest, ServesCurlAsAClient) {
    // The single quotes keep the shell from treating the ampersand as a command separator, and the
    // time limit turns a stuck server into a failed test. With -s, curl prints just the body when
    // all goes well.
    const auto result = test::runCommand("curl -s --max-time 20 'http://127.0.0.1:" + std::to_string(m_port) +
                                         "/demo/api?t=caps&q=a%2Bb'");
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "path /demo/api");
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(requests()[0].query.at("q"), "a+b");
}

}  // namespace
}  // namespace pellora::engine
