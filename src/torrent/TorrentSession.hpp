#pragma once
// The one door to the BitTorrent library: a service that owns one native session and its event hub.
// This is the interface its users hold; `start` makes the one over libtorrent, and tests put their
// own in its place.
//
// Serialised operations run one at a time on the session's own thread ("pellora.torrent"), where
// every library call is made (libtorrent's queries block until its network thread answers), and
// resume on the caller's executor. `events()` and `tcpListenPort` only touch the hub and are callable
// from anywhere. The four waits (listen port, metadata, piece read, resume data) run on the caller's
// executor, race the session's clock and hold nothing on the session's thread while they wait.
// Every operation fails with TorrentError; after `shutdown()` with `sessionClosed`.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <asio/awaitable.hpp>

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
#include "torrent/TorrentIndex.hpp"
#include "torrent/TorrentMetadata.hpp"
#include "torrent/TorrentStatus.hpp"

namespace pellora::torrent {

class TorrentSession : public std::enable_shared_from_this<TorrentSession> {
public:
    using Duration = base::Clock::Duration;

    // Starts a session; throws TorrentError when the library cannot. Waits run on `clock`.
    static std::shared_ptr<TorrentSession> start(const SessionConfiguration& configuration,
                                                 std::shared_ptr<base::Clock> clock = nullptr);
    // Releasing a session that was not shut down destroys the native session, but does not end the
    // streams of `events()`.
    virtual ~TorrentSession() = default;
    TorrentSession(const TorrentSession&) = delete;
    TorrentSession& operator=(const TorrentSession&) = delete;

    // The version of the linked library.
    static std::string libraryVersion();

    // Every event from now on, unbounded; ends at shutdown.
    virtual base::AsyncQueue<TorrentEvent> events() = 0;
    // The TCP port the session listens on: at once when already known, else the next TCP listening
    // event. A TCP listen failure fails the wait; other sockets' failures do not.
    virtual asio::awaitable<int> tcpListenPort(Duration timeout) = 0;
    // Destroys the native session (off the session's thread) and ends every event stream. Runs once;
    // a second call returns at once. Never fails.
    virtual asio::awaitable<void> shutdown() = 0;

    // Library settings by the library's names; values are clamped to the 32-bit range.
    virtual asio::awaitable<void> setBool(std::string name, bool value) = 0;
    virtual asio::awaitable<void> setInt(std::string name, int64_t value) = 0;
    virtual asio::awaitable<void> setString(std::string name, std::string value) = 0;

    virtual asio::awaitable<TorrentID> addMagnet(std::string magnet, std::string savePath, AddOptions options = {}) = 0;
    // As addMagnet and addTorrent, but a torrent the session holds already is left exactly as it is
    // and reported as found, so a caller can tell what it added from what was there before.
    virtual asio::awaitable<AddOutcome> addOrFindMagnet(std::string magnet, std::string savePath,
                                                        AddOptions options = {}) = 0;
    virtual asio::awaitable<AddOutcome> addOrFindTorrent(std::vector<uint8_t> data, std::string savePath,
                                                         AddOptions options = {}) = 0;
    virtual asio::awaitable<TorrentID> addTorrent(std::vector<uint8_t> data, std::string savePath,
                                                  AddOptions options = {},
                                                  std::vector<uint8_t> filePriorities = {}) = 0;
    // Without a save path the one stored in the resume data is kept.
    virtual asio::awaitable<TorrentID> addResumeData(std::vector<uint8_t> data, std::optional<std::string> savePath,
                                                     AddOptions options = {}) = 0;

    virtual asio::awaitable<void> pause(TorrentID torrent) = 0;
    virtual asio::awaitable<void> resume(TorrentID torrent) = 0;
    // Ends hold download.
    virtual asio::awaitable<void> startDownload(TorrentID torrent) = 0;
    // Finishes later with an `events::Removed`.
    virtual asio::awaitable<void> remove(TorrentID torrent, bool deleteFiles) = 0;
    // Below 1: no limit.
    virtual asio::awaitable<void> setUploadLimit(TorrentID torrent, int64_t bytesPerSecond) = 0;
    virtual asio::awaitable<void> setDownloadLimit(TorrentID torrent, int64_t bytesPerSecond) = 0;
    // The port is clamped to 0...65535.
    virtual asio::awaitable<void> connectPeer(TorrentID torrent, std::string host, int64_t port) = 0;

    virtual asio::awaitable<TorrentStatus> status(TorrentID torrent) = 0;
    // The torrent's error, when it has one.
    virtual asio::awaitable<std::optional<std::string>> errorMessage(TorrentID torrent) = 0;
    // Fails with `noMetadata` until the metadata is known.
    virtual asio::awaitable<TorrentMetadata> metadata(TorrentID torrent) = 0;
    virtual asio::awaitable<TorrentMetadata> waitForMetadata(TorrentID torrent, Duration timeout) = 0;
    // Downloaded bytes of the first `fileCount` files (0 past the last file).
    virtual asio::awaitable<std::vector<int64_t>> fileProgress(TorrentID torrent, int64_t fileCount) = 0;
    virtual asio::awaitable<PieceBitfield> havePieces(TorrentID torrent) = 0;

    // Priorities 0 (skip) to 7 (top).
    virtual asio::awaitable<void> setFilePriorities(TorrentID torrent, std::vector<uint8_t> priorities) = 0;
    virtual asio::awaitable<void> setPiecePriority(TorrentID torrent, PieceIndex piece, int64_t priority) = 0;
    virtual asio::awaitable<void> setPieceDeadline(TorrentID torrent, PieceIndex piece, Duration deadline) = 0;
    virtual asio::awaitable<void> clearPieceDeadline(TorrentID torrent, PieceIndex piece) = 0;
    // One library call per batch; an empty batch makes none and succeeds even after shutdown.
    virtual asio::awaitable<void> setPieceDeadlines(TorrentID torrent,
                                                    std::vector<std::pair<PieceIndex, Duration>> deadlines) = 0;
    virtual asio::awaitable<void> clearPieceDeadlines(TorrentID torrent, std::vector<PieceIndex> pieces) = 0;
    virtual asio::awaitable<void> clearAllPieceDeadlines(TorrentID torrent) = 0;
    // The piece's bytes, from the first read of that piece answered after the request.
    virtual asio::awaitable<std::vector<uint8_t>> readPiece(TorrentID torrent, PieceIndex piece, Duration timeout) = 0;
    // Bencoded resume data that carries the info dictionary.
    virtual asio::awaitable<std::vector<uint8_t>> saveResumeData(TorrentID torrent, Duration timeout) = 0;
    // Asks every torrent at once and waits for all answers within `timeout` in total; one result
    // per torrent given, in that order. A torrent the session does not hold fails at once; one that
    // has not answered when the time is up fails as timed out. Fails only for a closed session.
    virtual asio::awaitable<std::vector<ResumeDataResult>> saveResumeData(std::vector<TorrentID> torrents,
                                                                          Duration timeout) = 0;
    // Asks for resume data and returns at once; the answers arrive as `ResumeData` and
    // `ResumeDataFailed` events. Torrents the session does not hold are passed over.
    virtual asio::awaitable<void> requestResumeData(std::vector<TorrentID> torrents) = 0;

protected:
    TorrentSession() = default;
};

// Milliseconds of a deadline, truncated toward zero and clamped to the signed 32-bit range.
int32_t deadlineMilliseconds(TorrentSession::Duration deadline);
// A value clamped to the signed 32-bit range.
int32_t clampToInt32(int64_t value);

}  // namespace pellora::torrent
