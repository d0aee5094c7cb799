/*
 * Answers a controller's session calls from maps and fields the test fills, and appends what it
 * was asked to record vectors the test reads back. The four magnet and file entry points all lead
 * to add(), two of them by way of addOrFind(), which first looks for a status under the prepared
 * id. One mutex guards the answers and the records, and it is let go before each wait, so the test
 * can keep changing answers while a call is suspended. Events take a separate path through the
 * hub.
 */
#include "engine/stream/support/ControllerTestSession.hpp"

#include <chrono>

namespace pellora::engine::test {

using torrent::TorrentError;
using torrent::TorrentID;

namespace {
// Shared by the operations at the end that have no answer here. Being noreturn, it makes the
// co_return after each call unreachable.
[[noreturn]] void notModelled() { throw TorrentError(TorrentError::Code::notFound); }
}  // namespace

void ControllerTestSession::setAddedID(TorrentID id) {
    std::lock_guard lock(m_mutex);
    // Held adds read this after their release, so an id set during the hold is the one they
    // return.
    m_addedID = std::move(id);
}

void ControllerTestSession::setStatus(const TorrentID& id, std::optional<torrent::TorrentStatus> status) {
    std::lock_guard lock(m_mutex);
    // An empty status removes the entry altogether: status() then throws notFound, and the
    // addOrFind calls add again instead of finding.
    if (status) {
        m_statuses[id.hex] = *status;
    } else {
        m_statuses.erase(id.hex);
    }
}

// Replaces earlier metadata for the id. A wait that is already sleeping does not wake for it; it
// looks again when its timeout has run out.
void ControllerTestSession::setMetadata(const TorrentID& id, torrent::TorrentMetadata metadata) {
    std::lock_guard lock(m_mutex);
    m_metadata[id.hex] = std::move(metadata);
}

void ControllerTestSession::forgetMetadata(const TorrentID& id) {
    std::lock_guard lock(m_mutex);
    m_metadata.erase(id.hex);
}

void ControllerTestSession::setHavePieces(torrent::PieceBitfield pieces) {
    std::lock_guard lock(m_mutex);
    m_have = std::move(pieces);
}

void ControllerTestSession::holdAdds() {
    std::lock_guard lock(m_mutex);
    m_holdAdds = true;
}

void ControllerTestSession::releaseAdds() {
    // The producers are swapped out under the lock but pushed to after it is released, because a
    // woken add locks the same mutex to finish.
    std::vector<base::AsyncQueue<bool>::Producer> held;
    {
        std::lock_guard lock(m_mutex);
        m_holdAdds = false;
        held.swap(m_heldAdds);
    }
    // One value per queue is enough, since each held add waits for a single item on a queue of its
    // own.
    for (const auto& producer : held) producer.push(true);
}

std::vector<ControllerTestSession::Added> ControllerTestSession::adds() const {
    std::lock_guard lock(m_mutex);
    return m_adds;
}
std::vector<std::pair<std::string, std::int64_t>> ControllerTestSession::settings() const {
    std::lock_guard lock(m_mutex);
    return m_settings;
}
std::vector<std::vector<std::uint8_t>> ControllerTestSession::filePriorities() const {
    std::lock_guard lock(m_mutex);
    return m_filePriorities;
}
std::vector<std::pair<std::string, std::int64_t>> ControllerTestSession::peers() const {
    std::lock_guard lock(m_mutex);
    return m_peers;
}
std::optional<std::size_t> ControllerTestSession::deadlineBatchesAtStartDownload() const {
    // Stays empty until startDownload has run once, which differs from a value of 0: that means it
    // ran before any batch came.
    std::lock_guard lock(m_mutex);
    return m_deadlineBatchesAtStartDownload;
}
int ControllerTestSession::startDownloads() const {
    std::lock_guard lock(m_mutex);
    return m_startDownloads;
}
std::vector<std::pair<std::string, bool>> ControllerTestSession::removals() const {
    std::lock_guard lock(m_mutex);
    return m_removals;
}
int ControllerTestSession::clearAllCount() const {
    std::lock_guard lock(m_mutex);
    return m_clearAll;
}
std::vector<std::vector<std::pair<std::int64_t, std::int64_t>>> ControllerTestSession::deadlineBatches() const {
    std::lock_guard lock(m_mutex);
    return m_deadlineBatches;
}

// Touches the hub alone. Records stay readable, and held adds go on waiting for releaseAdds.
asio::awaitable<void> ControllerTestSession::shutdown() {
    m_hub->finishAll();
    co_return;
}

asio::awaitable<void> ControllerTestSession::setInt(std::string name, int64_t value) {
    std::lock_guard lock(m_mutex);
    m_settings.emplace_back(std::move(name), value);
    co_return;
}

// Records the request, waits if adds are held, then returns the prepared id. The request is stored
// before the wait, so a test can see an add that is still held. The hold flag is checked in the
// same locked block that stores the producer, so releaseAdds cannot slip in between and leave this
// add waiting.
asio::awaitable<TorrentID> ControllerTestSession::add(Added request) {
    std::optional<base::AsyncQueue<bool>> gate;
    {
        std::lock_guard lock(m_mutex);
        m_adds.push_back(request);
        if (m_holdAdds) {
            auto [queue, producer] = base::AsyncQueue<bool>::create();
            m_heldAdds.push_back(producer);
            // The queue moves out to the outer scope, so the wait can happen after the lock is
            // gone. A mutex kept across the suspension would block releaseAdds.
            gate.emplace(std::move(queue));
        }
    }
    if (gate) co_await gate->next();
    std::lock_guard lock(m_mutex);
    // Gives the id a default status, so that it counts as held from now on. try_emplace leaves a
    // status the test has already set unchanged.
    m_statuses.try_emplace(m_addedID.hex);
    co_return m_addedID;
}

asio::awaitable<TorrentID> ControllerTestSession::addMagnet(std::string magnet, std::string savePath,
                                                            torrent::AddOptions options) {
    // Hands back the awaitable of add() without being a coroutine itself, so nothing is recorded
    // until the caller awaits it.
    return add({std::move(magnet), std::move(savePath), options});
}

// The torrent bytes and the file priorities are dropped here; the record shows "file" as its
// source.
asio::awaitable<TorrentID> ControllerTestSession::addTorrent(std::vector<uint8_t>, std::string savePath,
                                                             torrent::AddOptions options, std::vector<uint8_t>) {
    return add({"file", std::move(savePath), options});
}

// A status under the prepared id means the session already holds the torrent. That outcome carries
// true, records no add and ignores holdAdds. Otherwise the request goes through add(), hold
// included, and the outcome carries false. As add() stores a status, a second call with the same
// prepared id finds it.
asio::awaitable<torrent::AddOutcome> ControllerTestSession::addOrFind(Added request) {
    std::optional<TorrentID> held;
    {
        std::lock_guard lock(m_mutex);
        // The id is copied out so that the lock ends before add() takes it again; std::mutex is
        // not recursive.
        if (m_statuses.contains(m_addedID.hex)) held = m_addedID;
    }
    if (held) co_return torrent::AddOutcome{*held, true};
    TorrentID added = co_await add(std::move(request));
    co_return torrent::AddOutcome{std::move(added), false};
}

asio::awaitable<torrent::AddOutcome> ControllerTestSession::addOrFindMagnet(std::string magnet, std::string savePath,
                                                                            torrent::AddOptions options) {
    return addOrFind({std::move(magnet), std::move(savePath), options});
}

asio::awaitable<torrent::AddOutcome> ControllerTestSession::addOrFindTorrent(std::vector<uint8_t>, std::string savePath,
                                                                             torrent::AddOptions options) {
    return addOrFind({"file", std::move(savePath), options});
}

asio::awaitable<torrent::TorrentStatus> ControllerTestSession::status(TorrentID torrent) {
    std::lock_guard lock(m_mutex);
    const auto it = m_statuses.find(torrent.hex);
    // An id gets a status from setStatus or from a finished add; without either it is unknown
    // here.
    if (it == m_statuses.end()) throw TorrentError(TorrentError::Code::notFound);
    co_return it->second;
}

asio::awaitable<void> ControllerTestSession::connectPeer(TorrentID, std::string host, int64_t port) {
    std::lock_guard lock(m_mutex);
    m_peers.emplace_back(std::move(host), port);
    co_return;
}

// Returns at once if metadata is there. Otherwise it sleeps for the whole timeout on the given
// clock and looks once more. With a timeout of 30 s and metadata set after 5 s, the call still
// returns at 30 s, with the metadata and not an error.
asio::awaitable<torrent::TorrentMetadata> ControllerTestSession::waitForMetadata(TorrentID torrent, Duration timeout) {
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_metadata.find(torrent.hex);
        if (it != m_metadata.end()) co_return it->second;
    }
    // No lock is held here, so setMetadata can run during the sleep.
    co_await m_clock->sleep(timeout);
    std::lock_guard lock(m_mutex);
    const auto it = m_metadata.find(torrent.hex);
    if (it == m_metadata.end()) throw TorrentError(TorrentError::Code::timedOut);
    co_return it->second;
}

// The id is ignored: all torrents share the one bitfield.
asio::awaitable<torrent::PieceBitfield> ControllerTestSession::havePieces(TorrentID) {
    std::lock_guard lock(m_mutex);
    co_return m_have;
}

asio::awaitable<void> ControllerTestSession::setFilePriorities(TorrentID, std::vector<uint8_t> priorities) {
    std::lock_guard lock(m_mutex);
    m_filePriorities.push_back(std::move(priorities));
    co_return;
}

asio::awaitable<void> ControllerTestSession::startDownload(TorrentID) {
    std::lock_guard lock(m_mutex);
    ++m_startDownloads;
    // Keeps the count from the first call alone. If two batches came before it, the value is 2 and
    // stays 2 however many batches or calls follow.
    if (!m_deadlineBatchesAtStartDownload) m_deadlineBatchesAtStartDownload = m_deadlineBatches.size();
    co_return;
}

// Records the request and leaves status and metadata in place, so the torrent is still found
// afterwards unless the test clears its status.
asio::awaitable<void> ControllerTestSession::remove(TorrentID torrent, bool deleteFiles) {
    std::lock_guard lock(m_mutex);
    m_removals.emplace_back(torrent.hex, deleteFiles);
    co_return;
}

asio::awaitable<void> ControllerTestSession::setPieceDeadlines(TorrentID,
                                                               std::vector<std::pair<int64_t, Duration>> deadlines) {
    // An empty list leaves no record, so a recorded batch has at least one piece.
    if (deadlines.empty()) co_return;
    std::vector<std::pair<std::int64_t, std::int64_t>> batch;
    for (const auto& [piece, deadline] : deadlines) {
        // Deadlines are kept as whole milliseconds; duration_cast drops any fraction.
        batch.emplace_back(piece, std::chrono::duration_cast<std::chrono::milliseconds>(deadline).count());
    }
    std::lock_guard lock(m_mutex);
    m_deadlineBatches.push_back(std::move(batch));
}

// Succeeds without leaving a record, unlike clearAllPieceDeadlines, which is counted.
asio::awaitable<void> ControllerTestSession::clearPieceDeadlines(TorrentID, std::vector<int64_t>) { co_return; }

asio::awaitable<void> ControllerTestSession::clearAllPieceDeadlines(TorrentID) {
    std::lock_guard lock(m_mutex);
    ++m_clearAll;
    co_return;
}

asio::awaitable<int> ControllerTestSession::tcpListenPort(Duration) {
    // The co_return below is never reached, yet it makes this a coroutine. The error therefore
    // comes when the call is awaited, not when it is made; the same holds for the operations that
    // follow.
    notModelled();
    co_return 0;
}
asio::awaitable<void> ControllerTestSession::setBool(std::string, bool) {
    notModelled();
    co_return;
}
asio::awaitable<void> ControllerTestSession::setString(std::string, std::string) {
    notModelled();
    co_return;
}
asio::awaitable<TorrentID> ControllerTestSession::addResumeData(std::vector<uint8_t>, std::optional<std::string>,
                                                                torrent::AddOptions) {
    notModelled();
    co_return TorrentID{};
}
asio::awaitable<void> ControllerTestSession::pause(TorrentID) {
    notModelled();
    co_return;
}
asio::awaitable<void> ControllerTestSession::resume(TorrentID) {
    notModelled();
    co_return;
}
asio::awaitable<void> ControllerTestSession::setUploadLimit(TorrentID, int64_t) {
    notModelled();
    co_return;
}
asio::awaitable<void> ControllerTestSession::setDownloadLimit(TorrentID, int64_t) {
    notModelled();
    co_return;
}
asio::awaitable<std::optional<std::string>> ControllerTestSession::errorMessage(TorrentID) {
    notModelled();
    co_return std::nullopt;
}
asio::awaitable<torrent::TorrentMetadata> ControllerTestSession::metadata(TorrentID) {
    notModelled();
    co_return torrent::TorrentMetadata{};
}
asio::awaitable<std::vector<int64_t>> ControllerTestSession::fileProgress(TorrentID, int64_t) {
    notModelled();
    co_return std::vector<int64_t>{};
}
asio::awaitable<void> ControllerTestSession::setPiecePriority(TorrentID, int64_t, int64_t) {
    notModelled();
    co_return;
}
asio::awaitable<void> ControllerTestSession::setPieceDeadline(TorrentID, int64_t, Duration) {
    notModelled();
    co_return;
}
asio::awaitable<void> ControllerTestSession::clearPieceDeadline(TorrentID, int64_t) {
    notModelled();
    co_return;
}
asio::awaitable<std::vector<uint8_t>> ControllerTestSession::readPiece(TorrentID, int64_t, Duration) {
    notModelled();
    co_return std::vector<uint8_t>{};
}
asio::awaitable<std::vector<uint8_t>> ControllerTestSession::saveResumeData(TorrentID, Duration) {
    notModelled();
    co_return std::vector<uint8_t>{};
}

}  // namespace pellora::engine::test
