#pragma once
// A loopback HTTP/1.1 server on its own thread for tests of HTTP clients: every request head is
// handed to the test's handler, whose answer (status line, headers and body) is written back as it
// stands, then the connection is closed.

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read_until.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "base/Url.hpp"

namespace pellora::engine::testing {

class LoopbackHttpServer {
public:
    // Request head in ("GET /path HTTP/1.1\r\n..."), complete response out.
    using Handler = std::function<std::string(const std::string& head)>;

    explicit LoopbackHttpServer(Handler handler)
        : m_handler(std::move(handler)),
          m_acceptor(m_context, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
        asio::co_spawn(m_context, acceptLoop(), asio::detached);
        m_thread = std::thread([this] { m_context.run(); });
    }
    ~LoopbackHttpServer() {
        m_context.stop();
        m_thread.join();
    }
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(m_acceptor.local_endpoint().port()); }
    base::Url url(const std::string& path) const { return *base::Url::parse(origin() + path); }
    int requests() const { return m_requests.load(); }

    // The path of a request head's request line.
    static std::string pathOf(const std::string& head) {
        const auto start = head.find(' ') + 1;
        return head.substr(start, head.find(' ', start) - start);
    }
    // A complete response with a body and its length.
    static std::string response(int status, const std::string& headers, const std::string& body) {
        return "HTTP/1.1 " + std::to_string(status) + " X\r\n" + headers + "Content-Length: " +
               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }

private:
    asio::awaitable<void> acceptLoop() {
        for (;;) {
            asio::ip::tcp::socket socket = co_await m_acceptor.async_accept(asio::use_awaitable);
            asio::co_spawn(m_context, serve(std::move(socket)), asio::detached);
        }
    }
    asio::awaitable<void> serve(asio::ip::tcp::socket socket) {
        try {
            std::string head;
            co_await asio::async_read_until(socket, asio::dynamic_buffer(head), "\r\n\r\n", asio::use_awaitable);
            ++m_requests;
            const std::string answer = m_handler(head);
            co_await asio::async_write(socket, asio::buffer(answer), asio::use_awaitable);
            socket.shutdown(asio::ip::tcp::socket::shutdown_both);
        } catch (const std::exception&) {
        }
    }

    Handler m_handler;
    asio::io_context m_context;
    asio::ip::tcp::acceptor m_acceptor;
    std::thread m_thread;
    std::atomic<int> m_requests{0};
};

}  // namespace pellora::engine::testing
