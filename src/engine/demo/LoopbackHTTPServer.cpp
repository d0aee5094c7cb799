/*
 * Answers simple HTTP requests on a loopback port, one request per connection. An accept loop
 * hands each admitted socket to a coroutine that reads the request head; finished heads join one
 * queue, the handler is awaited for one request at a time, and each response is written by a
 * coroutine of its own. The listener, port, queue and table of unfinished heads are shared without
 * locks, so code that touches them has to run on the server's strand. When the slots are full, the
 * oldest connection still reading its head gives way to a newcomer.
 */
#include "engine/demo/LoopbackHTTPServer.hpp"

#include <array>
#include <chrono>

#include <fmt/format.h>
#include <asio/bind_executor.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/ip/address_v4.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "base/Url.hpp"
#include "base/async/AcceptErrors.hpp"
#include "base/text/Utf8.hpp"

namespace pellora::engine {
namespace {

using asio::use_awaitable;
using asio::experimental::as_tuple;

// After the response, what the client still sends is read and dropped for a moment before the
// socket closes: closing over unread bytes would reset the connection and could cost the client
// the response it has not read yet.
constexpr auto kDrainTime = std::chrono::seconds(1);
// Bounds the drain by volume, as the time limit bounds it by duration: 1,048,576 bytes, checked
// before each read, so the last read may go a little past it.
constexpr std::size_t kMaxDrainBytes = 1 << 20;

// Closing makes a read still pending on the socket finish with an error, which is how the
// deadline, the eviction and the drain timer end another coroutine's wait. A second close does no
// harm.
void closeQuietly(asio::ip::tcp::socket& socket) {
    std::error_code ignored;
    socket.close(ignored);
}

// The pieces are views into `text`, which must outlive them. "GET  /api" split at spaces gives
// "GET" and "/api". After a trailing separator `start` equals the size, which `substr` still
// accepts, and the empty piece is dropped.
std::vector<std::string_view> splitDroppingEmpty(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = text.find(separator, start);
        const auto piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!piece.empty()) pieces.push_back(piece);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return pieces;
}

}  // namespace

// The base is initialised before the member, so it reads `message` before the move empties it.
LoopbackHTTPServer::ServerError::ServerError(std::string message)
    : base::Error("The demo indexer could not be started.", message), m_message(std::move(message)) {}

LoopbackHTTPServer::ServerError LoopbackHTTPServer::ServerError::failedToStart(std::string message) {
    return ServerError(std::move(message));
}

std::shared_ptr<LoopbackHTTPServer> LoopbackHTTPServer::create(asio::any_io_executor executor, Handler handler,
                                                               std::size_t maxConnections,
                                                               std::chrono::milliseconds headTimeout) {
    return std::shared_ptr<LoopbackHTTPServer>(
        new LoopbackHTTPServer(std::move(executor), std::move(handler), maxConnections, headTimeout));
}

LoopbackHTTPServer::LoopbackHTTPServer(asio::any_io_executor executor, Handler handler, std::size_t maxConnections,
                                       std::chrono::milliseconds headTimeout)
    : m_strand(asio::make_strand(executor)),
      m_handler(std::move(handler)),
      m_maxConnections(maxConnections),
      m_headTimeout(headTimeout) {}

LoopbackHTTPServer::~LoopbackHTTPServer() {
    // The accept loop holds the listener and only a weak reference to us: closing it ends the loop.
    if (m_acceptor) {
        // The last reference may be dropped on any thread while the acceptor is in use on the
        // strand, so the close is posted there. The lambda owns the acceptor and must not capture
        // `this`, which is gone by the time it runs.
        asio::post(m_strand, [acceptor = m_acceptor] {
            std::error_code ignored;
            acceptor->close(ignored);
        });
    }
}

asio::awaitable<std::uint16_t> LoopbackHTTPServer::start() {
    const auto self = shared_from_this();
    // The caller's executor is kept so that the coroutine returns to it before it gives its result
    // or throws.
    const auto home = co_await asio::this_coro::executor;
    co_await asio::post(asio::bind_executor(m_strand, use_awaitable));
    // While the server is listening, another start opens nothing and returns the port already in
    // use.
    std::optional<std::uint16_t> port = m_port;
    std::string failure;
    if (!port) {
        auto acceptor = std::make_shared<asio::ip::tcp::acceptor>(m_strand);
        std::error_code error;
        acceptor->open(asio::ip::tcp::v4(), error);
        // Port 0 lets the system choose a free port, read back below. Each step runs only if the
        // ones before it succeeded, so `error` keeps the first failure.
        if (!error) acceptor->bind({asio::ip::address_v4::loopback(), 0}, error);
        if (!error) acceptor->listen(asio::socket_base::max_listen_connections, error);
        asio::ip::tcp::endpoint endpoint;
        if (!error) endpoint = acceptor->local_endpoint(error);
        if (error) {
            failure = error.message();
        } else if (endpoint.port() == 0) {
            failure = "no port";
        } else {
            // Must be set before the loop handles its first accept, since the loop quits when its
            // acceptor is not the member.
            m_acceptor = acceptor;
            m_port = endpoint.port();
            port = m_port;
            asio::co_spawn(m_strand, acceptLoop(acceptor), asio::detached);
        }
    }
    co_await asio::post(asio::bind_executor(home, use_awaitable));
    if (!port) throw ServerError::failedToStart(failure);
    co_return *port;
}

// Ends listening only: connections already accepted are still read, answered and drained. A second
// call finds nothing to close, and a later start opens a new listener, possibly on another port.
asio::awaitable<void> LoopbackHTTPServer::stop() {
    const auto self = shared_from_this();
    const auto home = co_await asio::this_coro::executor;
    co_await asio::post(asio::bind_executor(m_strand, use_awaitable));
    if (m_acceptor) {
        std::error_code ignored;
        m_acceptor->close(ignored);
        m_acceptor.reset();
    }
    m_port.reset();
    co_await asio::post(asio::bind_executor(home, use_awaitable));
}

asio::awaitable<void> LoopbackHTTPServer::acceptLoop(std::shared_ptr<asio::ip::tcp::acceptor> acceptor) {
    const std::weak_ptr<LoopbackHTTPServer> weak = weak_from_this();
    asio::steady_timer pause(m_strand);
    for (;;) {
        auto [error, socket] = co_await acceptor->async_accept(as_tuple(use_awaitable));
        {
            const auto self = weak.lock();
            if (!self || self->m_acceptor != acceptor) co_return;  // gone or stopped: the socket closes
            if (!error) {
                const auto open = self->m_open;
                const auto evicting = self->m_evicting;
                // Evicted sockets that are not yet destroyed don't count. With a limit of 2 and
                // both slots taken, 2 - 0 reaches the limit and one is evicted; the newcomer makes
                // it 3 - 1 = 2, still the limit. If nothing can be evicted, the newcomer is
                // closed.
                if (open->load() - evicting->load() >= self->m_maxConnections && !self->evictOneReadingItsHead()) {
                    closeQuietly(socket);
                    continue;
                }
                open->fetch_add(1);
                auto evicted = std::make_shared<std::atomic<bool>>(false);
                std::shared_ptr<asio::ip::tcp::socket> connection(
                    new asio::ip::tcp::socket(std::move(socket)),
                    [open, evicting, evicted](asio::ip::tcp::socket* ended) {
                        delete ended;
                        // The evicted count falls first, so between the two steps the difference
                        // is one too high rather than one too low, and the limit holds. The
                        // counters are captured as shared pointers because a connection may
                        // outlive the server.
                        if (evicted->load()) evicting->fetch_sub(1);
                        open->fetch_sub(1);
                    });
                const std::uint64_t number = ++self->m_accepted;
                // Numbers only grow, so the first map entry is the oldest connection. The entry
                // goes in before the reader starts, because the reader is what removes it.
                self->m_reading.emplace(number, Reading{connection, std::move(evicted)});
                asio::co_spawn(m_strand, self->readHead(std::move(connection), number), asio::detached);
                continue;
            }
            // That one client gave up before it was accepted; the listener still works.
            if (error == asio::error::connection_aborted) continue;
            if (!base::isTransientAcceptError(error)) {
                // The listener itself failed: it can accept nothing more.
                std::error_code ignored;
                acceptor->close(ignored);
                self->m_acceptor.reset();
                self->m_port.reset();
                co_return;
            }
        }
        // Short of descriptors or memory: accept again after a short pause.
        pause.expires_after(base::kAcceptPause);
        co_await pause.async_wait(as_tuple(use_awaitable));
    }
}

// Returns false when no connection is still reading its head; those waiting for the handler or
// being answered are never cut off. The closed socket's reader then fails its read and ends, and
// its own erase finds nothing left to remove.
bool LoopbackHTTPServer::evictOneReadingItsHead() {
    while (!m_reading.empty()) {
        const auto oldest = m_reading.begin();
        const Reading reading = oldest->second;
        m_reading.erase(oldest);
        const auto socket = reading.socket.lock();
        if (!socket) continue;
        reading.evicted->store(true);
        m_evicting->fetch_add(1);
        closeQuietly(*socket);
        return true;
    }
    return false;
}

asio::awaitable<void> LoopbackHTTPServer::readHead(std::shared_ptr<asio::ip::tcp::socket> socket,
                                                   std::uint64_t number) {
    const auto self = shared_from_this();
    // However the read ends, the connection is no longer one that is reading its head.
    struct Done {
        std::map<std::uint64_t, Reading>& reading;
        std::uint64_t number;
        ~Done() { reading.erase(number); }
    } done{m_reading, number};
    // A client that never completes its head is cut off, so it cannot hold its slot.
    asio::steady_timer deadline(m_strand, m_headTimeout);
    // The deadline covers the whole head, not each read, so sending a byte now and then doesn't
    // extend it. The weak pointer keeps the timer from holding the connection's slot.
    deadline.async_wait([held = std::weak_ptr<asio::ip::tcp::socket>(socket)](std::error_code error) {
        if (error) return;
        if (const auto expired = held.lock()) closeQuietly(*expired);
    });
    std::string buffer;
    std::array<char, kReadChunk> chunk{};
    for (;;) {
        auto [error, count] = co_await socket->async_read_some(asio::buffer(chunk), as_tuple(use_awaitable));
        // Only the tail can complete a terminator that was not there before.
        const std::size_t searchFrom = buffer.size() < 3 ? 0 : buffer.size() - 3;
        // If 20 bytes ending in "\r\n\r" are held and "\n" arrives, the search starts at 17 and
        // finds the terminator there.
        buffer.append(chunk.data(), count);
        if (const auto end = buffer.find("\r\n\r\n", searchFrom); end != std::string::npos) {
            deadline.cancel();
            // Whatever follows the blank line is ignored, so a request body never reaches the
            // handler. A head that can't be parsed is queued too, and gets its 400 in turn.
            m_pending.push_back(Pending{socket, parseHead(std::string_view(buffer).substr(0, end))});
            if (!m_serving) {
                m_serving = true;
                asio::co_spawn(m_strand, serveQueue(), asio::detached);
            }
            co_return;
        }
        // Tested after the search, so a head completed by the latest chunk is accepted even if
        // that chunk passes the limit.
        if (error || buffer.size() > kMaxHeadBytes) {
            closeQuietly(*socket);
            co_return;
        }
    }
}

asio::awaitable<void> LoopbackHTTPServer::serveQueue() {
    const auto self = shared_from_this();
    while (!m_pending.empty()) {
        Pending next = std::move(m_pending.front());
        m_pending.pop_front();
        Response response{.status = 400, .contentType = "text/plain", .body = "bad request", .headers = {}};
        if (next.request) {
            try {
                // Heads finished during this wait only join the queue, as `m_serving` is still
                // set. A handler that throws costs its own client the response; the loop goes on.
                response = co_await m_handler(std::move(*next.request));
            } catch (...) {
                closeQuietly(*next.socket);
                continue;
            }
        }
        // Spawned rather than awaited, so a slow client or its drain doesn't delay the next
        // request.
        asio::co_spawn(m_strand, respond(std::move(next.socket), serialize(response)), asio::detached);
    }
    // Nothing suspends between finding the queue empty and this reset, so no request can slip in
    // and be left without a server loop.
    m_serving = false;
}

// Uses no member of the server, so a response can finish after the server is gone. `bytes` is
// taken by value because the write needs it alive until it completes.
asio::awaitable<void> LoopbackHTTPServer::respond(std::shared_ptr<asio::ip::tcp::socket> socket, std::string bytes) {
    auto [writeError, written] = co_await asio::async_write(*socket, asio::buffer(bytes), as_tuple(use_awaitable));
    (void)written;
    if (!writeError) {
        std::error_code ignored;
        socket->shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
        asio::steady_timer timer(co_await asio::this_coro::executor, kDrainTime);
        timer.async_wait([socket](std::error_code error) {
            if (!error) closeQuietly(*socket);
        });
        std::array<char, 4096> scratch{};
        for (std::size_t drained = 0; drained < kMaxDrainBytes;) {
            auto [error, count] = co_await socket->async_read_some(asio::buffer(scratch), as_tuple(use_awaitable));
            if (error) break;
            drained += count;
        }
        timer.cancel();
    }
    closeQuietly(*socket);
}

// An empty result means a 400. "GET /api?t=search HTTP/1.1" gives method GET, path "/api" and `t`
// = "search"; the version may be missing and header lines are not looked at.
std::optional<LoopbackHTTPServer::Request> LoopbackHTTPServer::parseHead(std::string_view head) {
    const std::string text = base::repairUtf8(head);
    std::string_view rest = text;
    // Empty lines before the request line do not count.
    while (rest.starts_with("\r\n")) rest.remove_prefix(2);
    const std::string_view requestLine = rest.substr(0, rest.find("\r\n"));
    const auto tokens = splitDroppingEmpty(requestLine, ' ');
    if (tokens.size() < 2) return std::nullopt;

    // Only an origin-form target names a path here: "//host/api" would read as a path on another
    // host, and "x:" or "*" as none at all.
    const std::string_view target = tokens[1];
    if (!target.starts_with('/') || target.starts_with("//")) return std::nullopt;

    Request request;
    request.method = std::string(tokens[0]);
    const auto url = base::Url::parse(target);
    if (!url) {
        // A target the URL parser rejects still reaches the handler, with its raw text as the path
        // and no query.
        request.path = std::string(target);
        return request;
    }
    request.path = url->decodedPath();
    if (const auto items = url->queryItems()) {
        // A repeated name keeps its last value, and a name without a value maps to an empty
        // string.
        for (const auto& item : *items) request.query[item.name] = item.value.value_or("");
    }
    return request;
}

std::string LoopbackHTTPServer::serialize(const Response& response) {
    std::string out = fmt::format("HTTP/1.1 {} {}\r\nContent-Type: {}\r\n", response.status,
                                  response.status == 200 ? "OK" : "Error", response.contentType);
    for (const auto& [name, value] : response.headers)
        fmt::format_to(std::back_inserter(out), "{}: {}\r\n", name, value);
    // The length counts bytes, not characters. The connection is announced as closing because only
    // one request is read from it.
    fmt::format_to(std::back_inserter(out), "Content-Length: {}\r\nConnection: close\r\n\r\n", response.body.size());
    out += response.body;
    return out;
}

}  // namespace pellora::engine
