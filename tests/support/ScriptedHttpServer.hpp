#pragma once
// A loopback HTTP/1.1 server on its own thread for tests of HTTP clients: each connection reads
// one request head and hands the socket to the test's script, with whatever it has read so far
// (the head and perhaps some of the body).

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "base/Url.hpp"

namespace pellora::testsupport {

class ScriptedServer {
public:
    using Script = std::function<asio::awaitable<void>(asio::ip::tcp::socket&, const std::string& requestHead)>;

    explicit ScriptedServer(Script script)
        : m_script(std::move(script)),
          m_acceptor(m_context, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
        asio::co_spawn(m_context, acceptLoop(), asio::detached);
        m_thread = std::thread([this] { m_context.run(); });
    }
    ~ScriptedServer() {
        m_context.stop();
        m_thread.join();
    }
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    std::uint16_t port() const { return m_acceptor.local_endpoint().port(); }
    base::Url url(const std::string& path) const {
        return *base::Url::parse("http://127.0.0.1:" + std::to_string(port()) + path);
    }
    int requests() const { return m_requests.load(); }
    // The most connections that were open at once.
    int mostOpen() const { return m_mostOpen.load(); }

private:
    asio::awaitable<void> acceptLoop() {
        for (;;) {
            asio::ip::tcp::socket socket = co_await m_acceptor.async_accept(asio::use_awaitable);
            asio::co_spawn(m_context, serve(std::move(socket)), asio::detached);
        }
    }
    asio::awaitable<void> serve(asio::ip::tcp::socket socket) {
        m_mostOpen = std::max(m_mostOpen.load(), ++m_open);
        try {
            std::string head;
            co_await asio::async_read_until(socket, asio::dynamic_buffer(head), "\r\n\r\n", asio::use_awaitable);
            ++m_requests;
            co_await m_script(socket, head);
        } catch (const std::exception&) {
        }
        --m_open;
    }

    Script m_script;
    asio::io_context m_context;
    asio::ip::tcp::acceptor m_acceptor;
    std::thread m_thread;
    std::atomic<int> m_requests{0};
    int m_open = 0;  // server thread only
    std::atomic<int> m_mostOpen{0};
};

// Takes a view: g++ 12 may destroy a temporary argument of a `co_await` expression twice, so
// callers pass literals or named strings.
inline asio::awaitable<void> writeText(asio::ip::tcp::socket& socket, std::string_view text) {
    co_await asio::async_write(socket, asio::buffer(text), asio::use_awaitable);
}

// Waits until the peer closes the connection.
inline asio::awaitable<void> awaitClose(asio::ip::tcp::socket& socket) {
    std::string sink;
    try {
        for (;;) {
            co_await asio::async_read(socket, asio::dynamic_buffer(sink), asio::transfer_at_least(1),
                                      asio::use_awaitable);
        }
    } catch (const std::exception&) {
    }
}

}  // namespace pellora::testsupport
