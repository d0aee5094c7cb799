#pragma once
// The minimal HTTP/1.1 server of demo mode: listens on 127.0.0.1 only, reads one request head per
// connection, hands it to the owner's handler, writes the response and closes the connection. No
// byte ranges, no keep-alive, no request bodies. Any local process can connect, so connections are
// capped (at the cap a new connection takes the place of the oldest one still without a complete
// head, and is refused only when every one has sent its head), a head must be complete within the
// head time-out, and a shortage of descriptors or memory only pauses accepting.
//
// Owned by std::shared_ptr. Everything (the listener, every connection, every handler call) runs
// on the server's own strand, and requests are handled strictly one at a time in the order their
// heads completed: the next handler call starts only when the previous one has returned. A handler
// that waits (on a timer, say) therefore delays every other request, but never blocks a thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/strand.hpp>

#include "base/Error.hpp"

namespace pellora::engine {

class LoopbackHTTPServer : public std::enable_shared_from_this<LoopbackHTTPServer> {
public:
    struct Request {
        std::string method;                        // the first token of the request line, as sent
        std::string path;                          // percent-decoded
        std::map<std::string, std::string> query;  // decoded; a repeated name keeps its last value

        friend bool operator==(const Request&, const Request&) = default;
    };

    struct Response {
        int status = 200;
        std::string contentType;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;  // extra header lines

        friend bool operator==(const Response&, const Response&) = default;
    };

    class ServerError : public base::Error {
    public:
        // The listener could not be bound; `message` says why.
        static ServerError failedToStart(std::string message);
        const std::string& message() const noexcept { return m_message; }

    private:
        explicit ServerError(std::string message);
        std::string m_message;
    };

    // Runs on the server's strand; must not throw (a failure closes the connection unanswered).
    using Handler = std::function<asio::awaitable<Response>(Request)>;

    static constexpr std::size_t kReadChunk = 16384;
    static constexpr std::size_t kMaxHeadBytes = 65536;
    static constexpr std::size_t kMaxConnections = 64;
    static constexpr std::chrono::milliseconds kHeadTimeout{10000};

    // Nothing listens yet. Beyond `maxConnections`, the oldest connection still reading its head
    // is closed to make room; a connection is closed at once only when none is.
    static std::shared_ptr<LoopbackHTTPServer> create(asio::any_io_executor executor, Handler handler,
                                                      std::size_t maxConnections = kMaxConnections,
                                                      std::chrono::milliseconds headTimeout = kHeadTimeout);
    ~LoopbackHTTPServer();
    LoopbackHTTPServer(const LoopbackHTTPServer&) = delete;
    LoopbackHTTPServer& operator=(const LoopbackHTTPServer&) = delete;

    // Binds 127.0.0.1 on a free port and starts accepting; returns the port. Throws ServerError.
    // A second call while listening returns the same port.
    asio::awaitable<std::uint16_t> start();
    // Closes the listener: new connections are refused from then on. Connections already accepted
    // are answered as usual. Harmless before start() and when repeated.
    asio::awaitable<void> stop();

    // The request of a head (the bytes before the first blank line): absent when its request line
    // has fewer than two tokens or its target is not a path starting with exactly one "/", which is
    // answered "400 bad request" without calling the handler.
    static std::optional<Request> parseHead(std::string_view head);
    // The bytes of a response: status line, Content-Type, the extra headers, Content-Length,
    // "Connection: close", the blank line and the body.
    static std::string serialize(const Response& response);

private:
    struct Pending {
        std::shared_ptr<asio::ip::tcp::socket> socket;
        std::optional<Request> request;
    };

    LoopbackHTTPServer(asio::any_io_executor executor, Handler handler, std::size_t maxConnections,
                       std::chrono::milliseconds headTimeout);

    asio::awaitable<void> acceptLoop(std::shared_ptr<asio::ip::tcp::acceptor> acceptor);
    asio::awaitable<void> readHead(std::shared_ptr<asio::ip::tcp::socket> socket, std::uint64_t number);
    // Closes the oldest connection still reading its head; false when there is none.
    bool evictOneReadingItsHead();
    asio::awaitable<void> serveQueue();
    static asio::awaitable<void> respond(std::shared_ptr<asio::ip::tcp::socket> socket, std::string bytes);

    asio::strand<asio::any_io_executor> m_strand;
    Handler m_handler;
    const std::size_t m_maxConnections;
    const std::chrono::milliseconds m_headTimeout;
    // Connections open now; each one's socket gives its count back when the last holder lets go.
    std::shared_ptr<std::atomic<std::size_t>> m_open = std::make_shared<std::atomic<std::size_t>>(0);
    // Of those, the ones closed to make room that have not gone yet: they no longer count.
    std::shared_ptr<std::atomic<std::size_t>> m_evicting = std::make_shared<std::atomic<std::size_t>>(0);
    struct Reading {
        std::weak_ptr<asio::ip::tcp::socket> socket;
        std::shared_ptr<std::atomic<bool>> evicted;
    };
    // On the strand.
    std::shared_ptr<asio::ip::tcp::acceptor> m_acceptor;
    std::optional<std::uint16_t> m_port;
    std::deque<Pending> m_pending;
    bool m_serving = false;
    // The connections still reading their head, by accept order (oldest first).
    std::map<std::uint64_t, Reading> m_reading;
    std::uint64_t m_accepted = 0;
};

}  // namespace pellora::engine
