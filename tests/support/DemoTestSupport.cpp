/*
 * Implements a blocking loopback client on raw sockets, for tests that need exact control over the
 * bytes sent. asio connects and writes, while reading uses recv directly so that the receive
 * timeout applies. exchange runs one whole conversation, and connects only probes the port.
 */
#include "support/DemoTestSupport.hpp"

#include <cstdio>
#include <stdexcept>

#include <sys/socket.h>
#include <sys/time.h>

#include <asio/connect.hpp>
#include <asio/ip/address_v4.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

namespace pellora::test {

RawClient::RawClient(std::uint16_t port) : m_socket(m_context) {
    m_socket.connect({asio::ip::address_v4::loopback(), port});
    // After 20 s without data recv fails with EAGAIN, which readToEnd turns into an exception.
    timeval timeout{.tv_sec = 20, .tv_usec = 0};
    ::setsockopt(m_socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

void RawClient::send(const std::string& bytes) { asio::write(m_socket, asio::buffer(bytes)); }

void RawClient::shutdownSend() { m_socket.shutdown(asio::ip::tcp::socket::shutdown_send); }

std::string RawClient::readToEnd() {
    std::string out;
    char chunk[4096];
    for (;;) {
        const ssize_t count = ::recv(m_socket.native_handle(), chunk, sizeof chunk, 0);
        if (count > 0) {
            out.append(chunk, static_cast<std::size_t>(count));
            continue;
        }
        // Zero means an orderly close; after a reset the bytes received so far are still returned.
        if (count == 0 || errno == ECONNRESET) return out;
        if (errno == EINTR) continue;
        throw std::runtime_error("the server neither answered nor closed the connection");
    }
}

std::string exchange(std::uint16_t port, const std::string& bytes) {
    RawClient client(port);
    client.send(bytes);
    return client.readToEnd();
}

bool connects(std::uint16_t port) {
    asio::io_context context;
    asio::ip::tcp::socket socket(context);
    std::error_code error;
    // This overload reports a refusal through error instead of throwing.
    socket.connect({asio::ip::address_v4::loopback(), port}, error);
    return !error;
}

}  // namespace pellora::test
