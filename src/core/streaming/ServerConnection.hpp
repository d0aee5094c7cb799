#pragma once
// One client connection of the stream server: reads request heads (keep-alive, pipelined requests
// buffered up to 64 KiB), checks Host and Origin, finds the byte source by the token in the path and
// answers with the whole body, one byte range, or a short plain-text error. Bytes that lie in a file
// go out with sendfile as far as they are there; other bodies go out in chunks with exactly one read
// ahead of the send. The source is asked to prioritise the next 8 MiB before the first byte and
// after every 4 MiB sent.
//
// A connection that has not sent a complete head within the head time-out (counted from its start,
// and again from the end of each answer) is closed, so an idle client cannot hold a slot; at the
// server's connection cap the oldest connection still without a complete head makes room. A peer that
// finishes sending still gets the answer under way, unless nothing is sent for a head time-out.
//
// Owned by std::shared_ptr (the server's table, and its own pending work). Everything runs on the
// connection's own strand, the executor of its socket; while it lives it counts as work of the
// server's executor, so that executor is not left to end before the connection has.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include "base/Uuid.hpp"
#include "core/streaming/HTTPRequest.hpp"
#include "core/streaming/HTTPResponseHead.hpp"
#include "core/streaming/StreamServer.hpp"

namespace pellora::core {

class ServerConnection : public std::enable_shared_from_this<ServerConnection> {
public:
    static constexpr std::size_t kMaxReceive = 16384;
    static constexpr std::size_t kBufferHighWater = 65535;
    static constexpr std::int64_t kPrioritizeWindow = 8388608;
    static constexpr std::int64_t kPrioritizeEvery = 4194304;
    static constexpr std::int64_t kMostPerSendfile = 1 << 30;

    // The socket's executor must be the connection's own strand.
    ServerConnection(base::Uuid id, asio::ip::tcp::socket socket, std::shared_ptr<StreamServer> server,
                     std::uint16_t port, int chunkSize,
                     std::chrono::milliseconds headTimeout = StreamServer::defaultHeadTimeout);

    const base::Uuid& id() const noexcept { return m_id; }
    // Whether the client has sent a complete request head yet; read from any thread.
    bool hasSentHead() const noexcept { return m_sentHead.load(std::memory_order_relaxed); }
    // Starts reading and the request loop; a second call does nothing. Posts to the strand.
    void start();
    // The first step of closing, used by the server on revoke and stop: no further byte is sent,
    // the work in progress is cancelled and the socket closed. Posts to the strand.
    void shutDown();

    // The checks of a request's origin, and the token in a request target.
    static bool isAllowedHost(std::string_view host, std::uint16_t port);
    static bool isAllowedOrigin(std::string_view origin);
    static std::optional<std::string> streamToken(std::string_view target);

private:
    // On the strand.
    void startOnStrand();
    void receiveMore();
    void handleReceive(const std::error_code& error, std::size_t count);
    void finishInput(bool force);
    // After the input ended during an answer: closes once a head time-out passes with nothing sent
    // (a peer that went away while the body waits for pieces), else watches again.
    void watchAnswerAfterInputEnded();
    void closeFirstStep();
    void resumeWaiter();
    asio::awaitable<std::optional<HTTPRequest>> nextRequest();
    asio::awaitable<void> run();
    asio::awaitable<void> close();
    asio::awaitable<void> sendParseError(const HTTPParseError& error);
    asio::awaitable<bool> sendPlain(int status, bool isHead, bool closeAfter);
    asio::awaitable<bool> handle(const HTTPRequest& request);
    asio::awaitable<void> serve(const StreamServer::Entry& entry, const HTTPRequest& request, bool keepAlive);
    asio::awaitable<void> sendBody(StreamByteSource& source, std::int64_t start, std::int64_t end);
    asio::awaitable<void> send(std::string_view bytes);
    asio::awaitable<void> send(const ByteBuffer& bytes);
    asio::awaitable<void> sendFile(const FileSpan& span);
    asio::awaitable<void> throwIfCancelled();

    // Declared first so it is released last: the server's executor (and the pool under it) must
    // outlive every member, the server reference among them, even where that is the last one.
    asio::any_io_executor m_serverWork;
    base::Uuid m_id;
    asio::ip::tcp::socket m_socket;
    std::shared_ptr<StreamServer> m_server;
    std::uint16_t m_port;
    int m_chunkSize;
    std::chrono::milliseconds m_headTimeout;
    std::string m_buffer;
    std::array<char, kMaxReceive> m_receiveBuffer{};
    bool m_receiving = false;
    bool m_ended = false;
    bool m_closed = false;
    bool m_serving = false;
    bool m_started = false;
    std::atomic<bool> m_sentHead{false};
    asio::steady_timer m_waiter;
    bool m_waiting = false;
    asio::steady_timer m_endedWatch;
    std::uint64_t m_sends = 0;  // completed sends, to tell an answer that moves from one that waits
    asio::cancellation_signal m_cancel;
    std::array<ByteBuffer, 2> m_buffers;  // the buffered path's, kept between chunks and answers
};

}  // namespace pellora::core
