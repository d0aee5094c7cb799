/*
 * Exercises the transport over real sockets against a scripted local server. A test supplies a
 * handler coroutine that picks an answer from the request head, sends a request through
 * sendBlocking, and then inspects the response or the stored exception. The handler runs while the
 * test thread is busy inside sendBlocking, so what it records in Heads is shared between threads.
 * The failure tests tell apart three results: an IndexerError, a base::HttpError and a
 * cancellation. The last test needs no server and checks the request and response values
 * themselves.
 */
#include "core/search/URLSessionIndexerTransport.hpp"

#include <exception>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include "base/async/Cancellation.hpp"
#include "base/http/HttpError.hpp"
#include "core/indexers/IndexerError.hpp"
#include "support/ScriptedHttpServer.hpp"

namespace pellora::core {
namespace {

using asio::ip::tcp;
using pellora::test::awaitClose;
using pellora::test::ScriptedHttpServer;
using pellora::test::writeText;

// After sendBlocking one of the two is set: the response on success, the exception otherwise.
// Storing the exception instead of throwing it lets a test assert that there was a failure before
// it looks at the type.
struct Outcome {
    std::optional<IndexerHTTPResponse> response;
    std::exception_ptr failure;
};

// Runs one send to its end on a private io_context, using the calling thread. The completion
// handler refers to locals of this function, which is sound because run() returns before they go
// out of scope.
Outcome sendBlocking(IndexerTransport& transport, IndexerHTTPRequest request) {
    asio::io_context context;
    Outcome outcome;
    // Holds run() open until the completion handler lets go, whatever the send is waiting for in
    // between.
    auto guard = asio::make_work_guard(context);
    asio::co_spawn(context, transport.send(std::move(request)),
                   [&](std::exception_ptr failure, IndexerHTTPResponse response) {
                       if (failure) {
                           outcome.failure = failure;
                       } else {
                           outcome.response = std::move(response);
                       }
                       // Without this reset the guard would keep run() from ever returning. It is
                       // needed on the failure path as well, so it stands after the branch.
                       guard.reset();
                   });
    context.run();
    return outcome;
}

// The method is left at its default, which the servers below see as GET. The timeout bounds a test
// whose server does not answer.
IndexerHTTPRequest get(const base::Url& url) {
    IndexerHTTPRequest request;
    request.url = url;
    request.timeout = 10;
    return request;
}

// Keeps the head of every request the server saw, in order.
struct Heads {
    // Guards the list because add is called by the server's handler and at by the test body, on
    // different threads.
    std::mutex mutex;
    std::vector<std::string> all;
    void add(const std::string& head) {
        std::lock_guard lock(mutex);
        all.push_back(head);
    }
    // Returns a copy, so the text stays valid after the lock is released. An index past the end
    // gives an empty string: a check that looks for some text then fails with a readable message,
    // but a check that text is absent passes, so tests also verify that the request arrived.
    std::string at(std::size_t i) {
        std::lock_guard lock(mutex);
        return i < all.size() ? all[i] : std::string();
    }
};

// Answers and closes: every exchange uses its own connection.
asio::awaitable<void> answer(tcp::socket& socket, std::string text) {
    // Puts the header directly after the status line. For "HTTP/1.1 200 OK" the line break is
    // found at 15 and the insertion happens at 17. The text must contain a line break, or the
    // position would be meaningless. It is a by-value parameter, so the coroutine owns it while it
    // is suspended.
    text.insert(text.find("\r\n") + 2, "Connection: close\r\n");
    co_await writeText(socket, text);
    // Ends the sending half alone, so the client sees the end of the response while the socket
    // stays open for awaitClose.
    socket.shutdown(tcp::socket::shutdown_send);
    co_await awaitClose(socket);
}

TEST(URLSessionIndexerTransport, SendsTheSessionHeadersUnlessTheRequestSetsItsOwn) {
    // Declared before the server whose handler refers to it. Locals are destroyed in reverse
    // order, so the server goes first and cannot write into a dead object. The other tests keep
    // the same order.
    Heads heads;
    ScriptedHttpServer server([&](tcp::socket& socket, const std::string& head) -> asio::awaitable<void> {
        heads.add(head);
        co_await answer(socket, "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 2\r\n\r\nok");
    });
    URLSessionIndexerTransport transport("Pellora");
    const Outcome plain = sendBlocking(transport, get(server.url("/api")));
    ASSERT_TRUE(plain.response);
    EXPECT_EQ(plain.response->statusCode, 200);
    EXPECT_EQ(plain.response->body, "ok");
    EXPECT_EQ(plain.response->header("CONTENT-type"), "text/xml");
    EXPECT_NE(heads.at(0).find("User-Agent: Pellora\r\n"), std::string::npos) << heads.at(0);
    EXPECT_NE(heads.at(0).find("Accept: application/xml, text/xml, */*\r\n"), std::string::npos) << heads.at(0);

    IndexerHTTPRequest custom = get(server.url("/api"));
    // The name is in lower case on purpose: it must replace the session's "Accept" although the
    // spelling differs, and it is sent as written.
    custom.headers["accept"] = "application/json";
    ASSERT_TRUE(sendBlocking(transport, custom).response);
    EXPECT_NE(heads.at(1).find("accept: application/json\r\n"), std::string::npos) << heads.at(1);
    // Shows that the session's value was replaced and not sent as a second header.
    EXPECT_EQ(heads.at(1).find("text/xml"), std::string::npos) << heads.at(1);
}

// An error status is a completed exchange, so it arrives as a response and not as an exception.
// That leaves the status, the Retry-After header and the body for the caller to read.
TEST(URLSessionIndexerTransport, ReturnsErrorStatusesAsResponses) {
    ScriptedHttpServer server([&](tcp::socket& socket, const std::string&) -> asio::awaitable<void> {
        co_await answer(socket, "HTTP/1.1 429 Too Many Requests\r\nRetry-After: 5\r\nContent-Length: 4\r\n\r\nslow");
    });
    URLSessionIndexerTransport transport("Pellora");
    const Outcome outcome = sendBlocking(transport, get(server.url("/api")));
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->statusCode, 429);
    EXPECT_EQ(outcome.response->header("retry-after"), "5");
    EXPECT_EQ(outcome.response->body, "slow");
}

// The request makes two hops: /start answers with a relative location on the same server, and
// /moved?x=1 answers with an absolute address on the other one. Both servers have the same host
// and differ in port, which is enough to count as a change of origin.
TEST(URLSessionIndexerTransport, FollowsRedirectsAndDropsCredentialsWhenTheOriginChanges) {
    Heads otherHeads;
    ScriptedHttpServer other([&](tcp::socket& socket, const std::string& head) -> asio::awaitable<void> {
        otherHeads.add(head);
        co_await answer(socket, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfinal");
    });
    Heads heads;
    // The second server must exist before this line, since its address goes into the redirect. The
    // handler below refers to the string, which therefore has to outlive the first server.
    const std::string elsewhere = other.url("/landing").toString();
    ScriptedHttpServer server([&](tcp::socket& socket, const std::string& head) -> asio::awaitable<void> {
        heads.add(head);
        if (head.starts_with("GET /start ")) {
            co_await answer(socket, "HTTP/1.1 302 Found\r\nLocation: /moved?x=1\r\nContent-Length: 0\r\n\r\n");
        } else {
            const std::string text = "HTTP/1.1 301 Moved\r\nLocation: " + elsewhere + "\r\nContent-Length: 0\r\n\r\n";
            co_await answer(socket, text);
        }
    });
    URLSessionIndexerTransport transport("Pellora");
    IndexerHTTPRequest request = get(server.url("/start"));
    request.headers["X-Api-Key"] = "secret-key";
    request.headers["Authorization"] = "Basic abc";
    const Outcome outcome = sendBlocking(transport, request);
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->statusCode, 200);
    EXPECT_EQ(outcome.response->body, "final");
    // The same origin keeps the key; the hop to another port does not get it.
    EXPECT_NE(heads.at(1).find("GET /moved?x=1 "), std::string::npos) << heads.at(1);
    EXPECT_NE(heads.at(1).find("X-Api-Key: secret-key"), std::string::npos) << heads.at(1);
    // The body "final" checked above proves that the other server was reached, so the missing key
    // is not just a missing request.
    EXPECT_EQ(otherHeads.at(0).find("secret-key"), std::string::npos) << otherHeads.at(0);
    EXPECT_EQ(otherHeads.at(0).find("Authorization"), std::string::npos) << otherHeads.at(0);
}

// After a 303 the body is dropped along with the method, so the Content-Type that described it
// must not be sent either.
TEST(URLSessionIndexerTransport, ASeeOtherTurnsAPostIntoAGet) {
    Heads heads;
    ScriptedHttpServer server([&](tcp::socket& socket, const std::string& head) -> asio::awaitable<void> {
        heads.add(head);
        if (head.starts_with("POST ")) {
            co_await answer(socket, "HTTP/1.1 303 See Other\r\nLocation: /result\r\nContent-Length: 0\r\n\r\n");
        } else {
            co_await answer(socket, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        }
    });
    URLSessionIndexerTransport transport("Pellora");
    IndexerHTTPRequest request = get(server.url("/submit"));
    request.method = "POST";
    request.body = "{}";
    request.headers["Content-Type"] = "application/json";
    ASSERT_TRUE(sendBlocking(transport, request).response);
    EXPECT_TRUE(heads.at(1).starts_with("GET /result ")) << heads.at(1);
    EXPECT_EQ(heads.at(1).find("Content-Type"), std::string::npos) << heads.at(1);
}

TEST(URLSessionIndexerTransport, GivesUpOnEndlessRedirects) {
    ScriptedHttpServer server([&](tcp::socket& socket, const std::string&) -> asio::awaitable<void> {
        co_await answer(socket, "HTTP/1.1 302 Found\r\nLocation: /again\r\nContent-Length: 0\r\n\r\n");
    });
    URLSessionIndexerTransport transport("Pellora");
    const Outcome outcome = sendBlocking(transport, get(server.url("/again")));
    ASSERT_TRUE(outcome.failure);
    // Just the expected type is caught. Any other exception leaves the test body and GoogleTest
    // reports it as a failure. The tests below use the same pattern.
    try {
        std::rethrow_exception(outcome.failure);
    } catch (const IndexerError& error) {
        EXPECT_EQ(error.kind(), IndexerError::Kind::network);
    }
    // The first request is not a redirect, so a limit of n allows n + 1 requests before the
    // transport gives up.
    EXPECT_EQ(server.requests(), URLSessionIndexerTransport::kMaxRedirects + 1);
}

// The limit is inclusive: with maxResponseBytes at 10, a body of 10 bytes is delivered and one of
// 11 fails. The error is a base::HttpError, unlike the IndexerError that ends a redirect loop.
TEST(URLSessionIndexerTransport, StopsReceivingPastTheSizeLimit) {
    ScriptedHttpServer server([&](tcp::socket& socket, const std::string& head) -> asio::awaitable<void> {
        if (head.starts_with("GET /exact ")) {
            co_await answer(socket, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789");
        } else {
            co_await answer(socket, "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n0123456789A");
        }
    });
    URLSessionIndexerTransport transport("Pellora");
    IndexerHTTPRequest exact = get(server.url("/exact"));
    exact.maxResponseBytes = 10;
    const Outcome fits = sendBlocking(transport, exact);
    ASSERT_TRUE(fits.response);
    EXPECT_EQ(fits.response->body, "0123456789");

    IndexerHTTPRequest over = get(server.url("/over"));
    over.maxResponseBytes = 10;
    const Outcome tooLarge = sendBlocking(transport, over);
    ASSERT_TRUE(tooLarge.failure);
    try {
        std::rethrow_exception(tooLarge.failure);
    } catch (const base::HttpError& error) {
        EXPECT_EQ(error.code(), base::HttpErrorCode::dataLengthExceedsMaximum);
    }
}

TEST(URLSessionIndexerTransport, ARefusedConnectionIsTheClientsLoadingError) {
    // Lives outside the block so the address survives the server. When the block ends the server
    // is destroyed, and connecting to its former port is refused.
    base::Url closed;
    {
        ScriptedHttpServer server([](tcp::socket&, const std::string&) -> asio::awaitable<void> { co_return; });
        closed = server.url("/api");
    }
    URLSessionIndexerTransport transport("Pellora");
    const Outcome outcome = sendBlocking(transport, get(closed));
    ASSERT_TRUE(outcome.failure);
    try {
        std::rethrow_exception(outcome.failure);
    } catch (const base::HttpError& error) {
        EXPECT_EQ(error.code(), base::HttpErrorCode::cannotConnectToHost);
    }
}

TEST(URLSessionIndexerTransport, CancellingMidBodyEndsWithTheCancellation) {
    std::promise<void> bodyStarted;
    ScriptedHttpServer server([&](tcp::socket& socket, const std::string&) -> asio::awaitable<void> {
        // Announces 100,000 bytes but sends 7, so the client is left waiting in the middle of the
        // body.
        co_await writeText(socket, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\npartial");
        // Signals after the write, so the test does not cancel before the answer has been sent. A
        // promise can be set once, so this handler must serve a single request.
        bodyStarted.set_value();
        co_await awaitClose(socket);
    });
    URLSessionIndexerTransport transport("Pellora");
    asio::io_context context;
    asio::cancellation_signal signal;
    std::exception_ptr failure;
    bool done = false;
    auto guard = asio::make_work_guard(context);
    IndexerHTTPRequest request = get(server.url("/slow"));
    asio::co_spawn(context, transport.send(request),
                   asio::bind_cancellation_slot(signal.slot(), [&](std::exception_ptr e, IndexerHTTPResponse) {
                       failure = e;
                       done = true;
                       guard.reset();
                   }));
    // The context needs a thread of its own here, because the test thread has to wait for the
    // server and then trigger the cancellation.
    std::thread runner([&] { context.run(); });
    bodyStarted.get_future().wait();
    // A cancellation signal is not thread-safe, so the emit is posted to the context that runs the
    // send instead of being called from this thread.
    asio::post(context, [&] { signal.emit(asio::cancellation_type::terminal); });
    // The join also orders memory: failure and done are written on the runner thread and can be
    // read after it without a lock.
    runner.join();
    ASSERT_TRUE(done);
    EXPECT_TRUE(base::isCancellation(failure));
}

TEST(IndexerHTTPValues, DescriptionHidesSecretsAndHeaderLookupIgnoresCase) {
    IndexerHTTPRequest request;
    request.url = *base::Url::parse("https://idx.example/api?t=search&apikey=abc123&q=dune");
    request.method = "GET";
    // The value of apikey is replaced, while its name, the other parameters and their order stay
    // as they were.
    EXPECT_EQ(request.description(), "GET https://idx.example/api?t=search&apikey=REDACTED&q=dune");

    IndexerHTTPResponse response{.statusCode = 200, .headers = {{"Content-Type", "text/xml"}}, .body = {}};
    EXPECT_EQ(response.header("content-type"), "text/xml");
    // A header that is absent gives nullopt, which a caller can tell from a header with an empty
    // value.
    EXPECT_EQ(response.header("retry-after"), std::nullopt);
}

}  // namespace
}  // namespace pellora::core
