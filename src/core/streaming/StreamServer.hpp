#pragma once
// The loopback HTTP/1.1 server the video engine reads streams from. A byte source registered under
// a file name gets an unguessable token and a URL "http://127.0.0.1:<port>/<token>/<name>"; revoking
// the token forgets it and closes the connections serving it. Listens on 127.0.0.1 only, on a free
// port, from the first registration (or start()) until stop(). At the connection cap a new
// connection takes the place of the oldest one that has not sent a complete request head yet.
//
// A service owned by std::shared_ptr: its state lives on its own strand; every public operation is
// an awaitable that runs there and resumes on the caller's executor. Each accepted connection is a
// ServerConnection on a strand of its own over one of the process's stream connection threads
// ("pellora.strm.tx", one io_context each, taken in turn), so connections send in parallel.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include "base/Error.hpp"
#include "base/Url.hpp"
#include "base/Uuid.hpp"
#include "base/async/Service.hpp"
#include "core/streaming/StreamByteSource.hpp"

namespace pellora::core {

class ServerConnection;

class StreamServerError : public base::Error {
public:
    enum class Kind { failedToStart, notRunning };

    static StreamServerError failedToStart(std::string text);
    static StreamServerError notRunning();

    Kind kind() const noexcept { return m_kind; }
    // For failedToStart: what went wrong ("no port", "bad url", or the system's description).
    const std::string& text() const noexcept { return m_text; }

    friend bool operator==(const StreamServerError& a, const StreamServerError& b) {
        return a.m_kind == b.m_kind && a.m_text == b.m_text;
    }

private:
    StreamServerError(Kind kind, std::string text);

    Kind m_kind;
    std::string m_text;
};

// One registered stream.
struct StreamEndpoint {
    std::string token;  // 32 lower-case hexadecimal digits
    base::Url url;

    friend bool operator==(const StreamEndpoint&, const StreamEndpoint&) = default;
};

class StreamServer : public base::Service<StreamServer> {
public:
    static constexpr int defaultChunkSize = 262144;
    // How long a connection may take to send a complete request head, from its start and from the
    // end of each answer.
    static constexpr std::chrono::milliseconds defaultHeadTimeout{10000};

    struct Entry {
        std::shared_ptr<StreamByteSource> source;
        std::string filename;  // as registered, before cleaning
    };

    // A chunk size of 4096 or less becomes 4096. Nothing is bound yet.
    static std::shared_ptr<StreamServer> create(asio::any_io_executor executor, int chunkSize = defaultChunkSize,
                                                int maxConnections = 256,
                                                std::chrono::milliseconds headTimeout = defaultHeadTimeout);
    ~StreamServer();

    int chunkSize() const noexcept { return m_chunkSize; }
    int maxConnections() const noexcept { return m_maxConnections; }

    // The bound port; absent while not running.
    asio::awaitable<std::optional<std::uint16_t>> port();
    // Binds the listener once; concurrent and later calls share the result. Throws StreamServerError.
    asio::awaitable<std::uint16_t> start();
    // Stops listening, forgets every registration and closes every connection; returns once every
    // connection has ended.
    asio::awaitable<void> stop();
    // Starts the server when needed and registers the source under a fresh token.
    asio::awaitable<StreamEndpoint> registerStream(std::shared_ptr<StreamByteSource> source, std::string filename);
    // Forgets the registration and closes the connections serving it; an unknown token is ignored.
    asio::awaitable<void> revoke(std::string token);
    asio::awaitable<void> revokeAll();
    asio::awaitable<std::size_t> registrationCount();
    asio::awaitable<std::size_t> connectionCount();
    // How often accepting paused for want of descriptors or memory.
    asio::awaitable<std::size_t> acceptPauseCount();

    // Called by ServerConnection: the registration of a token, recording the connection as serving
    // it; that the connection no longer serves it; that the connection has ended.
    asio::awaitable<std::optional<Entry>> lookup(std::string token, base::Uuid connection);
    asio::awaitable<void> release(std::string token, base::Uuid connection);
    asio::awaitable<void> connectionEnded(base::Uuid connection);

private:
    StreamServer(asio::any_io_executor executor, int chunkSize, int maxConnections,
                 std::chrono::milliseconds headTimeout);

    // On the strand.
    std::uint16_t bindListener();
    void stopOnStrand();
    asio::awaitable<void> stopAndDrain();
    void revokeOnStrand(const std::string& token);
    void admit(asio::ip::tcp::socket socket);
    // At the cap: closes the oldest connection that has not sent a complete request head yet, so
    // clients that connect and say nothing cannot lock out the player. False when every connection
    // has sent one.
    bool evictSilentConnection();
    asio::awaitable<void> acceptLoop(std::shared_ptr<asio::ip::tcp::acceptor> acceptor);

    int m_chunkSize;
    int m_maxConnections;
    std::chrono::milliseconds m_headTimeout;
    std::size_t m_acceptPauses = 0;
    std::shared_ptr<asio::ip::tcp::acceptor> m_acceptor;
    std::optional<std::uint16_t> m_port;
    std::unordered_map<std::string, Entry> m_entries;
    std::map<base::Uuid, std::shared_ptr<ServerConnection>> m_connections;
    std::vector<base::Uuid> m_admissionOrder;  // the connections, oldest first
    std::set<base::Uuid> m_evicted;            // closing to make room; no longer counted
    std::unordered_map<std::string, std::set<base::Uuid>> m_activeByToken;
    asio::steady_timer m_drained;  // never expires; cancelled when the last connection ends
};

}  // namespace pellora::core
