#pragma once
// Helpers for the demo-mode tests: a small thread pool to run awaitables on, and a blocking
// loopback client that speaks raw bytes.

#include <cstdint>
#include <future>
#include <string>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>
#include "support/RunCommand.hpp"
#include "support/RunToEnd.hpp"

namespace pellora::test {

class Pool {
public:
    template <class T>
    T await(asio::awaitable<T> work) {
        return pellora::test::runToEnd(m_pool, std::move(work));
    }
    asio::any_io_executor executor() { return m_pool.get_executor(); }

private:
    asio::thread_pool m_pool{2};
};

// A client on its own socket; every read gives up after 20 s so a fault fails the test.
class RawClient {
public:
    explicit RawClient(std::uint16_t port);
    void send(const std::string& bytes);
    // Ends the client's side: the server sees the end of the request stream.
    void shutdownSend();
    // Everything until the server closes the connection (a reset counts as closing).
    std::string readToEnd();

private:
    asio::io_context m_context;
    asio::ip::tcp::socket m_socket;
};

// Sends the bytes on a new connection and returns everything the server answers.
std::string exchange(std::uint16_t port, const std::string& bytes);
// Whether a connection to 127.0.0.1 at the port is accepted.
bool connects(std::uint16_t port);

// The shared process runner (support/RunCommand.hpp).
using pellora::test::CommandResult;
using pellora::test::runCommand;

}  // namespace pellora::test
