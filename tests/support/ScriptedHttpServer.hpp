#pragma once
// A loopback HTTP/1.1 server on its own thread for tests of HTTP clients: each connection reads
// one request head and hands the socket to the test's script, with whatever it has read so far
// (the head and perhaps some of the body). Made with a handler instead, the server writes back the
// complete response the handler returns for the head as it stands, then closes the connection.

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

namespace pellora::test {

class ScriptedHttpServer {
public:
    using Script = std::function<asio::awaitable<void>(asio::ip::tcp::socket&, const std::string& requestHead)>;
    // Request head in ("GET /path HTTP/1.1\r\n..."), complete response out.
    using Handler = std::function<std::string(const std::string& requestHead)>;

    explicit ScriptedHttpServer(Script script)
        : m_script(std::move(script)),
          m_acceptor(m_context, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
        asio::co_spawn(m_context, acceptLoop(), asio::detached);
        m_thread = std::thread([this] { m_context.run(); });
    }
    explicit ScriptedHttpServer(Handler handler)
        : m_handler(std::move(handler)),
          m_acceptor(m_context, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
        asio::co_spawn(m_context, acceptLoop(), asio::detached);
        m_thread = std::thread([this] { m_context.run(); });
    }
    ~ScriptedHttpServer() {
        m_context.stop();
        m_thread.join();
    }
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    std::uint16_t port() const { return m_acceptor.local_endpoint().port(); }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port()); }
    base::Url url(const std::string& path) const { return *base::Url::parse(origin() + path); }
    int requests() const { return m_requests.load(); }
    // The most connections that were open at once.
    int mostOpen() const { return m_mostOpen.load(); }

    // The path of a request head's request line.
    static std::string pathOf(const std::string& head) {
        const auto start = head.find(' ') + 1;
        return head.substr(start, head.find(' ', start) - start);
    }
    // A complete response with a body and its length.
    static std::string response(int status, const std::string& headers, const std::string& body) {
        return "HTTP/1.1 " + std::to_string(status) + " X\r\n" + headers +
               "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }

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
            if (m_handler) {
                const std::string answer = m_handler(head);
                co_await asio::async_write(socket, asio::buffer(answer), asio::use_awaitable);
                socket.shutdown(asio::ip::tcp::socket::shutdown_both);
            } else {
                co_await m_script(socket, head);
            }
        } catch (const std::exception&) {
        }
        --m_open;
    }

    Script m_script;
    Handler m_handler;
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

}  // namespace pellora::test
