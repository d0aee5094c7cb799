#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <gtest/gtest.h>

#include "base/Url.hpp"
#include "base/async/Cancellation.hpp"
#include "base/http/HttpClient.hpp"
#include "base/http/HttpError.hpp"

namespace pellora::base {
namespace {

using asio::ip::tcp;
using namespace std::chrono_literals;

// A loopback HTTP/1.1 server on its own thread: each connection reads one request head and hands
// the socket to the test's script, with whatever it has read so far (the head and perhaps some of
// the body).
class ScriptedServer {
public:
    using Script = std::function<asio::awaitable<void>(tcp::socket&, const std::string& requestHead)>;

    explicit ScriptedServer(Script script)
        : m_script(std::move(script)), m_acceptor(m_context, tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
        asio::co_spawn(m_context, acceptLoop(), asio::detached);
        m_thread = std::thread([this] { m_context.run(); });
    }
    ~ScriptedServer() {
        m_context.stop();
        m_thread.join();
    }

    Url url(const std::string& path) const {
        return *Url::parse("http://127.0.0.1:" + std::to_string(m_acceptor.local_endpoint().port()) + path);
    }
    int requests() const { return m_requests.load(); }

private:
    asio::awaitable<void> acceptLoop() {
        for (;;) {
            tcp::socket socket = co_await m_acceptor.async_accept(asio::use_awaitable);
            asio::co_spawn(m_context, serve(std::move(socket)), asio::detached);
        }
    }
    asio::awaitable<void> serve(tcp::socket socket) {
        try {
            std::string head;
            co_await asio::async_read_until(socket, asio::dynamic_buffer(head), "\r\n\r\n", asio::use_awaitable);
            ++m_requests;
            co_await m_script(socket, head);
        } catch (const std::exception&) {
        }
    }

    Script m_script;
    asio::io_context m_context;
    tcp::acceptor m_acceptor;
    std::thread m_thread;
    std::atomic<int> m_requests{0};
};

asio::awaitable<void> writeText(tcp::socket& socket, std::string text) {
    co_await asio::async_write(socket, asio::buffer(text), asio::use_awaitable);
}

// Waits until the peer closes the connection.
asio::awaitable<void> awaitClose(tcp::socket& socket) {
    std::string sink;
    try {
        for (;;) co_await asio::async_read(socket, asio::dynamic_buffer(sink), asio::transfer_at_least(1), asio::use_awaitable);
    } catch (const std::exception&) {
    }
}

struct Outcome {
    std::optional<HttpResponse> response;
    std::exception_ptr failure;
};

// Sends on a private io_context and blocks until the request completes; `onStart` may keep the
// cancellation signal for the test.
Outcome fetch(HttpClient& client, HttpRequest request, asio::io_context& context, asio::cancellation_signal* signal = nullptr) {
    Outcome outcome;
    auto guard = asio::make_work_guard(context);
    auto done = [&](std::exception_ptr failure, HttpResponse response) {
        if (failure) {
            outcome.failure = failure;
        } else {
            outcome.response = std::move(response);
        }
        guard.reset();
    };
    if (signal != nullptr) {
        asio::co_spawn(context, client.send(std::move(request)), asio::bind_cancellation_slot(signal->slot(), done));
    } else {
        asio::co_spawn(context, client.send(std::move(request)), done);
    }
    context.run();
    return outcome;
}

Outcome fetch(HttpClient& client, HttpRequest request) {
    asio::io_context context;
    return fetch(client, std::move(request), context);
}

std::optional<HttpErrorCode> errorCode(const Outcome& outcome) {
    if (!outcome.failure) return std::nullopt;
    try {
        std::rethrow_exception(outcome.failure);
    } catch (const HttpError& error) {
        return error.code();
    } catch (...) {
        return std::nullopt;
    }
}

std::string describe(const Outcome& outcome) {
    if (!outcome.failure) return "no failure";
    try {
        std::rethrow_exception(outcome.failure);
    } catch (const HttpError& error) {
        return std::string(toString(error.code())) + ": " + error.technicalDetail();
    } catch (const std::exception& error) {
        return error.what();
    }
}

HttpRequest get(const Url& url) {
    HttpRequest request;
    request.url = url;
    request.idleTimeout = 10s;
    return request;
}

TEST(HttpClient, ReportsARedirectWithoutFollowingIt) {
    ScriptedServer server([](tcp::socket& socket, const std::string&) -> asio::awaitable<void> {
        co_await writeText(socket, "HTTP/1.1 302 Found\r\nLocation: /next\r\nContent-Length: 0\r\n\r\n");
        co_await awaitClose(socket);
    });
    HttpClient client;
    const Outcome outcome = fetch(client, get(server.url("/start")));
    ASSERT_TRUE(outcome.response) << "failed";
    EXPECT_EQ(outcome.response->status, 302);
    ASSERT_NE(outcome.response->header("location"), nullptr);
    EXPECT_EQ(*outcome.response->header("location"), "/next");
    EXPECT_EQ(server.requests(), 1);
}

TEST(HttpClient, LowerCasesJoinsAndResetsHeadersAndSendsTheRequest) {
    std::promise<std::string> seen;
    ScriptedServer server([&seen](tcp::socket& socket, const std::string& head) -> asio::awaitable<void> {
        std::string request = head;
        const std::size_t bodyStart = request.find("\r\n\r\n") + 4;
        if (request.size() < bodyStart + 5) {
            co_await asio::async_read(socket, asio::dynamic_buffer(request),
                                      asio::transfer_exactly(bodyStart + 5 - request.size()), asio::use_awaitable);
        }
        seen.set_value(request);
        co_await writeText(socket,
                           "HTTP/1.1 100 Continue\r\nX-Interim: yes\r\n\r\n"
                           "HTTP/1.1 201 Created\r\nX-Dup: one\r\nx-DUP: two\r\nX-Folded: first\r\n  second\r\n"
                           "Content-Type:  text/plain \r\nContent-Length: 2\r\n\r\nok");
        co_await awaitClose(socket);
    });
    HttpClient client;
    HttpRequest request = get(server.url("/submit?x=1"));
    request.method = "PUT";
    request.body = "hello";
    request.headers = {{"X-Api-Key", "k"}};
    const Outcome outcome = fetch(client, request);
    ASSERT_TRUE(outcome.response) << describe(outcome);
    const HttpResponse& response = *outcome.response;
    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.body, "ok");
    EXPECT_EQ(response.headers.count("x-interim"), 0U);
    EXPECT_EQ(response.headers.at("x-dup"), "one, two");
    EXPECT_EQ(response.headers.at("x-folded"), "first second");
    EXPECT_EQ(response.headers.at("content-type"), "text/plain");
    const std::string sent = seen.get_future().get();
    EXPECT_TRUE(sent.starts_with("PUT /submit?x=1 HTTP/1.1\r\n")) << sent;
    EXPECT_NE(sent.find("X-Api-Key: k\r\n"), std::string::npos);
    EXPECT_TRUE(sent.ends_with("\r\n\r\nhello"));
}

TEST(HttpClient, CapsTheBodyWhileReceiving) {
    constexpr std::size_t kMax = 64 * 1024;
    for (const std::size_t size : {kMax, kMax + 1}) {
        ScriptedServer server([size](tcp::socket& socket, const std::string&) -> asio::awaitable<void> {
            // No length: the body ends when the connection does, so only the cap can stop it early.
            co_await writeText(socket, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(size, 'x'));
        });
        HttpClient client;
        HttpRequest request = get(server.url("/big"));
        request.maxBodySize = kMax;
        const Outcome outcome = fetch(client, request);
        if (size == kMax) {
            ASSERT_TRUE(outcome.response) << size;
            EXPECT_EQ(outcome.response->body.size(), kMax);
        } else {
            EXPECT_EQ(errorCode(outcome), HttpErrorCode::dataLengthExceedsMaximum);
        }
    }
}

TEST(HttpClient, ASlowDripBodyHitsTheIdleTimeOut) {
    ScriptedServer server([](tcp::socket& socket, const std::string&) -> asio::awaitable<void> {
        co_await writeText(socket, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\na");
        co_await awaitClose(socket);
    });
    HttpClient client;
    HttpRequest request = get(server.url("/slow"));
    request.idleTimeout = 1s;  // curl's own clock: the one real time-out in these tests
    const Outcome outcome = fetch(client, request);
    EXPECT_EQ(errorCode(outcome), HttpErrorCode::timedOut);
}

TEST(HttpClient, CancellingMidBodyRemovesTheTransfer) {
    asio::io_context context;
    asio::cancellation_signal signal;
    std::promise<void> closed;
    ScriptedServer server([&](tcp::socket& socket, const std::string&) -> asio::awaitable<void> {
        co_await writeText(socket, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(1000, 'x'));
        asio::post(context, [&signal] { signal.emit(asio::cancellation_type::terminal); });
        co_await awaitClose(socket);
        closed.set_value();
    });
    HttpClient client;
    HttpRequest request = get(server.url("/stream"));
    request.idleTimeout = 60s;
    const Outcome outcome = fetch(client, request, context, &signal);
    EXPECT_TRUE(isCancellation(outcome.failure));
    // The connection is dropped at once, long before any time-out could close it.
    EXPECT_EQ(closed.get_future().wait_for(20s), std::future_status::ready);
}

TEST(HttpClient, MapsTransportFailuresToErrors) {
    HttpClient client;
    // A port nobody listens on: bind one and close it again.
    std::uint16_t port = 0;
    {
        asio::io_context io;
        tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        port = acceptor.local_endpoint().port();
    }
    EXPECT_EQ(errorCode(fetch(client, get(*Url::parse("http://127.0.0.1:" + std::to_string(port) + "/")))),
              HttpErrorCode::cannotConnectToHost);

    ScriptedServer cut([](tcp::socket& socket, const std::string&) -> asio::awaitable<void> {
        co_await writeText(socket, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
        socket.close();
    });
    EXPECT_EQ(errorCode(fetch(client, get(cut.url("/")))), HttpErrorCode::networkConnectionLost);

    const std::pair<const char*, HttpErrorCode> refused[] = {
        {"ftp://127.0.0.1/file", HttpErrorCode::unsupportedURL},
        {"file:///etc/passwd", HttpErrorCode::unsupportedURL},
        {"/relative", HttpErrorCode::badURL},
    };
    for (const auto& [text, code] : refused) {
        EXPECT_EQ(errorCode(fetch(client, get(*Url::parse(text)))), code) << text;
    }
    HttpRequest injected = get(cut.url("/"));
    injected.headers = {{"X-Evil", "a\r\nHost: other"}};
    EXPECT_EQ(errorCode(fetch(client, injected)), HttpErrorCode::invalidRequest);
}

TEST(HttpClient, ErrorsSpeakPlainSentences) {
    const HttpError error(HttpErrorCode::timedOut, "detail");
    EXPECT_EQ(error.userMessage(), "The server took too long to respond.");
    EXPECT_EQ(toString(HttpErrorCode::cannotFindHost), "cannotFindHost");
}

}  // namespace
}  // namespace pellora::base
