#pragma once
// Helpers for the stream server tests: a running server on a small thread pool, blocking loopback
// clients that speak raw bytes, and byte sources whose behaviour the test controls.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>

#include "core/streaming/StreamByteSource.hpp"
#include "core/streaming/StreamServer.hpp"
#include "support/RunCommand.hpp"
#include "support/RunToEnd.hpp"

namespace pellora::test {

// Bytes 0..n-1 of a fixed pattern, so any slice can be checked.
std::string patternBytes(std::int64_t offset, std::int64_t count);
void writePatternFile(const std::filesystem::path& path, std::int64_t size);

class ServerHarness {
public:
    explicit ServerHarness(int chunkSize = core::StreamServer::defaultChunkSize, int maxConnections = 256,
                           std::chrono::milliseconds headTimeout = core::StreamServer::defaultHeadTimeout);
    ~ServerHarness();

    template <class T>
    T await(asio::awaitable<T> work) {
        return pellora::test::runToEnd(m_pool, std::move(work));
    }
    void await(asio::awaitable<void> work) { pellora::test::runToEnd(m_pool, std::move(work)); }

    core::StreamServer& server() { return *m_server; }
    const std::shared_ptr<core::StreamServer>& serverPtr() { return m_server; }
    asio::any_io_executor executor() { return m_pool.get_executor(); }
    std::uint16_t port();
    core::StreamEndpoint registerSource(std::shared_ptr<core::StreamByteSource> source, const std::string& name);
    // Waits (without sleeping) until the server's connection count reaches the value.
    void waitForConnectionCount(std::size_t count);

private:
    asio::thread_pool m_pool{2};
    std::shared_ptr<core::StreamServer> m_server;
};

// A blocking client on its own socket; every read gives up after 20 s so a fault fails the test.
class RawClient {
public:
    explicit RawClient(std::uint16_t port);

    void send(const std::string& bytes);
    // Reads one response: the head and, by its Content-Length, the body (none when bodyless).
    struct Response {
        int status = 0;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        std::string header(const std::string& name) const;
        std::vector<std::string> headerNames() const;
    };
    Response readResponse(bool bodyless = false);
    // The next count bytes after what was read (fewer when the server closes first).
    std::string readBytes(std::size_t count);
    // Everything until the server closes the connection.
    std::string readToEnd();
    // True when the server has closed the connection (the next read sees end of file).
    bool closedByServer();
    void shutdownSend();
    // Sends the bytes and the end of input together.
    void sendThenFinish(const std::string& bytes);
    asio::ip::tcp::socket& socket() { return m_socket; }

private:
    std::size_t readSome();

    asio::io_context m_context;
    asio::ip::tcp::socket m_socket;
    std::string m_pending;
};

std::string getRequest(const std::string& target, std::uint16_t port, const std::string& extra = {},
                       const std::string& method = "GET", const std::string& version = "HTTP/1.1");
std::string targetOf(const core::StreamEndpoint& endpoint);

// A byte source in memory whose reads and hints the test can watch and steer.
class ScriptedSource final : public core::StreamByteSource {
public:
    explicit ScriptedSource(std::int64_t length, std::string contentType = "video/mp4");

    std::int64_t length() const override { return m_length; }
    std::string contentType() const override { return m_contentType; }
    asio::awaitable<core::ByteBuffer> readInto(std::int64_t offset, std::int64_t length,
                                               core::ByteBuffer buffer) override;
    asio::awaitable<void> prioritize(std::int64_t offset, std::int64_t length) override;

    // Reads numbered from 0; the read with this number fails (throws shortRead... as given).
    void failRead(int number) { m_failRead = number; }
    // Every read parks until it is cancelled.
    void parkReads() { m_park = true; }
    std::vector<std::pair<std::int64_t, std::int64_t>> prioritizeCalls();
    int readsStarted() const { return m_reads.load(); }
    // Reads that were handed a buffer too small for them, so had to allocate.
    int readsThatAllocated() const { return m_allocations.load(); }
    // Resolved when a read has parked.
    std::future<void> parked() { return m_parkedPromise.get_future(); }

private:
    std::int64_t m_length;
    std::string m_contentType;
    std::atomic<int> m_reads{0};
    std::atomic<int> m_allocations{0};
    int m_failRead = -1;
    bool m_park = false;
    std::promise<void> m_parkedPromise;
    std::atomic<bool> m_parkedSignalled{false};
    std::mutex m_mutex;
    std::vector<std::pair<std::int64_t, std::int64_t>> m_prioritizeCalls;
};

// The shared process runner (support/RunCommand.hpp).
using pellora::test::CommandResult;
using pellora::test::runCommand;

}  // namespace pellora::test
