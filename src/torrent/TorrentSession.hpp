#pragma once
// The one door to the BitTorrent library: a service that owns one native session and its event hub.
//
// Serialised operations run one at a time on the session's own thread ("pellora.torrent"), where
// every library call is made (libtorrent's queries block until its network thread answers), and
// resume on the caller's executor. `events()` and `tcpListenPort` only touch the hub and are callable
// from anywhere. The four waits (listen port, metadata, piece read, resume data) run on the caller's
// executor, race the session's clock and hold nothing on the session's thread while they wait.
// Every operation fails with TorrentError; after `shutdown()` with `sessionClosed`.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include "base/async/AsyncQueue.hpp"
#include "base/async/Clock.hpp"
#include "torrent/AddOptions.hpp"
#include "torrent/EventHub.hpp"
#include "torrent/PieceBitfield.hpp"
#include "torrent/ResumeDataResult.hpp"
#include "torrent/SessionConfiguration.hpp"
#include "torrent/TorrentError.hpp"
#include "torrent/TorrentEvent.hpp"
#include "torrent/TorrentID.hpp"
#include "torrent/TorrentMetadata.hpp"
#include "torrent/TorrentStatus.hpp"

struct pl_session;

namespace pellora::torrent {

class TorrentSession : public std::enable_shared_from_this<TorrentSession> {
public:
    using Duration = base::Clock::Duration;

    // Starts a session; throws TorrentError when the library cannot. Waits run on `clock`.
    static std::shared_ptr<TorrentSession> start(const SessionConfiguration& configuration,
                                                 std::shared_ptr<base::Clock> clock = nullptr);
    // Releasing a session that was not shut down destroys the native session, but does not end the
    // streams of `events()`.
    virtual ~TorrentSession();
    TorrentSession(const TorrentSession&) = delete;
    TorrentSession& operator=(const TorrentSession&) = delete;

    // The version of the linked library.
    static std::string libraryVersion();

    // Every event from now on, unbounded; ends at shutdown.
    virtual base::AsyncQueue<TorrentEvent> events();
    // The TCP port the session listens on: at once when already known, else the next TCP listening
    // event. A TCP listen failure fails the wait; other sockets' failures do not.
    virtual asio::awaitable<int> tcpListenPort(Duration timeout);
    // Destroys the native session (off the session's thread) and ends every event stream. Runs once;
    // a second call returns at once. Never fails.
    virtual asio::awaitable<void> shutdown();

    // Library settings by the library's names; values are clamped to the 32-bit range.
    virtual asio::awaitable<void> setBool(std::string name, bool value);
    virtual asio::awaitable<void> setInt(std::string name, int64_t value);
    virtual asio::awaitable<void> setString(std::string name, std::string value);

    virtual asio::awaitable<TorrentID> addMagnet(std::string magnet, std::string savePath, AddOptions options = {});
    // As addMagnet and addTorrent, but a torrent the session holds already is left exactly as it is
    // and reported as found, so a caller can tell what it added from what was there before.
    virtual asio::awaitable<AddOutcome> addOrFindMagnet(std::string magnet, std::string savePath,
                                                        AddOptions options = {});
    virtual asio::awaitable<AddOutcome> addOrFindTorrent(std::vector<uint8_t> data, std::string savePath,
                                                         AddOptions options = {});
    virtual asio::awaitable<TorrentID> addTorrent(std::vector<uint8_t> data, std::string savePath,
                                                  AddOptions options = {}, std::vector<uint8_t> filePriorities = {});
    // Without a save path the one stored in the resume data is kept.
    virtual asio::awaitable<TorrentID> addResumeData(std::vector<uint8_t> data, std::optional<std::string> savePath,
                                                     AddOptions options = {});

    virtual asio::awaitable<void> pause(TorrentID torrent);
    virtual asio::awaitable<void> resume(TorrentID torrent);
    // Ends hold download.
    virtual asio::awaitable<void> startDownload(TorrentID torrent);
    // Finishes later with an `events::Removed`.
    virtual asio::awaitable<void> remove(TorrentID torrent, bool deleteFiles);
    // Below 1: no limit.
    virtual asio::awaitable<void> setUploadLimit(TorrentID torrent, int64_t bytesPerSecond);
    virtual asio::awaitable<void> setDownloadLimit(TorrentID torrent, int64_t bytesPerSecond);
    // The port is clamped to 0...65535.
    virtual asio::awaitable<void> connectPeer(TorrentID torrent, std::string host, int64_t port);

    virtual asio::awaitable<TorrentStatus> status(TorrentID torrent);
    // The torrent's error, when it has one.
    virtual asio::awaitable<std::optional<std::string>> errorMessage(TorrentID torrent);
    // Fails with `noMetadata` until the metadata is known.
    virtual asio::awaitable<TorrentMetadata> metadata(TorrentID torrent);
    virtual asio::awaitable<TorrentMetadata> waitForMetadata(TorrentID torrent, Duration timeout);
    // Downloaded bytes of the first `fileCount` files (0 past the last file).
    virtual asio::awaitable<std::vector<int64_t>> fileProgress(TorrentID torrent, int64_t fileCount);
    virtual asio::awaitable<PieceBitfield> havePieces(TorrentID torrent);

    // Priorities 0 (skip) to 7 (top).
    virtual asio::awaitable<void> setFilePriorities(TorrentID torrent, std::vector<uint8_t> priorities);
    virtual asio::awaitable<void> setPiecePriority(TorrentID torrent, int64_t piece, int64_t priority);
    virtual asio::awaitable<void> setPieceDeadline(TorrentID torrent, int64_t piece, Duration deadline);
    virtual asio::awaitable<void> clearPieceDeadline(TorrentID torrent, int64_t piece);
    // One library call per batch; an empty batch makes none and succeeds even after shutdown.
    virtual asio::awaitable<void> setPieceDeadlines(TorrentID torrent,
                                                    std::vector<std::pair<int64_t, Duration>> deadlines);
    virtual asio::awaitable<void> clearPieceDeadlines(TorrentID torrent, std::vector<int64_t> pieces);
    virtual asio::awaitable<void> clearAllPieceDeadlines(TorrentID torrent);
    // The piece's bytes, from the first read of that piece answered after the request.
    virtual asio::awaitable<std::vector<uint8_t>> readPiece(TorrentID torrent, int64_t piece, Duration timeout);
    // Bencoded resume data that carries the info dictionary.
    virtual asio::awaitable<std::vector<uint8_t>> saveResumeData(TorrentID torrent, Duration timeout);
    // Asks every torrent at once and waits for all answers within `timeout` in total; one result
    // per torrent given, in that order. A torrent the session does not hold fails at once; one that
    // has not answered when the time is up fails as timed out. Fails only for a closed session.
    virtual asio::awaitable<std::vector<ResumeDataResult>> saveResumeData(std::vector<TorrentID> torrents,
                                                                          Duration timeout);
    // Asks for resume data and returns at once; the answers arrive as `ResumeData` and
    // `ResumeDataFailed` events. Torrents the session does not hold are passed over.
    virtual asio::awaitable<void> requestResumeData(std::vector<TorrentID> torrents);

    class NativeSession;

protected:
    TorrentSession(std::shared_ptr<base::Clock> clock);

private:
    // Runs `call` with the native handle on the session's thread, unless the session is shut down.
    template <class R>
    asio::awaitable<R> onSessionThread(std::function<R(pl_session*)> call);
    asio::awaitable<void> runChecked(std::function<int(pl_session*)> call);
    asio::awaitable<TorrentID> add(std::function<int(pl_session*, char*, char**)> call);
    asio::awaitable<AddOutcome> addOrFind(std::function<int(pl_session*, char*, char**)> call);

    std::shared_ptr<base::Clock> m_clock;
    std::shared_ptr<EventHub> m_hub;
    std::shared_ptr<NativeSession> m_native;
    std::atomic<bool> m_isShutDown{false};

    // Shared with the thread, which may be the one that releases the service.
    std::shared_ptr<asio::io_context> m_context;
    asio::executor_work_guard<asio::io_context::executor_type> m_work;
    std::thread m_thread;
};

// Milliseconds of a deadline, truncated toward zero and clamped to the signed 32-bit range.
int32_t deadlineMilliseconds(TorrentSession::Duration deadline);
// A value clamped to the signed 32-bit range.
int32_t clampToInt32(int64_t value);

}  // namespace pellora::torrent
