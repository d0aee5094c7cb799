/*
 * Serves registered byte sources over loopback HTTP, handing admitted sockets to ServerConnection
 * objects that run on a small pool of threads. The public awaitables send a short piece of work to
 * the server's strand, where the tables of registrations and connections are kept in step.
 * registerStream binds on demand and returns a URL; acceptLoop passes sockets to admit, and the
 * connection later calls back through lookup, release and connectionEnded. Shutting a connection
 * down only asks it to close: its table entry goes when connectionEnded runs, and stop() waits for
 * that.
 */
#include "core/streaming/StreamServer.hpp"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/random.h>

#include <fmt/format.h>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/address_v4.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "base/Error.hpp"
#include "base/NamedThread.hpp"
#include "base/async/AcceptErrors.hpp"
#include "base/text/Text.hpp"
#include "core/streaming/ServerConnection.hpp"

namespace pellora::core {
namespace {

// 128 bits from the kernel's cryptographically secure generator, as 32 lower-case hex digits.
std::string makeToken() {
    std::uint64_t words[2] = {0, 0};
    auto* bytes = reinterpret_cast<std::uint8_t*>(words);
    std::size_t filled = 0;
    while (filled < sizeof(words)) {
        // The kernel may deliver fewer bytes than asked, so each pass asks for the rest: after 10
        // of 16 bytes the next call wants 6 at offset 10.
        const ssize_t n = ::getrandom(bytes + filled, sizeof(words) - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw StreamServerError::failedToStart(fmt::format("no random source: {}", base::systemErrorText(errno)));
        }
        filled += static_cast<std::size_t>(n);
    }
    // Zero padding keeps the length at 32 digits: a word of 0x1f is written as 000000000000001f.
    return fmt::format("{:016x}{:016x}", words[0], words[1]);
}

// The file name as it appears in the URL: no path separators, no surrounding blanks, never empty.
std::string urlName(const std::string& filename) {
    std::string cleaned = filename;
    for (char& c : cleaned) {
        // A separator left in the name could add a segment to the URL's path, so "a/b.mkv" becomes
        // "a_b.mkv" before trimming and encoding.
        if (c == '/' || c == '\\') c = '_';
    }
    std::string trimmed(base::trimWhitespaceAndNewlines(cleaned));
    // A name of blanks alone ends up here; the registration itself still keeps the name as it was
    // given.
    if (trimmed.empty()) return "stream";
    return base::percentEncode(trimmed, base::UrlCharset::path);
}

// The threads connections run on: one io_context each, so every connection has a reactor and a
// scheduler to itself and eight readers do not queue on one shared lock or hand every wake-up to
// another thread. Shared by every server of the process; they live until it exits.
class ConnectionThreads {
public:
    ConnectionThreads() {
        // hardware_concurrency() may return 0 when the count is unknown, which gives 2 threads; 16
        // cores give 8.
        const unsigned count = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
        for (unsigned i = 0; i < count; ++i) {
            // Each slot has its own heap allocation because its thread keeps a pointer to the
            // context, which must stay put while the vector grows.
            auto& slot = m_slots.emplace_back(std::make_unique<Slot>());
            slot->thread = base::startNamedThread("pellora.strm.tx", [context = &slot->context] { context->run(); });
        }
    }
    ~ConnectionThreads() {
        // Every context is told to stop before the first join, so the threads wind down side by
        // side instead of one after another.
        for (auto& slot : m_slots) {
            slot->work.reset();
            slot->context.stop();
        }
        for (auto& slot : m_slots) slot->thread.join();
    }
    ConnectionThreads(const ConnectionThreads&) = delete;
    ConnectionThreads& operator=(const ConnectionThreads&) = delete;

    // The next thread's executor, in turn.
    asio::any_io_executor next() {
        // Relaxed order is enough because the counter only spreads connections and publishes no
        // other data. With 8 slots, tickets 7, 8 and 9 pick slots 7, 0 and 1.
        return m_slots[m_next.fetch_add(1, std::memory_order_relaxed) % m_slots.size()]->context.get_executor();
    }

private:
    struct Slot {
        // The hint of 1 tells asio that a single thread runs this context.
        asio::io_context context{1};
        // Must follow context, which its initializer reads. The guard keeps run() from returning
        // while the slot has no connection; without it the thread would end at once.
        asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(context);
        std::thread thread;
    };
    std::vector<std::unique_ptr<Slot>> m_slots;
    std::atomic<std::size_t> m_next{0};
};

asio::any_io_executor nextConnectionExecutor() {
    // Built on the first call, which the accept loop makes for its first accept, so a process that
    // never listens starts none of these threads.
    static ConnectionThreads threads;
    return threads.next();
}

}  // namespace

// Bases are initialised before members, so the base reads text before the move into m_text empties
// it.
StreamServerError::StreamServerError(Kind kind, std::string text)
    : base::Error(kind == Kind::failedToStart ? "The video stream could not be started."
                                              : "The video stream server is not running.",
                  text),
      m_kind(kind),
      m_text(std::move(text)) {}

StreamServerError StreamServerError::failedToStart(std::string text) { return {Kind::failedToStart, std::move(text)}; }
StreamServerError StreamServerError::notRunning() { return {Kind::notRunning, {}}; }

std::shared_ptr<StreamServer> StreamServer::create(asio::any_io_executor executor, int chunkSize, int maxConnections,
                                                   std::chrono::milliseconds headTimeout) {
    // sendfile has no flag that keeps a write to a reader who has gone from raising SIGPIPE, which
    // ends the process; the failed write's error is what the connection needs.
    static std::once_flag ignoringBrokenPipes;
    std::call_once(ignoringBrokenPipes, [] { ::signal(SIGPIPE, SIG_IGN); });
    // The object must belong to a shared_ptr from the start: acceptLoop takes weak_from_this() and
    // admit takes shared_from_this(). The constructor is private, which rules out make_shared.
    return std::shared_ptr<StreamServer>(new StreamServer(std::move(executor), chunkSize, maxConnections, headTimeout));
}

StreamServer::StreamServer(asio::any_io_executor executor, int chunkSize, int maxConnections,
                           std::chrono::milliseconds headTimeout)
    : Service(executor),
      m_chunkSize(chunkSize <= 4096 ? 4096 : chunkSize),
      m_maxConnections(maxConnections),
      m_headTimeout(headTimeout),
      m_drained(strand(), asio::steady_timer::time_point::max()) {}

StreamServer::~StreamServer() {
    // The accept loop holds the listener; closing it on the strand ends the loop.
    if (m_acceptor) {
        // The lambda holds the acceptor and not this, because the server is gone by the time it
        // runs. The pending accept then ends, and the loop finds its weak pointer expired.
        asio::post(strand(), [acceptor = m_acceptor] {
            std::error_code ignored;
            acceptor->close(ignored);
        });
    }
}

asio::awaitable<std::optional<std::uint16_t>> StreamServer::port() {
    // The lambda is a local of this coroutine, so it lives in the frame until the awaited call is
    // over. The other awaitables follow the same pattern.
    auto work = [this] { return m_port; };
    co_return co_await callOnStrand(work);
}

asio::awaitable<std::uint16_t> StreamServer::start() {
    auto work = [this] { return bindListener(); };
    co_return co_await callOnStrand(work);
}

asio::awaitable<void> StreamServer::stop() { return runOnStrand(stopAndDrain()); }

asio::awaitable<void> StreamServer::stopAndDrain() {
    stopOnStrand();
    // Connections run on threads of their own and call back here as they close: once none is
    // left, nothing of them touches the caller's executor any more.
    while (!m_connections.empty()) co_await m_drained.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
}

asio::awaitable<StreamEndpoint> StreamServer::registerStream(std::shared_ptr<StreamByteSource> source,
                                                             std::string filename) {
    auto work = [this, source = std::move(source), filename = std::move(filename)]() mutable {
        // Binding and filing the entry happen in one step on the strand, so a stop() cannot come
        // between the port used in the URL and the registration.
        const std::uint16_t port = bindListener();
        std::string token = makeToken();
        m_entries[token] = Entry{std::move(source), filename};
        const auto url = base::Url::parse(fmt::format("http://127.0.0.1:{}/{}/{}", port, token, urlName(filename)));
        if (!url) {
            // The entry was filed before the URL was built, so a failure has to take it out again
            // or the source would stay registered under a token nobody received.
            m_entries.erase(token);
            throw StreamServerError::failedToStart("bad url");
        }
        return StreamEndpoint{std::move(token), *url};
    };
    co_return co_await callOnStrand(work);
}

asio::awaitable<void> StreamServer::revoke(std::string token) {
    auto work = [this, token = std::move(token)] { revokeOnStrand(token); };
    co_await callOnStrand(work);
}

asio::awaitable<void> StreamServer::revokeAll() {
    auto work = [this] {
        std::vector<std::string> tokens;
        tokens.reserve(m_entries.size());
        // Copies the tokens first: revokeOnStrand erases from m_entries, which would invalidate
        // the iterator and the key of a loop running over the map itself.
        for (const auto& [token, entry] : m_entries) tokens.push_back(token);
        for (const auto& token : tokens) revokeOnStrand(token);
    };
    co_await callOnStrand(work);
}

asio::awaitable<std::size_t> StreamServer::registrationCount() {
    auto work = [this] { return m_entries.size(); };
    co_return co_await callOnStrand(work);
}

asio::awaitable<std::size_t> StreamServer::connectionCount() {
    auto work = [this] { return m_connections.size(); };
    co_return co_await callOnStrand(work);
}

asio::awaitable<std::size_t> StreamServer::acceptPauseCount() {
    auto work = [this] { return m_acceptPauses; };
    co_return co_await callOnStrand(work);
}

asio::awaitable<std::optional<StreamServer::Entry>> StreamServer::lookup(std::string token, base::Uuid connection) {
    // Finding the entry and recording the connection is one step on the strand. A revoke therefore
    // comes either before it, and nothing is found, or after it, and the connection is known and
    // gets shut down. The returned copy shares ownership of the source, which thus outlives a
    // revocation.
    auto work = [this, token = std::move(token), connection]() -> std::optional<Entry> {
        const auto found = m_entries.find(token);
        if (found == m_entries.end()) return std::nullopt;
        m_activeByToken[token].insert(connection);
        return found->second;
    };
    co_return co_await callOnStrand(work);
}

asio::awaitable<void> StreamServer::release(std::string token, base::Uuid connection) {
    auto work = [this, token = std::move(token), connection] {
        const auto found = m_activeByToken.find(token);
        // A revoke or a stop may have dropped the token's record already, so a missing one is
        // normal.
        if (found == m_activeByToken.end()) return;
        found->second.erase(connection);
        if (found->second.empty()) m_activeByToken.erase(found);
    };
    co_await callOnStrand(work);
}

asio::awaitable<void> StreamServer::connectionEnded(base::Uuid connection) {
    auto work = [this, connection] {
        // The id leaves the table and m_evicted together. That keeps m_evicted a subset of
        // m_connections, which the subtraction in admit relies on.
        m_connections.erase(connection);
        m_evicted.erase(connection);
        std::erase(m_admissionOrder, connection);
        if (m_connections.empty()) m_drained.cancel();
        // Goes through every token so that the cleanup does not depend on a release() having come
        // first. Sets left empty are dropped along the way.
        for (auto it = m_activeByToken.begin(); it != m_activeByToken.end();) {
            it->second.erase(connection);
            it = it->second.empty() ? m_activeByToken.erase(it) : std::next(it);
        }
    };
    co_await callOnStrand(work);
}

std::uint16_t StreamServer::bindListener() {
    if (m_port) return *m_port;
    // The members are assigned only after every step has succeeded, so a failed attempt leaves the
    // server not running and the next call starts over.
    auto acceptor = std::make_shared<asio::ip::tcp::acceptor>(strand());
    std::error_code error;
    acceptor->open(asio::ip::tcp::v4(), error);
    // Port 0 lets the system choose, which is why the real port is read back below. The tests on
    // error skip the remaining steps, so the first failure's text is the one reported.
    if (!error) acceptor->bind({asio::ip::address_v4::loopback(), 0}, error);
    if (!error) acceptor->listen(asio::socket_base::max_listen_connections, error);
    if (error) throw StreamServerError::failedToStart(error.message());
    const auto endpoint = acceptor->local_endpoint(error);
    if (error || endpoint.port() == 0) throw StreamServerError::failedToStart("no port");
    m_acceptor = acceptor;
    m_port = endpoint.port();
    asio::co_spawn(strand(), acceptLoop(acceptor), asio::detached);
    return *m_port;
}

asio::awaitable<void> StreamServer::acceptLoop(std::shared_ptr<asio::ip::tcp::acceptor> acceptor) {
    // A weak reference, so an accept that waits for hours does not keep the server alive.
    const std::weak_ptr<StreamServer> weak = weak_from_this();
    asio::steady_timer pause(strand());
    for (;;) {
        // The socket is tied to a strand on a connection thread, while the loop itself resumes on
        // the server's strand.
        auto [error, socket] = co_await acceptor->async_accept(asio::make_strand(nextConnectionExecutor()),
                                                               asio::experimental::as_tuple(asio::use_awaitable));
        {
            // The strong reference lives in this inner block only and is gone before the next
            // accept or pause. Comparing acceptors also ends an old loop when the server was
            // stopped and has since bound a new listener.
            const auto self = weak.lock();
            if (!self || self->m_acceptor != acceptor) co_return;  // gone, or stopped: the socket closes
            if (!error) {
                self->admit(std::move(socket));
                continue;
            }
            // Concerns a single client that left before it was accepted; the listener is fine, so
            // no pause is needed.
            if (error == asio::error::connection_aborted) continue;
            if (!base::isTransientAcceptError(error)) {
                // The listener failed: stop, so the next registration binds a fresh one.
                self->stopOnStrand();
                co_return;
            }
            ++self->m_acceptPauses;
        }
        // Short of descriptors or memory (the torrent session's peers and files share the budget):
        // every registration stays, and accepting resumes after a short pause.
        pause.expires_after(base::kAcceptPause);
        co_await pause.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
    }
}

bool StreamServer::evictSilentConnection() {
    for (const auto& id : m_admissionOrder) {
        // An evicted connection stays in the table until it has ended; picking it again would free
        // no further place.
        if (m_evicted.contains(id)) continue;
        const auto found = m_connections.find(id);
        if (found == m_connections.end() || found->second->hasSentHead()) continue;
        m_evicted.insert(id);
        found->second->shutDown();
        return true;
    }
    return false;
}

void StreamServer::admit(asio::ip::tcp::socket socket) {
    const auto cap = static_cast<std::size_t>(std::max(m_maxConnections, 0));
    // Evicted connections no longer count, though they are still closing. With a cap of 256, a
    // full table with one evicted counts 255 and admits the newcomer, so the table may briefly
    // exceed the cap. A cap of 0 or less refuses every socket.
    const bool full = m_connections.size() - m_evicted.size() >= cap;
    if (!m_port || (full && !evictSilentConnection())) {
        std::error_code ignored;
        socket.close(ignored);
        return;
    }
    std::error_code ignored;
    socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    const base::Uuid id = base::Uuid::random();
    auto connection = std::make_shared<ServerConnection>(id, std::move(socket), shared_from_this(), *m_port,
                                                         m_chunkSize, m_headTimeout);
    m_connections.emplace(id, connection);
    // The table is sorted by random id, so this list is what preserves the age that eviction goes
    // by.
    m_admissionOrder.push_back(id);
    connection->start();
}

void StreamServer::revokeOnStrand(const std::string& token) {
    // The entry goes first, so that no later lookup finds the token while its connections are
    // closing.
    m_entries.erase(token);
    const auto active = m_activeByToken.find(token);
    if (active == m_activeByToken.end()) return;
    // Moved out because erasing the map record destroys the set.
    const std::set<base::Uuid> ids = std::move(active->second);
    m_activeByToken.erase(active);
    for (const auto& id : ids) {
        if (const auto found = m_connections.find(id); found != m_connections.end()) found->second->shutDown();
    }
}

void StreamServer::stopOnStrand() {
    if (m_acceptor) {
        std::error_code ignored;
        // Closing ends the pending accept; the loop then sees that m_acceptor is no longer its own
        // and returns.
        m_acceptor->close(ignored);
        m_acceptor.reset();
    }
    // Without a port, admit refuses sockets and the next bindListener call binds anew, on a port
    // the system picks again.
    m_port.reset();
    m_entries.clear();
    m_activeByToken.clear();
    // Each stays in the table until it reports its end, which stop() waits for.
    for (const auto& [id, connection] : m_connections) connection->shutDown();
}

}  // namespace pellora::core
