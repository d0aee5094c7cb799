/*
 * Gives the stream server tests both ends of a connection and the bytes between them.
 * ServerHarness runs the server's coroutines on its pool and blocks the test thread until they
 * end. RawClient talks to the port over a plain blocking socket and keeps received but unread
 * bytes in m_pending, so its read methods can follow one another on one connection. ScriptedSource
 * serves the same pattern that patternBytes() computes, which lets a test check a received slice
 * from its offset alone.
 */
#include "core/streaming/support/StreamTestSupport.hpp"

#include <string>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <fmt/format.h>
#include <asio/connect.hpp>
#include <asio/read.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "base/text/Text.hpp"
#include "core/streaming/ByteRangeSelection.hpp"

namespace pellora::test {

// A byte depends only on its absolute position, so slices cut anywhere agree. Position 1 gives 131
// and position 2 gives 262 & 255 = 6. Without the at / 251 term the pattern would repeat every 256
// bytes, and a read shifted by 256 would go unnoticed; with it, position 0 gives 0 and position
// 256 gives 1.
std::string patternBytes(std::int64_t offset, std::int64_t count) {
    std::string bytes(static_cast<std::size_t>(count), '\0');
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t at = offset + i;
        bytes[static_cast<std::size_t>(i)] = static_cast<char>((at * 131 + at / 251) & 0xff);
    }
    return bytes;
}

void writePatternFile(const std::filesystem::path& path, std::int64_t size) {
    std::ofstream out(path, std::ios::binary);
    const std::int64_t block = 1 << 20;
    // One block at a time keeps memory at about 1 MiB whatever the size; the last block is cut to
    // what is left.
    for (std::int64_t at = 0; at < size; at += block) out << patternBytes(at, std::min(block, size - at));
}

ServerHarness::ServerHarness(int chunkSize, int maxConnections, std::chrono::milliseconds headTimeout)
    : m_server(core::StreamServer::create(m_pool.get_executor(), chunkSize, maxConnections, headTimeout)) {}

ServerHarness::~ServerHarness() {
    // The order matters: stop() is a coroutine that needs the pool's threads, and join() waits for
    // the pool's remaining work before the members go away.
    await(m_server->stop());
    m_server.reset();
    m_pool.join();
}

std::uint16_t ServerHarness::port() { return await(m_server->start()); }

core::StreamEndpoint ServerHarness::registerSource(std::shared_ptr<core::StreamByteSource> source,
                                                   const std::string& name) {
    return await(m_server->registerStream(std::move(source), name));
}

void ServerHarness::waitForConnectionCount(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (std::size_t now = await(m_server->connectionCount()); now != count; now = await(m_server->connectionCount())) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("connection count never reached " + std::to_string(count) + " (it is " +
                                     std::to_string(now) + ")");
        }
        std::this_thread::yield();
    }
}

RawClient::RawClient(std::uint16_t port) : m_socket(m_context) {
    m_socket.connect({asio::ip::address_v4::loopback(), port});
    timeval timeout{20, 0};
    ::setsockopt(m_socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
}

void RawClient::send(const std::string& bytes) { asio::write(m_socket, asio::buffer(bytes)); }

void RawClient::shutdownSend() { m_socket.shutdown(asio::socket_base::shutdown_send); }

void RawClient::sendThenFinish(const std::string& bytes) {
    // Corked, the bytes and the end of input leave in one segment.
    int on = 1;
    ::setsockopt(m_socket.native_handle(), IPPROTO_TCP, TCP_CORK, &on, sizeof(on));
    send(bytes);
    shutdownSend();
}

// Adds what one recv delivers to m_pending and returns its size. Zero means the connection ended;
// a time-out throws instead, so callers can't mistake a silent server for a closed one.
std::size_t RawClient::readSome() {
    std::array<char, 65536> chunk{};
    // recv itself, not asio's blocking read: that one waits again without limit once the receive
    // time-out passes, so a server that never answers would hang the test instead of failing it.
    ssize_t n = 0;
    do {
        n = ::recv(m_socket.native_handle(), chunk.data(), chunk.size(), 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        throw std::runtime_error("timed out waiting for the server");
    if (n <= 0) return 0;  // closed, or reset (which counts as closing)
    m_pending.append(chunk.data(), static_cast<std::size_t>(n));
    return static_cast<std::size_t>(n);
}

RawClient::Response RawClient::readResponse(bool bodyless) {
    std::size_t end;
    while ((end = m_pending.find("\r\n\r\n")) == std::string::npos) {
        if (readSome() == 0) throw std::runtime_error("connection closed before a response head: " + m_pending);
    }
    Response response;
    // Keeping the last header's own line break means find() below succeeds on the final line too;
    // the blank line is dropped with the erase.
    const std::string head = m_pending.substr(0, end + 2);
    m_pending.erase(0, end + 4);
    std::size_t lineEnd = head.find("\r\n");
    // In "HTTP/1.1 200 OK" the version and a space fill 9 characters, so the code is at 9 to 11.
    response.status = std::stoi(head.substr(9, 3));
    for (std::size_t at = lineEnd + 2; at < head.size();) {
        const std::size_t next = head.find("\r\n", at);
        const std::string line = head.substr(at, next - at);
        const auto colon = line.find(": ");
        response.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
        at = next + 2;
    }
    const std::string lengthText = response.header("Content-Length");
    // A response without a body, such as one to HEAD, may still state a length; waiting for those
    // bytes would run into the time-out.
    const std::size_t length = bodyless || lengthText.empty() ? 0 : std::stoul(lengthText);
    while (m_pending.size() < length) {
        if (readSome() == 0) break;
    }
    const std::size_t take = std::min(length, m_pending.size());
    response.body = m_pending.substr(0, take);
    m_pending.erase(0, take);
    return response;
}

std::string RawClient::readBytes(std::size_t count) {
    while (m_pending.size() < count) {
        if (readSome() == 0) break;
    }
    std::string bytes = m_pending.substr(0, std::min(count, m_pending.size()));
    m_pending.erase(0, bytes.size());
    return bytes;
}

std::string RawClient::readToEnd() {
    while (readSome() > 0) {
    }
    return std::exchange(m_pending, {});
}

// Bytes still unread count as not closed. With none, this blocks in recv until data, the end or
// the time-out, and data that arrives stays in m_pending.
bool RawClient::closedByServer() {
    if (!m_pending.empty()) return false;
    return readSome() == 0 && m_pending.empty();
}

std::string RawClient::Response::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (base::equalsAsciiCaseInsensitive(key, name)) return value;
    }
    return {};
}

std::vector<std::string> RawClient::Response::headerNames() const {
    std::vector<std::string> names;
    for (const auto& [key, value] : headers) names.push_back(key);
    return names;
}

// extra must end its own lines with a line break, as in "Range: bytes=0-9\r\n", because the final
// one written here is the blank line that ends the head.
std::string getRequest(const std::string& target, std::uint16_t port, const std::string& extra,
                       const std::string& method, const std::string& version) {
    return fmt::format("{} {} {}\r\nHost: 127.0.0.1:{}\r\n{}\r\n", method, target, version, port, extra);
}

std::string targetOf(const core::StreamEndpoint& endpoint) { return endpoint.url.path; }

ScriptedSource::ScriptedSource(std::int64_t length, std::string contentType)
    : m_length(length), m_contentType(std::move(contentType)) {}

asio::awaitable<core::ByteBuffer> ScriptedSource::readInto(std::int64_t offset, std::int64_t length,
                                                           core::ByteBuffer buffer) {
    const int number = m_reads++;
    if (m_park) {
        asio::steady_timer forever(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
        // A promise can be set once; a second set_value() throws, so later parked reads skip it.
        if (!m_parkedSignalled.exchange(true)) m_parkedPromise.set_value();
        co_await forever.async_wait(asio::use_awaitable);  // ends only by cancellation
    }
    if (number == m_failRead) throw core::StreamSourceError::fileUnavailable(EIO);
    // Reads are clipped at the end: of 100 bytes, 20 asked at offset 90 give 10, and offset 100
    // gives an empty buffer.
    const std::int64_t n = std::min(length, m_length - offset);
    if (n <= 0) co_return core::ByteBuffer{};
    const std::string bytes = patternBytes(offset, n);
    if (buffer.capacity() < bytes.size()) ++m_allocations;
    buffer.resize(bytes.size());
    std::copy(bytes.begin(), bytes.end(), buffer.data());
    co_return buffer;
}

asio::awaitable<void> ScriptedSource::prioritize(std::int64_t offset, std::int64_t length) {
    const std::lock_guard lock(m_mutex);
    m_prioritizeCalls.emplace_back(offset, length);
    co_return;
}

std::vector<std::pair<std::int64_t, std::int64_t>> ScriptedSource::prioritizeCalls() {
    const std::lock_guard lock(m_mutex);
    return m_prioritizeCalls;
}

}  // namespace pellora::test
