#include "core/streaming/ServerConnection.hpp"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <system_error>

#include <sys/sendfile.h>
#include <sys/socket.h>

#include <fmt/format.h>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "base/Url.hpp"
#include "base/async/Cancellation.hpp"
#include "base/text/Text.hpp"
#include "core/streaming/ByteRangeSelection.hpp"

namespace pellora::core {
namespace {

constexpr std::string_view kTerminator = "\r\n\r\n";

int statusFor(const HTTPParseError& error) {
    switch (error.kind()) {
        case HTTPParseError::Kind::headerTooLarge:
            return 431;
        case HTTPParseError::Kind::unsupportedVersion:
            return 505;
        case HTTPParseError::Kind::bodyNotSupported:
            return 501;
        case HTTPParseError::Kind::malformed:
            break;
    }
    return 400;
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A chunk read ahead of the send, or why it failed; kept until the send in progress is done.
struct ReadAhead {
    ByteBuffer bytes;
    std::exception_ptr error;
};

}  // namespace

ServerConnection::ServerConnection(base::Uuid id, asio::ip::tcp::socket socket, std::shared_ptr<StreamServer> server,
                                   std::uint16_t port, int chunkSize, std::chrono::milliseconds headTimeout)
    : m_serverWork(asio::prefer(server->strand(), asio::execution::outstanding_work.tracked)),
      m_id(id),
      m_socket(std::move(socket)),
      m_server(std::move(server)),
      m_port(port),
      m_chunkSize(chunkSize),
      m_headTimeout(headTimeout),
      m_waiter(m_socket.get_executor()),
      m_endedWatch(m_socket.get_executor()) {}

void ServerConnection::start() {
    asio::post(m_socket.get_executor(), [self = shared_from_this()] { self->startOnStrand(); });
}

void ServerConnection::shutDown() {
    asio::post(m_socket.get_executor(), [self = shared_from_this()] { self->closeFirstStep(); });
}

void ServerConnection::startOnStrand() {
    if (m_started || m_closed) return;
    m_started = true;
    receiveMore();
    auto self = shared_from_this();
    asio::co_spawn(m_socket.get_executor(), run(),
                   asio::bind_cancellation_slot(m_cancel.slot(), [self](const std::exception_ptr&) {
                       // Every way out of the request loop ends in closing and reporting to the server.
                       // The report's last step runs here with a hold on the server after the server
                       // has let go of us: we stay alive until it is done, so the server's executor
                       // (kept by m_serverWork) outlives that hold.
                       asio::co_spawn(
                           self->m_socket.get_executor(), [self] { return self->close(); }, asio::detached);
                   }));
}

void ServerConnection::receiveMore() {
    if (m_receiving || m_ended || m_buffer.size() > kBufferHighWater) return;
    m_receiving = true;
    m_socket.async_read_some(asio::buffer(m_receiveBuffer),
                             [self = shared_from_this()](const std::error_code& error, std::size_t count) {
                                 self->handleReceive(error, count);
                             });
}

void ServerConnection::handleReceive(const std::error_code& error, std::size_t count) {
    m_receiving = false;
    if (count > 0) m_buffer.append(m_receiveBuffer.data(), count);
    // A peer that finished sending right after its last bytes is seen finished together with
    // them, so a request followed at once by the end of input is answered in full.
    bool finished = error == asio::error::eof;
    if (!error && count > 0) {
        char probe = 0;
        finished = ::recv(m_socket.native_handle(), &probe, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
    }
    if (finished) {
        finishInput(false);
    } else if (error) {
        finishInput(true);
        resumeWaiter();
        return;
    } else {
        receiveMore();
    }
    resumeWaiter();
}

void ServerConnection::finishInput(bool force) {
    m_ended = true;
    if (!force) {
        // A peer that only finished sending still reads: the answer under way goes out in full,
        // requests already complete in the buffer are still answered, and then the connection
        // closes. A peer that went away altogether makes a send fail, which ends the answer; one
        // whose answer waits for pieces is let go after a head time-out without progress.
        resumeWaiter();
        if (m_serving) watchAnswerAfterInputEnded();
        return;
    }
    closeFirstStep();
}

void ServerConnection::watchAnswerAfterInputEnded() {
    m_endedWatch.expires_after(m_headTimeout);
    m_endedWatch.async_wait([weak = weak_from_this(), mark = m_sends](const std::error_code& error) {
        const auto self = weak.lock();
        if (error || !self || self->m_closed || !self->m_serving) return;
        if (self->m_sends == mark) {
            self->closeFirstStep();
        } else {
            self->watchAnswerAfterInputEnded();
        }
    });
}

void ServerConnection::closeFirstStep() {
    if (m_closed) return;
    m_closed = true;
    m_ended = true;
    m_cancel.emit(asio::cancellation_type::terminal);
    std::error_code ignored;
    m_socket.shutdown(asio::socket_base::shutdown_both, ignored);
    m_socket.close(ignored);
    resumeWaiter();
}

void ServerConnection::resumeWaiter() {
    if (m_waiting) m_waiter.cancel();
}

asio::awaitable<std::optional<HTTPRequest>> ServerConnection::nextRequest() {
    const auto deadline = asio::steady_timer::clock_type::now() + m_headTimeout;
    std::size_t scanned = 0;
    for (;;) {
        const auto terminator = m_buffer.find(kTerminator, scanned);
        if (terminator != std::string::npos) {
            const std::size_t n = terminator + kTerminator.size();
            m_sentHead.store(true, std::memory_order_relaxed);
            if (n > HTTPRequest::kMaxHeadBytes) throw HTTPParseError::headerTooLarge();
            HTTPRequest request = HTTPRequest::parse(std::string_view(m_buffer).substr(0, n));
            m_buffer.erase(0, n);
            receiveMore();
            co_return request;
        }
        scanned = m_buffer.size() < kTerminator.size() ? 0 : m_buffer.size() - kTerminator.size() + 1;
        if (m_buffer.size() > HTTPRequest::kMaxHeadBytes) throw HTTPParseError::headerTooLarge();
        if (m_ended || m_closed) co_return std::nullopt;
        // No complete head in time: the slot goes to someone else.
        if (asio::steady_timer::clock_type::now() >= deadline) co_return std::nullopt;
        if (!m_receiving && m_buffer.size() < 65536) receiveMore();
        // Park until input arrives, input ends, the connection closes or the head time-out passes;
        // each of them resumes us.
        m_waiter.expires_at(deadline);
        m_waiting = true;
        co_await m_waiter.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
        m_waiting = false;
        if (m_closed) co_return std::nullopt;
    }
}

asio::awaitable<void> ServerConnection::run() {
    auto self = shared_from_this();
    for (;;) {
        if (m_closed) co_return;
        co_await throwIfCancelled();
        std::optional<HTTPRequest> request;
        std::optional<HTTPParseError> parseError;
        try {
            request = co_await nextRequest();
        } catch (const HTTPParseError& error) {
            parseError = error;
        }
        if (parseError) {
            co_await sendParseError(*parseError);
            co_return;
        }
        if (!request) co_return;
        m_serving = true;
        bool again = false;
        try {
            again = co_await handle(*request);
        } catch (...) {
            again = false;
        }
        m_serving = false;
        if (!again) co_return;
    }
}

asio::awaitable<void> ServerConnection::close() {
    closeFirstStep();
    co_await m_server->connectionEnded(m_id);
}

asio::awaitable<void> ServerConnection::throwIfCancelled() {
    const asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
    if (m_closed || state.cancelled() != asio::cancellation_type::none) {
        base::throwCancellation();
    }
}

asio::awaitable<void> ServerConnection::sendParseError(const HTTPParseError& error) {
    try {
        co_await sendPlain(statusFor(error), false, true);
    } catch (...) {
        // The connection closes after the reply whether it went out or not.
    }
}

asio::awaitable<bool> ServerConnection::sendPlain(int status, bool isHead, bool closeAfter) {
    const std::string_view body = httpReasonPhrase(status);
    HTTPHeaderList headers{{"Content-Type", "text/plain; charset=utf-8"},
                           {"Content-Length", std::to_string(body.size())},
                           {"Cache-Control", "no-store"},
                           {"X-Content-Type-Options", "nosniff"}};
    if (status == 405) headers.emplace_back("Allow", "GET, HEAD");
    if (closeAfter) headers.emplace_back("Connection", "close");
    std::string message = httpResponseHead(status, headers);
    if (!isHead) message.append(body);
    try {
        co_await throwIfCancelled();
        co_await send(std::string_view(message));
    } catch (...) {
        co_return false;
    }
    co_return true;
}

bool ServerConnection::isAllowedHost(std::string_view host, std::uint16_t port) {
    const std::string lowered = base::toAsciiLower(host);
    return lowered == fmt::format("127.0.0.1:{}", port) || lowered == fmt::format("localhost:{}", port);
}

bool ServerConnection::isAllowedOrigin(std::string_view origin) {
    const auto url = base::Url::parse(origin);
    if (!url) return false;
    const auto host = url->decodedHost();
    if (!host || host->empty()) return false;
    const std::string lowered = base::toAsciiLower(*host);
    return lowered == "127.0.0.1" || lowered == "localhost" || lowered == "::1";
}

std::optional<std::string> ServerConnection::streamToken(std::string_view target) {
    const std::string_view path = target.substr(0, target.find_first_of("?#"));
    if (!path.starts_with('/')) return std::nullopt;
    const std::string_view rest = path.substr(1);
    const std::string_view candidate = rest.substr(0, rest.find('/'));
    if (candidate.size() != 32 || !std::all_of(candidate.begin(), candidate.end(), isHexDigit)) return std::nullopt;
    return base::toAsciiLower(candidate);
}

asio::awaitable<bool> ServerConnection::handle(const HTTPRequest& request) {
    const bool keepAlive = request.keepAlive();
    const bool isHead = request.method == "HEAD";
    const auto host = request.header("host");
    if (!host || !isAllowedHost(*host, m_port)) {
        co_await sendPlain(403, isHead, true);
        co_return false;
    }
    if (const auto origin = request.header("origin"); origin && !isAllowedOrigin(*origin)) {
        co_await sendPlain(403, isHead, true);
        co_return false;
    }
    if (request.method != "GET" && !isHead) {
        const bool sent = co_await sendPlain(405, false, !keepAlive);
        co_return sent&& keepAlive;
    }
    const auto token = streamToken(request.target);
    std::optional<StreamServer::Entry> entry;
    if (token) entry = co_await m_server->lookup(*token, m_id);
    if (!entry) {
        const bool sent = co_await sendPlain(404, isHead, !keepAlive);
        co_return sent&& keepAlive;
    }
    bool served = true;
    try {
        co_await serve(*entry, request, keepAlive);
    } catch (...) {
        served = false;
    }
    // Not awaited, so the next request need not wait for the server; it holds us (and so the
    // server and its executor) until it has run.
    asio::co_spawn(
        m_socket.get_executor(),
        [self = shared_from_this(), token = *token] { return self->m_server->release(token, self->m_id); },
        asio::detached);
    co_return served&& keepAlive;
}

asio::awaitable<void> ServerConnection::serve(const StreamServer::Entry& entry, const HTTPRequest& request,
                                              bool keepAlive) {
    StreamByteSource& source = *entry.source;
    const std::int64_t length = source.length();
    HTTPHeaderList headers{{"Accept-Ranges", "bytes"},
                           {"Content-Type", source.contentType()},
                           {"Cache-Control", "no-store"},
                           {"X-Content-Type-Options", "nosniff"}};
    if (!keepAlive) headers.emplace_back("Connection", "close");

    const ByteRangeSelection selection = parseByteRange(request.header("range"), length);
    std::int64_t start = 0;
    std::int64_t end = length;
    int status = 200;
    switch (selection.kind) {
        case ByteRangeSelection::Kind::unsatisfiable:
            headers.erase(headers.begin() + 1);  // no Content-Type
            headers.emplace_back("Content-Range", fmt::format("bytes */{}", length));
            headers.emplace_back("Content-Length", "0");
            co_await throwIfCancelled();
            co_await send(std::string_view(httpResponseHead(416, headers)));
            co_return;
        case ByteRangeSelection::Kind::range:
            start = selection.start;
            end = selection.end;
            status = 206;
            headers.emplace_back("Content-Range", fmt::format("bytes {}-{}/{}", start, end - 1, length));
            break;
        case ByteRangeSelection::Kind::whole:
            break;
    }
    headers.emplace_back("Content-Length", std::to_string(end - start));
    co_await throwIfCancelled();
    co_await send(std::string_view(httpResponseHead(status, headers)));
    if (request.method == "GET") co_await sendBody(source, start, end);
}

asio::awaitable<void> ServerConnection::sendBody(StreamByteSource& source, std::int64_t start, std::int64_t end) {
    using namespace asio::experimental::awaitable_operators;
    const std::int64_t chunk = m_chunkSize;
    // An empty body ends the connection, as a body cut short does.
    if (end <= start) throw StreamSourceError::shortRead();
    co_await source.prioritize(start, std::min(end - start, kPrioritizeWindow));
    std::int64_t nextPrioritize = start + kPrioritizeEvery;
    std::int64_t offset = start;

    // What already lies in a file goes from the file to the socket in the kernel, as far as it is
    // there; the source waits for the rest piece by piece.
    while (offset < end) {
        co_await throwIfCancelled();
        const std::int64_t window = std::min(end, std::max(nextPrioritize, offset + 1)) - offset;
        const std::optional<FileSpan> span = co_await source.fileSpan(offset, window);
        if (!span) break;
        if (span->length <= 0) throw StreamSourceError::shortRead();
        co_await sendFile(*span);
        offset += span->length;
        if (offset < end && offset >= nextPrioritize) {
            co_await source.prioritize(offset, std::min(end - offset, kPrioritizeWindow));
            nextPrioritize = offset + kPrioritizeEvery;
        }
    }
    if (offset >= end) co_return;

    // Otherwise bytes are read and sent in chunks, one read ahead of the send, in the connection's
    // two buffers, which stay with it from chunk to chunk and answer to answer.
    ByteBuffer current = co_await source.readInto(offset, std::min(end - offset, chunk), std::move(m_buffers[0]));
    ByteBuffer spare = std::move(m_buffers[1]);
    for (;;) {
        if (current.empty()) throw StreamSourceError::shortRead();
        const std::int64_t next = offset + static_cast<std::int64_t>(current.size());

        // The following chunk is read while this one is sent; a read failure waits for the send.
        auto readAhead = [&source, next, end, chunk](ByteBuffer into) -> asio::awaitable<ReadAhead> {
            ReadAhead result;
            if (next >= end) {
                result.bytes = std::move(into);
                co_return result;
            }
            try {
                result.bytes = co_await source.readInto(next, std::min(end - next, chunk), std::move(into));
                if (result.bytes.empty()) throw StreamSourceError::shortRead();
            } catch (...) {
                result.error = std::current_exception();
            }
            co_return result;
        };
        auto sendCurrent = [&]() -> asio::awaitable<void> {
            co_await throwIfCancelled();
            co_await send(current);
            if (next < end && next >= nextPrioritize) {
                co_await source.prioritize(next, std::min(end - next, kPrioritizeWindow));
                nextPrioritize = next + kPrioritizeEvery;
            }
        };
        ReadAhead following = co_await (sendCurrent() && readAhead(std::move(spare)));
        if (next >= end) {
            m_buffers[0] = std::move(current);
            m_buffers[1] = std::move(following.bytes);
            co_return;
        }
        if (following.error) std::rethrow_exception(following.error);
        spare = std::move(current);
        current = std::move(following.bytes);
        offset = next;
    }
}

asio::awaitable<void> ServerConnection::send(std::string_view bytes) {
    co_await asio::async_write(m_socket, asio::buffer(bytes.data(), bytes.size()), asio::use_awaitable);
    ++m_sends;
}

asio::awaitable<void> ServerConnection::sendFile(const FileSpan& span) {
    if (!m_socket.native_non_blocking()) m_socket.native_non_blocking(true);
    off_t position = static_cast<off_t>(span.fileOffset);
    std::int64_t left = span.length;
    while (left > 0) {
        const std::int64_t asked = std::min<std::int64_t>(left, kMostPerSendfile);
        const ssize_t sent =
            ::sendfile(m_socket.native_handle(), span.descriptor, &position, static_cast<std::size_t>(asked));
        if (sent > 0) {
            left -= sent;
            // A short count means the socket's buffer is full: asking again would only be told so.
            // Starting the wait re-arms the descriptor, so room that is already there shows at once.
            if (left > 0 && sent < asked) {
                co_await m_socket.async_wait(asio::socket_base::wait_write, asio::use_awaitable);
            }
        } else if (sent == 0) {
            throw StreamSourceError::shortRead();  // the file is shorter than the source said
        } else if (errno == EAGAIN) {
            co_await m_socket.async_wait(asio::socket_base::wait_write, asio::use_awaitable);
        } else if (errno != EINTR) {
            throw std::system_error(errno, std::system_category(), "sendfile");
        }
    }
}

asio::awaitable<void> ServerConnection::send(const ByteBuffer& bytes) {
    co_await asio::async_write(m_socket, asio::buffer(bytes.data(), bytes.size()), asio::use_awaitable);
    ++m_sends;
}

}  // namespace pellora::core
