/*
 * Runs HttpClient against a ScriptedHttpServer whose handler writes raw replies, so a test decides
 * byte for byte what the client receives. fetch spawns client.send on an io_context, blocks the
 * test thread in run() until the completion handler has fired, and returns an Outcome. errorCode
 * and describe then rethrow the stored exception to compare or print it. Server handlers do not
 * run on the blocked thread, so what they want done on the request's side is posted to its
 * context.
 */
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <dlfcn.h>

#include <gtest/gtest.h>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "base/Url.hpp"
#include "base/async/Cancellation.hpp"
#include "base/http/HttpClient.hpp"
#include "base/http/HttpError.hpp"
#include "support/ScriptedHttpServer.hpp"

namespace pellora::base {
namespace {

using asio::ip::tcp;
using namespace std::chrono_literals;

using pellora::test::awaitClose;
using pellora::test::ScriptedHttpServer;
using pellora::test::writeText;

// After a completed fetch one of the two is set: the response on success, the exception otherwise.
// An HTTP status such as 302 counts as a response, not as a failure.
struct Outcome {
    std::optional<HttpResponse> response;
    std::exception_ptr failure;
};

// Sends on a private io_context and blocks until the request completes; `onStart` may keep the
// cancellation signal for the test.
Outcome fetch(HttpClient& client, HttpRequest request, asio::io_context& context,
              asio::cancellation_signal* signal = nullptr) {
    Outcome outcome;
    // Keeps run() from returning while the context has no handler ready; done releases it once the
    // result is stored.
    auto guard = asio::make_work_guard(context);
    // co_spawn passes both arguments every time: the exception is null on success, and the
    // response is only a default-constructed one on failure, so the failure has to be tested
    // first. The captures are references to locals, which is sound because run() below returns
    // before they go away.
    auto done = [&](std::exception_ptr failure, HttpResponse response) {
        if (failure) {
            outcome.failure = failure;
        } else {
            outcome.response = std::move(response);
        }
        guard.reset();
    };
    // The slot ties the signal to the spawned coroutine. Signals are not thread-safe, so emit()
    // belongs on the thread that runs this context.
    if (signal != nullptr) {
        asio::co_spawn(context, client.send(std::move(request)), asio::bind_cancellation_slot(signal->slot(), done));
    } else {
        asio::co_spawn(context, client.send(std::move(request)), done);
    }
    // Nothing here restarts the context, so a caller that passes the same one twice must call
    // restart() in between, as the two-argument overload does.
    context.run();
    return outcome;
}

// Sends on one io_context kept for the whole run: when run() returns, the client's thread may still be
// inside post() on it, so a context must outlive the clients that complete on it.
Outcome fetch(HttpClient& client, HttpRequest request) {
    static asio::io_context context;
    // A context whose run() has ended for lack of work stays stopped, and the next run() would
    // return at once without sending anything.
    context.restart();
    return fetch(client, std::move(request), context);
}

// Gives nullopt both for a success and for an exception that is not an HttpError, so comparing the
// result with a code fails in either case.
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

// Text for assertion messages. An HttpError with the code cannotFindHost and the detail "x" reads
// "cannotFindHost: x".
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

// The idle time-out bounds a test whose server goes silent: the request then fails instead of
// blocking run() for good.
HttpRequest get(const Url& url) {
    HttpRequest request;
    request.url = url;
    request.idleTimeout = 10s;
    return request;
}

// libcurl and the libraries it brings are opened at a client's first transfer, not when the
// program or the client starts (each test runs in a process of its own).
TEST(HttpClient, OpensLibcurlAtTheFirstTransferOnly) {
    // RTLD_NOLOAD yields a handle only if the library is already in the process and does not load
    // it. A handle obtained this way still adds a reference, which dlclose gives back so that the
    // probe leaves no trace.
    const auto opened = [] {
        void* handle = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
        if (handle != nullptr) ::dlclose(handle);
        return handle != nullptr;
    };
    // Has to hold before anything else: if the library were present from the start, the later
    // checks would prove nothing about when it is opened.
    ASSERT_FALSE(opened()) << "the test program links libcurl";
    ScriptedHttpServer server([](tcp::socket& socket, const std::string&) -> asio::awaitable<void> {
        co_await writeText(socket, "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n");
        co_await awaitClose(socket);
    });
    { HttpClient idle; }
    // Building and destroying the idle client, and building this one, must both leave the library
    // unopened; only the fetch may change that.
    HttpClient client;
    EXPECT_FALSE(opened());
    const Outcome outcome = fetch(client, get(server.url("/first")));
    ASSERT_TRUE(outcome.response) << describe(outcome);
    EXPECT_EQ(outcome.response->status, 204);
    EXPECT_TRUE(opened());
}

// The target lives on the same server, so a followed redirect would show up there as a second
// request.
TEST(HttpClient, ReportsARedirectWithoutFollowingIt) {
    ScriptedHttpServer server([](tcp::socket& socket, const std::string&) -> asio::awaitable<void> {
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
    ScriptedHttpServer server([&seen](tcp::socket& socket, const std::string& head) -> asio::awaitable<void> {
        // A copy, because the dynamic buffer below appends to the string it is given. The head may
        // already carry some of the body: with "he" received, the size is bodyStart + 2 and the
        // read asks for exactly 3 more bytes of "hello". The arithmetic counts on the blank line
        // being in the head.
        std::string request = head;
        const std::size_t bodyStart = request.find("\r\n\r\n") + 4;
        if (request.size() < bodyStart + 5) {
            co_await asio::async_read(socket, asio::dynamic_buffer(request),
                                      asio::transfer_exactly(bodyStart + 5 - request.size()), asio::use_awaitable);
        }
        // A promise takes one value only, so this handler is good for a single request. It is set
        // before the reply goes out, so the test finds it ready after a successful fetch.
        seen.set_value(request);
        // Each header line tests one rule: the interim 100 reply must leave no header behind,
        // names differing in case are joined as "one, two", the folded line continues with a
        // single space, and blanks around a value are dropped.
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
    // Tries both sides of the limit: 65536 bytes must arrive whole, and 65537 must fail.
    for (const std::size_t size : {kMax, kMax + 1}) {
        ScriptedHttpServer server([size](tcp::socket& socket, const std::string&) -> asio::awaitable<void> {
            // No length: the body ends when the connection does, so only the cap can stop it early.
            const std::string reply = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(size, 'x');
            co_await writeText(socket, reply);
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

// The reply promises 1000 bytes, sends one and keeps the connection open. The transfer is neither
// complete nor cut, so only the idle clock can end it.
TEST(HttpClient, ASlowDripBodyHitsTheIdleTimeOut) {
    ScriptedHttpServer server([](tcp::socket& socket, const std::string&) -> asio::awaitable<void> {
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
    // Declared before the server, like the context and the signal, because its handler refers to
    // all three; they are therefore destroyed after it.
    std::promise<void> closed;
    ScriptedHttpServer server([&](tcp::socket& socket, const std::string&) -> asio::awaitable<void> {
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(1000, 'x');
        co_await writeText(socket, reply);
        // Posted rather than emitted here, so that the signal is used on the thread running the
        // request's context. It comes after the first 1000 of 100000 body bytes are written, which
        // puts the cancellation in the middle of the transfer.
        asio::post(context, [&signal] { signal.emit(asio::cancellation_type::terminal); });
        co_await awaitClose(socket);
        closed.set_value();
    });
    HttpClient client;
    HttpRequest request = get(server.url("/stream"));
    // Longer than the 20 seconds the test waits for the close, so a close within that time cannot
    // come from the idle clock.
    request.idleTimeout = 60s;
    const Outcome outcome = fetch(client, request, context, &signal);
    EXPECT_TRUE(isCancellation(outcome.failure));
    // The connection is dropped at once, long before any time-out could close it.
    EXPECT_EQ(closed.get_future().wait_for(20s), std::future_status::ready);
}

TEST(HttpClient, MapsTransportFailuresToErrors) {
    // One client serves every case below, so it must also stay usable after each kind of failure.
    HttpClient client;
    // A port nobody listens on: bind one and close it again.
    std::uint16_t port = 0;
    {
        asio::io_context io;
        // Port 0 lets the system pick a free port; the acceptor closes at the end of this block,
        // before the port is used.
        tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        port = acceptor.local_endpoint().port();
    }
    EXPECT_EQ(errorCode(fetch(client, get(*Url::parse("http://127.0.0.1:" + std::to_string(port) + "/")))),
              HttpErrorCode::cannotConnectToHost);

    // Three of 100 promised bytes arrive before the close. With a length announced, the early end
    // is an error; in the body cap test, which announces none, the close is the normal end.
    ScriptedHttpServer cut([](tcp::socket& socket, const std::string&) -> asio::awaitable<void> {
        co_await writeText(socket, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
        socket.close();
    });
    EXPECT_EQ(errorCode(fetch(client, get(cut.url("/")))), HttpErrorCode::networkConnectionLost);

    // These texts must parse, since the result is dereferenced unchecked; the refusal is left to
    // the client. The relative one has no scheme to reject and so gets a code of its own.
    const std::pair<const char*, HttpErrorCode> refused[] = {
        {"ftp://127.0.0.1/file", HttpErrorCode::unsupportedURL},
        {"file:///etc/passwd", HttpErrorCode::unsupportedURL},
        {"/relative", HttpErrorCode::badURL},
    };
    for (const auto& [text, code] : refused) {
        EXPECT_EQ(errorCode(fetch(client, get(*Url::parse(text)))), code) << text;
    }
    HttpRequest injected = get(cut.url("/"));
    // The line break would end this header and start a Host line of the value's choosing, so the
    // request must be refused.
    injected.headers = {{"X-Evil", "a\r\nHost: other"}};
    EXPECT_EQ(errorCode(fetch(client, injected)), HttpErrorCode::invalidRequest);
}

// A gzip stream that inflates to `1 + 258 * repeats` bytes "x": a fixed-Huffman deflate block of one
// literal followed by back-references of the longest length at distance 1, written by hand so the
// test needs no compressor.
std::string gzipOfRepeatedX(std::size_t repeats) {
    // The length is given because the header contains zero bytes, at the first of which a plain C
    // string would end.
    std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    std::uint32_t bits = 0;
    int count = 0;
    // Pending bits collect in `bits` and leave as whole bytes, so fewer than 8 remain after each
    // call. For the first two calls below, 1 in one bit and 1 in two bits give binary 011 with
    // count 3. The value must not have bits beyond its width.
    auto put = [&](std::uint32_t value, int width) {  // least significant bit first
        bits |= value << count;
        count += width;
        while (count >= 8) {
            out.push_back(static_cast<char>(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    };
    auto putCode = [&](std::uint32_t code, int width) {  // Huffman codes go most significant bit first
        for (int i = width - 1; i >= 0; --i) put((code >> i) & 1U, 1);
    };
    put(1, 1);               // final block
    put(1, 2);               // fixed Huffman codes
    // In the fixed table, literals 0 to 143 have 8-bit codes counting up from 0x30; "x" is 0x78,
    // which gives 0xA8.
    putCode(0x30 + 'x', 8);  // literal "x"
    for (std::size_t i = 0; i < repeats; ++i) {
        // Length 258 is symbol 285. Symbols 280 to 287 have 8-bit codes from 0xC0, hence 0xC5,
        // with no extra bits to follow. Each round therefore adds 13 bits for 258 bytes of output.
        putCode(0xC5, 8);  // length 258
        putCode(0, 5);     // distance 1
    }
    putCode(0, 7);  // end of block
    // The trailer must start on a byte boundary. With 4064 repeats the block takes 18 + 13 * 4064
    // = 52850 bits, which leaves 2 over, so 6 zero bits fill the byte. With nothing left over,
    // padding would insert a stray byte.
    if (count > 0) put(0, 8 - count);

    const std::size_t size = 1 + 258 * repeats;
    // Lookup table for the reflected CRC-32 that gzip uses: one entry per byte value, each worked
    // out over 8 bit steps.
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    std::uint32_t crc = 0xFFFFFFFFU;
    // The checksum covers the inflated data, not the packed bytes. Every byte is "x", so it can be
    // computed without building the data.
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ 'x') & 0xFFU] ^ (crc >> 8);
    crc ^= 0xFFFFFFFFU;
    // The trailer is the checksum followed by the inflated size, each as four bytes with the
    // lowest first.
    for (const std::uint32_t word : {crc, static_cast<std::uint32_t>(size)}) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((word >> (8 * i)) & 0xFF));
    }
    return out;
}

TEST(HttpClient, DecodesGzipAndCapsTheDecodedBytes) {
    constexpr std::size_t kMax = 1024 * 1024;
    struct Case {
        std::size_t repeats;
        bool accepted;
    };
    // 1 + 258 * 4064 = 1048513 bytes fits; the bomb inflates to 64 MiB from about 420 KiB.
    for (const Case& c : {Case{4064, true}, Case{260000, false}}) {
        const std::string gzip = gzipOfRepeatedX(c.repeats);
        ScriptedHttpServer server([&gzip](tcp::socket& socket, const std::string& head) -> asio::awaitable<void> {
            // The packed body goes out only if the client offered gzip. Otherwise the announced
            // length stays unfulfilled and the request fails, so a missing header cannot go
            // unnoticed.
            const bool offered = head.find("Accept-Encoding: gzip") != std::string::npos;
            const std::string reply =
                "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + std::to_string(gzip.size()) +
                "\r\n\r\n" + (offered ? gzip : std::string());
            co_await writeText(socket, reply);
            co_await awaitClose(socket);
        });
        HttpClient client;
        HttpRequest request = get(server.url("/packed"));
        // Even the larger packed stream is well below this cap, so the second case can only be
        // rejected by counting decoded bytes.
        request.maxBodySize = kMax;
        const Outcome outcome = fetch(client, request);
        if (c.accepted) {
            ASSERT_TRUE(outcome.response) << describe(outcome);
            EXPECT_EQ(outcome.response->body, std::string(1 + 258 * c.repeats, 'x'));
        } else {
            EXPECT_EQ(errorCode(outcome), HttpErrorCode::dataLengthExceedsMaximum) << describe(outcome);
        }
    }
}

TEST(HttpClient, KeepsToTheConnectionCapPerHost) {
    // Each connection is answered only once two are open together, so the cap is reached in every
    // round and a third connection would show up in `mostOpen`.
    std::vector<std::shared_ptr<asio::steady_timer>> waiting;
    ScriptedHttpServer server([&](tcp::socket& socket, const std::string&) -> asio::awaitable<void> {
        // The first arrival parks on a timer that never expires; the next finds it waiting,
        // releases it, and both reply. Four requests thus make two rounds. The number must stay
        // even, or the last request would wait for a partner that never comes.
        if (waiting.empty()) {
            auto turn = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor,
                                                             asio::steady_timer::time_point::max());
            waiting.push_back(turn);
            try {
                // Cancelling the timer ends the wait with an exception, which is the expected way
                // on to the reply. `turn` keeps the timer alive after the list has been cleared.
                co_await turn->async_wait(asio::use_awaitable);
            } catch (const std::exception&) {
            }
        } else {
            for (auto& timer : waiting) timer->cancel();
            waiting.clear();
        }
        co_await writeText(socket, "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok");
        socket.close();
    });
    asio::io_context context;
    HttpClient client(HttpClientOptions{.maxConnectionsPerHost = 2});
    int succeeded = 0;
    // All four are spawned before run() starts, so they compete for the two connections.
    for (int i = 0; i < 4; ++i) {
        asio::co_spawn(context, client.send(get(server.url("/" + std::to_string(i)))),
                       [&succeeded](std::exception_ptr failure, HttpResponse response) {
                           if (!failure && response.body == "ok") ++succeeded;
                           EXPECT_EQ(describe(Outcome{std::nullopt, failure}), "no failure");
                       });
    }
    context.run();
    EXPECT_EQ(succeeded, 4);
    // Exactly 2: fewer would mean the requests never overlapped, more that the cap was exceeded.
    EXPECT_EQ(server.mostOpen(), 2);
}

TEST(HttpClient, StoppingTheClientCancelsRequestsInFlight) {
    asio::io_context context;
    auto client = std::make_unique<HttpClient>();
    ScriptedHttpServer server([&](tcp::socket& socket, const std::string&) -> asio::awaitable<void> {
        co_await writeText(socket, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
        // Destroys the client on the thread that is running the request's context, while send() is
        // still waiting for the other 97 bytes.
        asio::post(context, [&client] { client.reset(); });
        co_await awaitClose(socket);
    });
    HttpRequest request = get(server.url("/"));
    // The reference passed here dangles once the reset has run, so fetch must not touch the client
    // after it has spawned the request.
    const Outcome outcome = fetch(*client, request, context);
    EXPECT_EQ(client, nullptr);
    EXPECT_TRUE(isCancellation(outcome.failure));
}

// The user's sentence leaves the technical detail out, while toString gives the code's own name.
TEST(HttpClient, ErrorsSpeakPlainSentences) {
    const HttpError error(HttpErrorCode::timedOut, "detail");
    EXPECT_EQ(error.userMessage(), "The server took too long to respond.");
    EXPECT_EQ(toString(HttpErrorCode::cannotFindHost), "cannotFindHost");
}

}  // namespace
}  // namespace pellora::base
