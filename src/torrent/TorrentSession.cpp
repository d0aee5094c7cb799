/*
 * Runs a libtorrent session behind coroutine calls. Each call is packed into a function and run on
 * one dedicated thread, where it makes its C calls and copies the results; the awaiting caller
 * gets the value or the TorrentError. Events take another path: the alert thread converts them and
 * publishes them to the EventHub, and waiting calls read their own subscription against a
 * time-out. Calls that wait for an event therefore subscribe before they ask. Shutdown sets a
 * flag, closes the native session on that same thread, then ends the event streams.
 */
#include "torrent/TorrentSession.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "base/NamedThread.hpp"
#include "base/async/Race.hpp"
#include "torrent/ShimRecords.hpp"
#include "torrent/WaitRules.hpp"
#include "torrentshim/TorrentShim.h"

namespace pellora::torrent {
namespace {

// Owns the C session handle; destroys it once, on close or on release, whichever comes first.
class NativeSession {
public:
    // Takes over the handle and a share of the hub; the handle must come from pl_session_create
    // and be destroyed nowhere else.
    NativeSession(pl_session* pointer, std::shared_ptr<EventHub> hub)
        : m_pointer(pointer), m_hubContext(std::move(hub)) {}
    // Covers a session released without a shutdown; after one, close() finds m_closed set and
    // returns.
    ~NativeSession() { close(); }
    NativeSession(const NativeSession&) = delete;
    NativeSession& operator=(const NativeSession&) = delete;

    // The value does not change when the session closes, so it may be used only after the
    // shut-down check in onSessionThread.
    pl_session* pointer() const { return m_pointer; }

    // Stops and joins the alert thread and destroys the library session; blocks until it is done.
    void close() {
        {
            // The lock covers only the flag, not the slow destruction below. A second caller
            // returns at once and does not wait for the first to finish.
            std::lock_guard lock(m_lock);
            if (m_closed) return;
            m_closed = true;
        }
        // Must come before the hub is let go: until the alert thread has been joined, it can still
        // call deliverEvent with the hub's raw pointer.
        pl_session_destroy(m_pointer);
        m_hubContext.reset();
    }

private:
    pl_session* m_pointer;
    // The callback's user pointer: alive for as long as the C session can call back.
    std::shared_ptr<EventHub> m_hubContext;
    // Guards m_closed, so that only one caller ever reaches pl_session_destroy.
    std::mutex m_lock;
    bool m_closed = false;
};

// The session over libtorrent, behind the interface its users hold.
class LibtorrentSession final : public TorrentSession {
public:
    // Starts the session's thread but no library session; TorrentSession::start supplies m_native
    // afterwards, before anyone else holds the object.
    explicit LibtorrentSession(std::shared_ptr<base::Clock> clock);
    ~LibtorrentSession() override;

    base::AsyncQueue<TorrentEvent> events() override;
    asio::awaitable<int> tcpListenPort(Duration timeout) override;
    asio::awaitable<void> shutdown() override;
    // From here on the calls go through onSessionThread, so they run one at a time in the order
    // they were queued and fail with sessionClosed after a shutdown.
    asio::awaitable<void> setBool(std::string name, bool value) override;
    asio::awaitable<void> setInt(std::string name, int64_t value) override;
    asio::awaitable<void> setString(std::string name, std::string value) override;
    asio::awaitable<TorrentID> addMagnet(std::string magnet, std::string savePath, AddOptions options) override;
    asio::awaitable<AddOutcome> addOrFindMagnet(std::string magnet, std::string savePath, AddOptions options) override;
    asio::awaitable<AddOutcome> addOrFindTorrent(std::vector<uint8_t> data, std::string savePath,
                                                 AddOptions options) override;
    asio::awaitable<TorrentID> addTorrent(std::vector<uint8_t> data, std::string savePath, AddOptions options,
                                          std::vector<uint8_t> filePriorities) override;
    asio::awaitable<TorrentID> addResumeData(std::vector<uint8_t> data, std::optional<std::string> savePath,
                                             AddOptions options) override;
    asio::awaitable<void> pause(TorrentID torrent) override;
    asio::awaitable<void> resume(TorrentID torrent) override;
    asio::awaitable<void> startDownload(TorrentID torrent) override;
    asio::awaitable<void> remove(TorrentID torrent, bool deleteFiles) override;
    asio::awaitable<void> setUploadLimit(TorrentID torrent, int64_t bytesPerSecond) override;
    asio::awaitable<void> setDownloadLimit(TorrentID torrent, int64_t bytesPerSecond) override;
    asio::awaitable<void> connectPeer(TorrentID torrent, std::string host, int64_t port) override;
    asio::awaitable<TorrentStatus> status(TorrentID torrent) override;
    asio::awaitable<std::optional<std::string>> errorMessage(TorrentID torrent) override;
    asio::awaitable<TorrentMetadata> metadata(TorrentID torrent) override;
    asio::awaitable<TorrentMetadata> waitForMetadata(TorrentID torrent, Duration timeout) override;
    asio::awaitable<std::vector<int64_t>> fileProgress(TorrentID torrent, int64_t fileCount) override;
    asio::awaitable<PieceBitfield> havePieces(TorrentID torrent) override;
    asio::awaitable<void> setFilePriorities(TorrentID torrent, std::vector<uint8_t> priorities) override;
    asio::awaitable<void> setPiecePriority(TorrentID torrent, PieceIndex piece, int64_t priority) override;
    asio::awaitable<void> setPieceDeadline(TorrentID torrent, PieceIndex piece, Duration deadline) override;
    asio::awaitable<void> clearPieceDeadline(TorrentID torrent, PieceIndex piece) override;
    asio::awaitable<void> setPieceDeadlines(TorrentID torrent,
                                            std::vector<std::pair<PieceIndex, Duration>> deadlines) override;
    asio::awaitable<void> clearPieceDeadlines(TorrentID torrent, std::vector<PieceIndex> pieces) override;
    asio::awaitable<void> clearAllPieceDeadlines(TorrentID torrent) override;
    asio::awaitable<std::vector<uint8_t>> readPiece(TorrentID torrent, PieceIndex piece, Duration timeout) override;
    asio::awaitable<std::vector<uint8_t>> saveResumeData(TorrentID torrent, Duration timeout) override;
    asio::awaitable<std::vector<ResumeDataResult>> saveResumeData(std::vector<TorrentID> torrents,
                                                                  Duration timeout) override;
    asio::awaitable<void> requestResumeData(std::vector<TorrentID> torrents) override;

private:
    // Lets the factory hand the hub to the C side and fill in m_native, which no public method
    // does.
    friend std::shared_ptr<TorrentSession> TorrentSession::start(const SessionConfiguration&,
                                                                 std::shared_ptr<base::Clock>);

    // Runs `call` with the native handle on the session's thread, unless the session is shut down.
    template <class R>
    asio::awaitable<R> onSessionThread(std::function<R(pl_session*)> call);
    // For C calls that answer with a return code alone: a failing code becomes a thrown
    // TorrentError.
    asio::awaitable<void> runChecked(std::function<int(pl_session*)> call);
    asio::awaitable<TorrentID> add(std::function<int(pl_session*, char*, char**)> call);
    asio::awaitable<AddOutcome> addOrFind(std::function<int(pl_session*, char*, char**)> call);

    // Times the waits for events; a caller can pass its own clock to control when they run out.
    std::shared_ptr<base::Clock> m_clock;
    // Shared with NativeSession, whose copy keeps the callback's target alive even if this object
    // lets go first.
    std::shared_ptr<EventHub> m_hub;
    // Empty until `start` has created the C session. It stays set after a shutdown, with the
    // handle inside already destroyed.
    std::shared_ptr<NativeSession> m_native;
    // Set once, by the first shutdown, and never cleared. Atomic because shutdown may run on any
    // thread while the session's thread reads it.
    std::atomic<bool> m_isShutDown{false};

    // Shared with the thread, which may be the one that releases the service.
    std::shared_ptr<asio::io_context> m_context;
    // Keeps run() from returning while no call is queued; without it the thread would end as soon
    // as it found nothing to do. Declared after m_context because it is built from it.
    asio::executor_work_guard<asio::io_context::executor_type> m_work;
    std::thread m_thread;
};

// Runs on the alert thread: converts and enqueues, never blocks.
void deliverEvent(void* user, const pl_event* event) {
    // The user pointer is the raw EventHub that `start` passed to pl_session_create, so the cast
    // below must name that same type.
    if (user == nullptr || event == nullptr) return;
    // Records that have no typed form are dropped here and reach no subscriber.
    if (auto converted = torrentEventFrom(*event)) {
        static_cast<EventHub*>(user)->publish(*converted);
    }
}

TorrentError sessionClosed() { return TorrentError(TorrentError::Code::sessionClosed); }

// What a wait makes of one event: its result, a thrown TorrentError, or none for a foreign event.
template <class R>
using MatchRule = std::function<std::optional<R>(const TorrentEvent&)>;

// Reads the stream until the rule yields a result, discarding the events it declines. An error
// thrown by the rule leaves through here to the waiting caller, and a stream that ends first
// counts as a closed session, which is how shutdown wakes a pending wait.
template <class R>
asio::awaitable<R> listen(base::AsyncQueue<TorrentEvent>& subscription, MatchRule<R> rule) {
    while (auto event = co_await subscription.next()) {
        if (auto result = rule(*event)) co_return std::move(*result);
    }
    throw sessionClosed();
}

// The listener races a time-out on the session's clock; the first to end decides and the other is
// cancelled and awaited.
template <class R>
asio::awaitable<R> awaitEvent(base::AsyncQueue<TorrentEvent> subscription, std::shared_ptr<base::Clock> clock,
                              base::Clock::Duration timeout, MatchRule<R> rule) {
    // Named values: GCC 12 mishandles temporaries in co_await expressions.
    asio::awaitable<R> listening = listen<R>(subscription, std::move(rule));
    // Made up front, because withTimeout takes the error to raise as a ready exception pointer.
    std::exception_ptr timedOut = std::make_exception_ptr(TorrentError(TorrentError::Code::timedOut));
    co_return co_await base::withTimeout(*clock, timeout, std::move(listening), std::move(timedOut));
}

// Closes the native session on the session's own thread, after every call already queued there, and
// resumes the caller on `executor` when it is done. Closing anywhere else could destroy the library
// session under a call that passed the shut-down check a moment earlier.
// A plain function over a named initiation: GCC 12 mishandles lambda temporaries in co_await.
struct CloseInitiation {
    // The three fields are moved out when the initiation runs, so one object serves one close.
    std::shared_ptr<NativeSession> native;
    asio::any_io_executor sessionThread;
    // Where the caller continues; without it the code after the await would go on running on the
    // session's thread.
    asio::any_io_executor executor;

    template <class Handler>
    void operator()(Handler handler) {
        // The closure owns the native session and the completion handler, so both last until the
        // session's thread gets to it.
        auto close = [session = std::move(native), resumeOn = std::move(executor),
                      done = std::move(handler)]() mutable {
            session->close();
            // Gives up this reference before the caller is resumed, so the closure no longer holds
            // the native session by then.
            session.reset();
            asio::post(resumeOn, std::move(done));
        };
        // Posted, not run directly: the close takes its place in the queue behind the calls
        // already there.
        asio::post(sessionThread, std::move(close));
    }
};

// Not a coroutine itself: it returns the awaitable that async_initiate makes, and the caller has
// to await it for the close to be carried out.
asio::awaitable<void> closeOnSessionThread(std::shared_ptr<NativeSession> native, asio::any_io_executor sessionThread,
                                           asio::any_io_executor executor) {
    return asio::async_initiate<decltype(asio::use_awaitable), void()>(
        CloseInitiation{std::move(native), std::move(sessionThread), std::move(executor)}, asio::use_awaitable);
}

using ResumeResults = std::shared_ptr<std::vector<ResumeDataResult>>;
// The indices of the results still waiting, by torrent id text.
using PendingResumeData = std::shared_ptr<std::unordered_map<std::string, std::vector<std::size_t>>>;

// Fills in results as answers arrive and strikes each answered torrent from `pending`, ending when
// none is left. Both containers are shared with the caller, so after a time-out the results
// gathered so far are kept and whatever remains in `pending` is exactly what went unanswered.
asio::awaitable<void> collectResumeData(base::AsyncQueue<TorrentEvent> subscription, ResumeResults results,
                                        PendingResumeData pending) {
    while (!pending->empty()) {
        auto event = co_await subscription.next();
        // An end of the stream while torrents are still pending means that no answer can come any
        // more.
        if (!event) throw sessionClosed();
        const TorrentID* torrent = nullptr;
        std::optional<std::vector<uint8_t>> data;
        std::string failure;
        if (auto* answer = std::get_if<events::ResumeData>(&*event)) {
            torrent = &answer->torrent;
            data = std::move(answer->data);
        } else if (auto* failed = std::get_if<events::ResumeDataFailed>(&*event)) {
            torrent = &failed->torrent;
            failure = failed->message;
        } else {
            continue;
        }
        const auto waiting = pending->find(torrent->hex());
        // Answers for torrents outside this request, or already answered, are passed over; the
        // stream carries the whole session's events.
        if (waiting == pending->end()) continue;
        // A torrent listed twice has two indices here, and one answer serves both. That is why the
        // data is copied, not moved, into each result.
        for (const std::size_t index : waiting->second) {
            (*results)[index].data = data;
            (*results)[index].failure = failure;
        }
        pending->erase(waiting);
    }
}

}  // namespace

// Pins a value to the nearest 32-bit limit, where a plain cast could wrap: 3,000,000,000 becomes
// 2,147,483,647, and not a negative number.
int32_t clampToInt32(int64_t value) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Any fraction of a millisecond is cut off toward zero, and a deadline too long for 32 bits
// becomes the longest that fits, about 24.8 days.
int32_t deadlineMilliseconds(TorrentSession::Duration deadline) {
    return clampToInt32(std::chrono::duration_cast<std::chrono::milliseconds>(deadline).count());
}

// A null clock means the steady clock. The members are initialised in the order they are declared,
// so the context exists before the work guard that refers to it.
LibtorrentSession::LibtorrentSession(std::shared_ptr<base::Clock> clock)
    : m_clock(clock ? std::move(clock) : std::make_shared<base::SteadyClock>()),
      m_hub(EventHub::create()),
      m_context(std::make_shared<asio::io_context>()),
      m_work(asio::make_work_guard(*m_context)) {
    // Started last, and the lambda captures the context, not `this`: the thread itself never keeps
    // the session alive, and it can finish on its own copy after the session is gone.
    m_thread = base::startNamedThread("pellora.torrent", [context = m_context] { context->run(); });
}

// Takes things down in order: first the library session with its alert thread, then the work guard
// and the context so that run() returns, and last the thread.
LibtorrentSession::~LibtorrentSession() {
    // Without an earlier shutdown, releasing the last reference closes the library session here,
    // and the destructor blocks until that is done.
    m_native.reset();
    m_work.reset();
    m_context->stop();
    if (m_thread.joinable()) {
        // A call running on the session's thread holds a shared pointer to this object and may be
        // the last to drop it, which puts the destructor on that very thread. A thread cannot join
        // itself, so it is detached and ends by itself once run() returns.
        if (m_thread.get_id() == std::this_thread::get_id()) {
            m_thread.detach();
        } else {
            m_thread.join();
        }
    }
}

// Creates the C session with the configuration, then applies the settings that pl_session_config
// has no field for. If any step throws, the local shared pointer releases the half-built object,
// and its destructor stops the thread and closes whatever was created.
std::shared_ptr<TorrentSession> TorrentSession::start(const SessionConfiguration& configuration,
                                                      std::shared_ptr<base::Clock> clock) {
    std::shared_ptr<LibtorrentSession> session(new LibtorrentSession(std::move(clock)));

    pl_session_config config{};
    // The texts are borrowed from `configuration`, which outlives the create call; null stands for
    // an option that was not given.
    config.listen_interfaces = configuration.listenInterfaces ? configuration.listenInterfaces->c_str() : nullptr;
    config.outgoing_interfaces = configuration.bindInterface ? configuration.bindInterface->c_str() : nullptr;
    config.user_agent = configuration.userAgent ? configuration.userAgent->c_str() : nullptr;
    config.enable_dht = configuration.enableDHT ? 1 : 0;
    config.enable_lsd = configuration.enableLocalServiceDiscovery ? 1 : 0;
    config.enable_upnp = configuration.enableUPnP ? 1 : 0;
    config.enable_natpmp = configuration.enableNATPMP ? 1 : 0;
    config.encryption = static_cast<int32_t>(configuration.encryption);

    char* error = nullptr;
    // Events may arrive before this returns. They go straight to the hub, which already exists and
    // records a listening port even with no subscriber.
    pl_session* pointer = pl_session_create(&config, &deliverEvent, session->m_hub.get(), &error);
    if (pointer == nullptr) {
        // The text is copied before the C buffer is released, with a fixed sentence when none
        // came.
        std::string text = error != nullptr ? error : "could not create session";
        pl_free(error);
        throw TorrentError::libtorrent(std::move(text));
    }
    // From here on the handle has an owner, so a setting that fails below throws without leaking
    // the session.
    session->m_native = std::make_shared<NativeSession>(pointer, session->m_hub);

    // The session is not shared yet: these run here rather than on its thread.
    if (configuration.orderedDiskIO) {
        throwIfFailed(pl_session_set_int(pointer, "aio_threads", 1));
        throwIfFailed(pl_session_set_int(pointer, "hashing_threads", 0));
    }
    // Turning uTP off blocks both directions, while enableOutgoingUTP alone blocks only dialling:
    // the application preset sets just this one, the loopback preset also the incoming one below.
    if (!configuration.enableUTP || !configuration.enableOutgoingUTP) {
        throwIfFailed(pl_session_set_bool(pointer, "enable_outgoing_utp", 0));
    }
    if (!configuration.enableUTP) throwIfFailed(pl_session_set_bool(pointer, "enable_incoming_utp", 0));
    if (configuration.allowMultipleConnectionsPerAddress) {
        throwIfFailed(pl_session_set_bool(pointer, "allow_multiple_connections_per_ip", 1));
    }
    return session;
}

std::string TorrentSession::libraryVersion() { return pl_libtorrent_version(); }

// Every native call passes through here. The call is spawned as a coroutine on the session's
// context, and the caller is suspended until it has a value or an exception, which co_spawn
// carries back to the await.
template <class R>
asio::awaitable<R> LibtorrentSession::onSessionThread(std::function<R(pl_session*)> call) {
    // Captures nothing and takes its inputs as parameters, because parameters are kept in the
    // coroutine's frame while captures would die with the lambda object. Holding `self` there
    // keeps the session alive until the call has run.
    auto body = [](std::shared_ptr<LibtorrentSession> self, std::function<R(pl_session*)> call) -> asio::awaitable<R> {
        // Checked on the session's thread, where the close runs too, so the two cannot overlap: a
        // call either passes here and finishes before the close begins, or finds the flag set and
        // never touches the handle.
        if (self->m_isShutDown.load()) throw sessionClosed();
        co_return call(self->m_native->pointer());
    };
    // Arguments go through named values: GCC 12 mishandles temporaries in co_await expressions.
    std::shared_ptr<LibtorrentSession> self = std::static_pointer_cast<LibtorrentSession>(shared_from_this());
    asio::awaitable<R> work = body(std::move(self), std::move(call));
    co_return co_await asio::co_spawn(m_context->get_executor(), std::move(work), asio::use_awaitable);
}

asio::awaitable<void> LibtorrentSession::runChecked(std::function<int(pl_session*)> call) {
    std::function<void(pl_session*)> checked = [call = std::move(call)](pl_session* session) {
        // Only the code is passed on, so a failure without a special meaning reads as "libtorrent
        // error" and its number.
        throwIfFailed(call(session));
    };
    co_await onSessionThread<void>(std::move(checked));
}

// Shared by the adds that treat a torrent already in the session like any other return code. The C
// call writes the id into a fixed buffer and may hand back an error text, which is copied and
// released before anything here can throw for the code.
asio::awaitable<TorrentID> LibtorrentSession::add(std::function<int(pl_session*, char*, char**)> call) {
    std::function<TorrentID(pl_session*)> adding = [call = std::move(call)](pl_session* session) {
        std::array<char, PL_ID_SIZE> id{};
        char* error = nullptr;
        const int code = call(session, id.data(), &error);
        std::optional<std::string> message;
        if (error != nullptr) {
            message = error;
            pl_free(error);
        }
        throwIfFailed(code, message);
        // Read only after the code has been checked, since a failed call need not have filled the
        // buffer.
        return TorrentID::from(id.data());
    };
    co_return co_await onSessionThread<TorrentID>(std::move(adding));
}

// Like `add`, but a torrent the session already holds is a result and not an error. Its callers
// set PL_ADD_FIND_EXISTING in the flags.
asio::awaitable<AddOutcome> LibtorrentSession::addOrFind(std::function<int(pl_session*, char*, char**)> call) {
    std::function<AddOutcome(pl_session*)> adding = [call = std::move(call)](pl_session* session) {
        std::array<char, PL_ID_SIZE> id{};
        char* error = nullptr;
        const int code = call(session, id.data(), &error);
        std::optional<std::string> message;
        if (error != nullptr) {
            message = error;
            pl_free(error);
        }
        // Tested before throwIfFailed, which lets only 0 pass and would turn this answer into an
        // exception. The id buffer is used in this case as well.
        if (code == PL_ALREADY_PRESENT) return AddOutcome{TorrentID::from(id.data()), true};
        throwIfFailed(code, message);
        return AddOutcome{TorrentID::from(id.data()), false};
    };
    co_return co_await onSessionThread<AddOutcome>(std::move(adding));
}

base::AsyncQueue<TorrentEvent> LibtorrentSession::events() { return m_hub->events(); }

// Gives the known port at once, or else waits for the listening event.
asio::awaitable<int> LibtorrentSession::tcpListenPort(Duration timeout) {
    // Subscribed before the lookup. A port announced in between is then found in the hub or
    // waiting in the stream; with the order reversed, an event falling between the two steps would
    // be missed and the wait would run into its time-out.
    auto subscription = m_hub->events();
    if (auto port = m_hub->listenPort(ListenKind::tcp)) co_return *port;
    MatchRule<int> rule = &waits::listenPort;
    co_return co_await awaitEvent<int>(std::move(subscription), m_clock, timeout, std::move(rule));
}

// Closes the session once, resuming the first caller when the native side is gone. Later calls
// return immediately, even if that close is still under way.
asio::awaitable<void> LibtorrentSession::shutdown() {
    // The exchange both tests and sets the flag, so of two simultaneous callers only one goes on.
    // It comes before the close is queued, so calls that reach the thread from now on are refused.
    if (m_isShutDown.exchange(true)) co_return;
    std::shared_ptr<NativeSession> native = m_native;
    // Remembered so that the code after the close continues on the caller's executor.
    asio::any_io_executor executor = co_await asio::this_coro::executor;
    asio::any_io_executor sessionThread = m_context->get_executor();
    asio::awaitable<void> closing =
        closeOnSessionThread(std::move(native), std::move(sessionThread), std::move(executor));
    co_await std::move(closing);
    // Comes after the close, when the alert thread has been joined and can publish nothing more.
    // Streams still receive every event sent before that, and waits that are still listening end
    // with sessionClosed.
    m_hub->finishAll();
}

asio::awaitable<void> LibtorrentSession::setBool(std::string name, bool value) {
    // The strings are captured by value, as in the calls below, because the function runs later on
    // another thread.
    std::function<int(pl_session*)> call = [name, value](pl_session* s) {
        return pl_session_set_bool(s, name.c_str(), value ? 1 : 0);
    };
    co_await runChecked(std::move(call));
}

asio::awaitable<void> LibtorrentSession::setInt(std::string name, int64_t value) {
    // The C setter is given a 32-bit number, so larger values are held at its limits.
    const int32_t clamped = clampToInt32(value);
    std::function<int(pl_session*)> call = [name, clamped](pl_session* s) {
        return pl_session_set_int(s, name.c_str(), clamped);
    };
    co_await runChecked(std::move(call));
}

asio::awaitable<void> LibtorrentSession::setString(std::string name, std::string value) {
    std::function<int(pl_session*)> call = [name, value](pl_session* s) {
        return pl_session_set_string(s, name.c_str(), value.c_str());
    };
    co_await runChecked(std::move(call));
}

asio::awaitable<TorrentID> LibtorrentSession::addMagnet(std::string magnet, std::string savePath, AddOptions options) {
    std::function<int(pl_session*, char*, char**)> call = [magnet, savePath, flags = options.rawValue()](
                                                              pl_session* s, char* id, char** error) {
        return pl_session_add_magnet(s, magnet.c_str(), savePath.c_str(), flags, id, error);
    };
    co_return co_await add(std::move(call));
}

asio::awaitable<TorrentID> LibtorrentSession::addTorrent(std::vector<uint8_t> data, std::string savePath,
                                                         AddOptions options, std::vector<uint8_t> filePriorities) {
    // The torrent's bytes are moved into the function and stay there while the call waits in the
    // queue. The C side is given only pointers into that copy.
    std::function<int(pl_session*, char*, char**)> call = [data = std::move(data), savePath, flags = options.rawValue(),
                                                           priorities = std::move(filePriorities)](
                                                              pl_session* s, char* id, char** error) {
        // An empty priority list is passed as null with length 0, so only one form of "none given"
        // reaches the C side.
        return pl_session_add_torrent_data(s, data.data(), data.size(), savePath.c_str(), flags,
                                           priorities.empty() ? nullptr : priorities.data(), priorities.size(), id,
                                           error);
    };
    co_return co_await add(std::move(call));
}

asio::awaitable<AddOutcome> LibtorrentSession::addOrFindMagnet(std::string magnet, std::string savePath,
                                                               AddOptions options) {
    // PL_ADD_FIND_EXISTING is added here, not in AddOptions, whose raw value knows only its own
    // three flags.
    std::function<int(pl_session*, char*, char**)> call =
        [magnet, savePath, flags = options.rawValue() | PL_ADD_FIND_EXISTING](pl_session* s, char* id, char** error) {
            return pl_session_add_magnet(s, magnet.c_str(), savePath.c_str(), flags, id, error);
        };
    co_return co_await addOrFind(std::move(call));
}

asio::awaitable<AddOutcome> LibtorrentSession::addOrFindTorrent(std::vector<uint8_t> data, std::string savePath,
                                                                AddOptions options) {
    std::function<int(pl_session*, char*, char**)> call = [data = std::move(data), savePath,
                                                           flags = options.rawValue() | PL_ADD_FIND_EXISTING](
                                                              pl_session* s, char* id, char** error) {
        // Passes no file priorities; only addTorrent takes them.
        return pl_session_add_torrent_data(s, data.data(), data.size(), savePath.c_str(), flags, nullptr, 0, id, error);
    };
    co_return co_await addOrFind(std::move(call));
}

asio::awaitable<TorrentID> LibtorrentSession::addResumeData(std::vector<uint8_t> data,
                                                            std::optional<std::string> savePath, AddOptions options) {
    std::function<int(pl_session*, char*, char**)> call =
        [data = std::move(data), savePath, flags = options.rawValue()](pl_session* s, char* id, char** error) {
            // A missing save path goes over as null and not as an empty string, which keeps "not
            // given" apart from a path.
            return pl_session_add_resume_data(s, data.data(), data.size(), savePath ? savePath->c_str() : nullptr,
                                              flags, id, error);
        };
    co_return co_await add(std::move(call));
}

asio::awaitable<void> LibtorrentSession::pause(TorrentID torrent) {
    std::function<int(pl_session*)> call = [torrent](pl_session* s) {
        // An id the session does not know comes back as -1, which runChecked turns into notFound;
        // the same holds for the other calls by id.
        return pl_torrent_pause(s, torrent.hex().c_str());
    };
    co_await runChecked(std::move(call));
}

asio::awaitable<void> LibtorrentSession::resume(TorrentID torrent) {
    std::function<int(pl_session*)> call = [torrent](pl_session* s) {
        return pl_torrent_resume(s, torrent.hex().c_str());
    };
    co_await runChecked(std::move(call));
}

asio::awaitable<void> LibtorrentSession::startDownload(TorrentID torrent) {
    std::function<int(pl_session*)> call = [torrent](pl_session* s) {
        return pl_torrent_start_download(s, torrent.hex().c_str());
    };
    co_await runChecked(std::move(call));
}

asio::awaitable<void> LibtorrentSession::remove(TorrentID torrent, bool deleteFiles) {
    std::function<int(pl_session*)> call = [torrent, deleteFiles](pl_session* s) {
        return pl_torrent_remove(s, torrent.hex().c_str(), deleteFiles ? 1 : 0);
    };
    co_await runChecked(std::move(call));
}

asio::awaitable<void> LibtorrentSession::setUploadLimit(TorrentID torrent, int64_t bytesPerSecond) {
    // Limits wider than 32 bits are held at the largest value, so a huge limit stays huge and does
    // not wrap to a small or negative one.
    const int32_t limit = clampToInt32(bytesPerSecond);
    std::function<int(pl_session*)> call = [torrent, limit](pl_session* s) {
        return pl_torrent_set_upload_limit(s, torrent.hex().c_str(), limit);
    };
    co_await runChecked(std::move(call));
}

asio::awaitable<void> LibtorrentSession::setDownloadLimit(TorrentID torrent, int64_t bytesPerSecond) {
    const int32_t limit = clampToInt32(bytesPerSecond);
    std::function<int(pl_session*)> call = [torrent, limit](pl_session* s) {
        return pl_torrent_set_download_limit(s, torrent.hex().c_str(), limit);
    };
    co_await runChecked(std::move(call));
}

asio::awaitable<void> LibtorrentSession::connectPeer(TorrentID torrent, std::string host, int64_t port) {
    // Forces the number into the range of ports: 70000 becomes 65535 and -5 becomes 0.
    const int clamped = static_cast<int>(std::clamp<int64_t>(port, 0, 65535));
    std::function<int(pl_session*)> call = [torrent, host, clamped](pl_session* s) {
        return pl_torrent_connect_peer(s, torrent.hex().c_str(), host.c_str(), clamped);
    };
    co_await runChecked(std::move(call));
}

asio::awaitable<TorrentStatus> LibtorrentSession::status(TorrentID torrent) {
    std::function<TorrentStatus(pl_session*)> call = [torrent](pl_session* s) {
        pl_torrent_status record{};
        // Checked inside the call, so a failure never gets as far as converting an unfilled
        // record.
        throwIfFailed(pl_torrent_get_status(s, torrent.hex().c_str(), &record));
        return statusFromRecord(record);
    };
    co_return co_await onSessionThread<TorrentStatus>(std::move(call));
}

// Null from the C side means there is no message, and the caller gets an empty optional, not an
// error. This C call has no return code to check.
asio::awaitable<std::optional<std::string>> LibtorrentSession::errorMessage(TorrentID torrent) {
    std::function<std::optional<std::string>(pl_session*)> call = [torrent](pl_session* s) {
        char* text = pl_torrent_error_message(s, torrent.hex().c_str());
        if (text == nullptr) return std::optional<std::string>();
        std::optional<std::string> message(text);
        pl_free(text);
        return message;
    };
    co_return co_await onSessionThread<std::optional<std::string>>(std::move(call));
}

// Reads the info record and the file list in one call on the session's thread, so no other queued
// call runs between the two. Both hold C memory, which has to be released on every way out.
asio::awaitable<TorrentMetadata> LibtorrentSession::metadata(TorrentID torrent) {
    std::function<TorrentMetadata(pl_session*)> call = [torrent](pl_session* s) {
        pl_torrent_info info{};
        throwIfFailed(pl_torrent_get_info(s, torrent.hex().c_str(), &info));
        pl_file_entry* files = nullptr;
        size_t count = 0;
        const int code = pl_torrent_get_files(s, torrent.hex().c_str(), &files, &count);
        if (code != PL_OK) {
            // The first call has already allocated the name, while the guard below does not exist
            // yet, so the name is released by hand before the throw.
            pl_free(info.name);
            throwIfFailed(code);
        }
        // Releases both records when the scope ends. The return value is built before that, so the
        // copies are made while the C memory is still valid, and a throw from metadataFromRecords
        // releases it as well.
        struct Release {
            pl_torrent_info& info;
            pl_file_entry* files;
            size_t count;
            ~Release() {
                pl_files_free(files, count);
                pl_free(info.name);
            }
        } release{info, files, count};
        return metadataFromRecords(info, files, count);
    };
    co_return co_await onSessionThread<TorrentMetadata>(std::move(call));
}

// Returns the metadata at once if it is there, and otherwise waits for its event and reads it
// again. The time-out limits only the wait, not the reads.
asio::awaitable<TorrentMetadata> LibtorrentSession::waitForMetadata(TorrentID torrent, Duration timeout) {
    // Opened before the first read, so metadata that arrives just after a noMetadata answer is
    // already in the stream when the wait begins.
    auto subscription = m_hub->events();
    std::optional<TorrentMetadata> known;
    try {
        known = co_await metadata(torrent);
    } catch (const TorrentError& error) {
        // Only this error leads to a wait; an unknown torrent or a closed session is reported
        // straight away. The waiting is done after the handler, because co_await is not allowed
        // inside a catch block.
        if (error.code() != TorrentError::Code::noMetadata) throw;
    }
    if (known) co_return std::move(*known);
    {
        MatchRule<bool> rule = [torrent](const TorrentEvent& event) { return waits::metadata(event, torrent); };
        co_await awaitEvent<bool>(std::move(subscription), m_clock, timeout, std::move(rule));
    }
    // The event says only that the metadata has arrived, so the content is fetched with a second
    // read.
    co_return co_await metadata(torrent);
}

asio::awaitable<std::vector<int64_t>> LibtorrentSession::fileProgress(TorrentID torrent, int64_t fileCount) {
    // Rejected before the cast to size_t below, which would turn -1 into an enormous vector size.
    if (fileCount < 0) throw TorrentError(TorrentError::Code::invalidArgument);
    // A pad file counts nothing, so the files' progress adds up to the metadata's `totalSize` at most.
    std::function<std::vector<int64_t>(pl_session*)> call = [torrent, fileCount](pl_session* s) {
        // Starts with zeros, and the C side is told the buffer's length along with it.
        std::vector<int64_t> bytes(static_cast<size_t>(fileCount), 0);
        throwIfFailed(pl_torrent_get_file_progress(s, torrent.hex().c_str(), bytes.data(), bytes.size()));
        return bytes;
    };
    co_return co_await onSessionThread<std::vector<int64_t>>(std::move(call));
}

asio::awaitable<PieceBitfield> LibtorrentSession::havePieces(TorrentID torrent) {
    std::function<PieceBitfield(pl_session*)> call = [torrent](pl_session* s) {
        uint8_t* bits = nullptr;
        size_t length = 0;
        int pieceCount = 0;
        throwIfFailed(pl_torrent_get_have_pieces(s, torrent.hex().c_str(), &bits, &length, &pieceCount));
        PieceBitfield bitfield = bitfieldFromBuffer(pieceCount, bits, length);
        // bitfieldFromBuffer has copied the bits by now, so the C buffer can be released.
        pl_free(bits);
        return bitfield;
    };
    co_return co_await onSessionThread<PieceBitfield>(std::move(call));
}

asio::awaitable<void> LibtorrentSession::setFilePriorities(TorrentID torrent, std::vector<uint8_t> priorities) {
    std::function<int(pl_session*)> call = [torrent, priorities = std::move(priorities)](pl_session* s) {
        // As in addTorrent, an empty list goes over as null with length 0.
        return pl_torrent_set_file_priorities(s, torrent.hex().c_str(),
                                              priorities.empty() ? nullptr : priorities.data(), priorities.size());
    };
    co_await runChecked(std::move(call));
}

asio::awaitable<void> LibtorrentSession::setPiecePriority(TorrentID torrent, PieceIndex piece, int64_t priority) {
    // Clamped, not cast: index 4,294,967,301 cast to 32 bits would become 5 and name a different
    // piece, whereas the clamp gives 2,147,483,647.
    const int32_t p = clampToInt32(piece.value);
    const int32_t level = clampToInt32(priority);
    std::function<int(pl_session*)> call = [torrent, p, level](pl_session* s) {
        return pl_torrent_set_piece_priority(s, torrent.hex().c_str(), p, level);
    };
    co_await runChecked(std::move(call));
}

asio::awaitable<void> LibtorrentSession::setPieceDeadline(TorrentID torrent, PieceIndex piece, Duration deadline) {
    const int32_t p = clampToInt32(piece.value);
    // Converted before the call is queued, so time spent in the queue is not taken off the
    // deadline.
    const int32_t ms = deadlineMilliseconds(deadline);
    std::function<int(pl_session*)> call = [torrent, p, ms](pl_session* s) {
        return pl_torrent_set_piece_deadline(s, torrent.hex().c_str(), p, ms);
    };
    co_await runChecked(std::move(call));
}

asio::awaitable<void> LibtorrentSession::clearPieceDeadline(TorrentID torrent, PieceIndex piece) {
    const int32_t p = clampToInt32(piece.value);
    std::function<int(pl_session*)> call = [torrent, p](pl_session* s) {
        return pl_torrent_clear_piece_deadline(s, torrent.hex().c_str(), p);
    };
    co_await runChecked(std::move(call));
}

// Sends the whole batch in one trip to the session's thread, so no other queued call runs in the
// middle of it.
asio::awaitable<void> LibtorrentSession::setPieceDeadlines(TorrentID torrent,
                                                           std::vector<std::pair<PieceIndex, Duration>> deadlines) {
    // An empty batch ends here without visiting the session's thread, so it succeeds even after a
    // shutdown.
    if (deadlines.empty()) co_return;
    std::vector<int> pieces;
    std::vector<int> milliseconds;
    pieces.reserve(deadlines.size());
    milliseconds.reserve(deadlines.size());
    // Splits the pairs into two parallel arrays for the C call: entry k of `pieces` belongs to
    // entry k of `milliseconds`, and one length covers both.
    for (const auto& [piece, deadline] : deadlines) {
        pieces.push_back(clampToInt32(piece.value));
        milliseconds.push_back(deadlineMilliseconds(deadline));
    }
    std::function<int(pl_session*)> call = [torrent, pieces = std::move(pieces),
                                            milliseconds = std::move(milliseconds)](pl_session* s) {
        return pl_torrent_set_piece_deadlines(s, torrent.hex().c_str(), pieces.data(), milliseconds.data(),
                                              pieces.size());
    };
    co_await runChecked(std::move(call));
}

asio::awaitable<void> LibtorrentSession::clearPieceDeadlines(TorrentID torrent, std::vector<PieceIndex> pieces) {
    // Nothing to clear is a success, again without a trip to the session's thread.
    if (pieces.empty()) co_return;
    std::vector<int> clamped;
    clamped.reserve(pieces.size());
    for (PieceIndex piece : pieces) clamped.push_back(clampToInt32(piece.value));
    std::function<int(pl_session*)> call = [torrent, clamped = std::move(clamped)](pl_session* s) {
        return pl_torrent_clear_piece_deadlines(s, torrent.hex().c_str(), clamped.data(), clamped.size());
    };
    co_await runChecked(std::move(call));
}

asio::awaitable<void> LibtorrentSession::clearAllPieceDeadlines(TorrentID torrent) {
    std::function<int(pl_session*)> call = [torrent](pl_session* s) {
        return pl_torrent_clear_all_piece_deadlines(s, torrent.hex().c_str());
    };
    co_await runChecked(std::move(call));
}

// The C call only starts the read; the bytes come back as an event. A refused request throws at
// once, and the time-out starts counting only after the request has been accepted.
asio::awaitable<std::vector<uint8_t>> LibtorrentSession::readPiece(TorrentID torrent, PieceIndex piece,
                                                                   Duration timeout) {
    // Subscribed before the request, so the answer cannot slip past.
    auto subscription = m_hub->events();
    const int32_t p = clampToInt32(piece.value);
    std::function<int(pl_session*)> call = [torrent, p](pl_session* s) {
        return pl_torrent_read_piece(s, torrent.hex().c_str(), p);
    };
    co_await runChecked(std::move(call));
    MatchRule<std::vector<uint8_t>> rule = [torrent, p](const TorrentEvent& event) {
        // Matches on the clamped index, because that is the piece the request named.
        return waits::pieceRead(event, torrent, PieceIndex{p});
    };
    co_return co_await awaitEvent<std::vector<uint8_t>>(std::move(subscription), m_clock, timeout, std::move(rule));
}

// Follows the same steps as readPiece: subscribe, request, then wait for the event that answers.
// Subscribing first matters because the alert thread may publish the answer before the request's
// await has resumed.
asio::awaitable<std::vector<uint8_t>> LibtorrentSession::saveResumeData(TorrentID torrent, Duration timeout) {
    auto subscription = m_hub->events();
    std::function<int(pl_session*)> call = [torrent](pl_session* s) {
        return pl_torrent_request_resume_data(s, torrent.hex().c_str());
    };
    co_await runChecked(std::move(call));
    MatchRule<std::vector<uint8_t>> rule = [torrent](const TorrentEvent& event) {
        return waits::resumeData(event, torrent);
    };
    co_return co_await awaitEvent<std::vector<uint8_t>>(std::move(subscription), m_clock, timeout, std::move(rule));
}

// Asks for all torrents in one trip and gives one result per entry, in the order given. A torrent
// that fails only gets a `failure` text in its own result; the call as a whole throws only if the
// request cannot run, as after a shutdown.
asio::awaitable<std::vector<ResumeDataResult>> LibtorrentSession::saveResumeData(std::vector<TorrentID> torrents,
                                                                                 Duration timeout) {
    auto subscription = m_hub->events();
    std::function<std::vector<int>(pl_session*)> call = [torrents](pl_session* s) {
        std::vector<int> codes;
        codes.reserve(torrents.size());
        // Codes are collected and not thrown, so one refused torrent does not stop the requests
        // after it. codes[i] belongs to torrents[i].
        for (const auto& torrent : torrents) codes.push_back(pl_torrent_request_resume_data(s, torrent.hex().c_str()));
        return codes;
    };
    const std::vector<int> codes = co_await onSessionThread<std::vector<int>>(std::move(call));

    auto results = std::make_shared<std::vector<ResumeDataResult>>();
    auto pending = std::make_shared<std::unordered_map<std::string, std::vector<std::size_t>>>();
    results->reserve(torrents.size());
    // Sorts the entries into refused and waiting. For A, B, A with B refused, result 1 gets its
    // failure text now and `pending` holds A with indices 0 and 2.
    for (std::size_t i = 0; i < torrents.size(); ++i) {
        results->push_back(ResumeDataResult{torrents[i], std::nullopt, {}});
        if (auto error = errorFromReturnCode(codes[i])) {
            (*results)[i].failure = error->userMessage();
        } else {
            (*pending)[torrents[i].hex()].push_back(i);
        }
    }
    // With an empty list, or every request refused, there is nothing to wait for.
    if (pending->empty()) co_return std::move(*results);

    const TorrentError timedOut(TorrentError::Code::timedOut);
    std::optional<std::string> unanswered;
    try {
        // Gets shared pointers to both containers, so what it has filled in stays readable here
        // after a time-out cancels it.
        asio::awaitable<void> collecting = collectResumeData(std::move(subscription), results, pending);
        std::exception_ptr timeoutError = std::make_exception_ptr(timedOut);
        co_await base::withTimeout(*m_clock, timeout, std::move(collecting), std::move(timeoutError));
    } catch (const TorrentError& error) {
        // Reached on a time-out and also when the session closes during the wait. The error
        // becomes text, so that the answers already collected are still returned.
        unanswered = error.userMessage();
    }
    if (unanswered) {
        // Only the entries still pending are marked. In the example above, if A never answers,
        // results 0 and 2 get this text and B keeps its own.
        for (const auto& [hex, indices] : *pending) {
            for (const std::size_t index : indices) (*results)[index].failure = *unanswered;
        }
    }
    co_return std::move(*results);
}

asio::awaitable<void> LibtorrentSession::requestResumeData(std::vector<TorrentID> torrents) {
    std::function<void(pl_session*)> call = [torrents = std::move(torrents)](pl_session* s) {
        // The return codes are dropped on purpose, and nothing waits here: the answers reach
        // whoever reads events(). A closed session still throws, from onSessionThread.
        for (const auto& torrent : torrents) (void)pl_torrent_request_resume_data(s, torrent.hex().c_str());
    };
    co_await onSessionThread<void>(std::move(call));
}

}  // namespace pellora::torrent
