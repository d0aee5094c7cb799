/*
 * Plays the part of a torrent session from state the test has set. A modelled call takes m_mutex,
 * notes its arguments in a member vector or counter and answers from the maps and flags; adds,
 * batched deadline calls and shutdown also go through pass(), where hold() can park them until
 * release(). The mutex is dropped before anything that may suspend, since a coroutine parked with
 * it held would block the very release() that must wake it. The operations at the end of the file
 * answer through refused().
 */
#include "support/FakeTorrentSession.hpp"

#include <chrono>

namespace pellora::test {
namespace {

using torrent::TorrentError;
using torrent::TorrentID;

// The noreturn mark tells the compiler that the co_return statements after the calls below are not
// reached; they stand there for another reason.
[[noreturn]] void notModelled() { throw TorrentError(TorrentError::Code::notFound); }

// Fails when awaited, as the real session's operations do.
template <class T>
asio::awaitable<T> refused() {
    // The co_return that follows makes this function a coroutine. Without it the throw would come
    // at the call itself instead of when the result is awaited.
    notModelled();
    co_return T{};
}

// T{} cannot be written for void, so void needs its own body.
template <>
asio::awaitable<void> refused<void>() {
    notModelled();
    co_return;
}

}  // namespace

// Naming the id does not make the session know the torrent; that takes an add or setStatus. Change
// the id between adds to get different torrents.
void FakeTorrentSession::setAddedID(TorrentID id) {
    std::lock_guard lock(m_mutex);
    m_addedID = std::move(id);
}

// Clearing the status also makes addOrFind() treat the torrent as new again, as it looks in the
// same map.
void FakeTorrentSession::setStatus(const TorrentID& id, std::optional<torrent::TorrentStatus> status) {
    std::lock_guard lock(m_mutex);
    if (status) {
        m_statuses[id] = *status;
    } else {
        m_statuses.erase(id);
    }
}

// Nothing takes an id out of this set, so a later setStatus() does not bring the reads back.
void FakeTorrentSession::failStatus(const TorrentID& id) {
    std::lock_guard lock(m_mutex);
    m_failingStatus.insert(id);
}

void FakeTorrentSession::setMetadata(const TorrentID& id, torrent::TorrentMetadata metadata) {
    std::lock_guard lock(m_mutex);
    m_metadata[id] = std::move(metadata);
}

void FakeTorrentSession::forgetMetadata(const TorrentID& id) {
    std::lock_guard lock(m_mutex);
    m_metadata.erase(id);
}

// One bitfield serves all torrents, because havePieces() ignores the id it is given.
void FakeTorrentSession::setHavePieces(std::optional<torrent::PieceBitfield> pieces) {
    std::lock_guard lock(m_mutex);
    m_have = std::move(pieces);
}

void FakeTorrentSession::failDeadlineCalls(bool fail) {
    std::lock_guard lock(m_mutex);
    m_failDeadlines = fail;
}

void FakeTorrentSession::failSettings(bool fail) {
    std::lock_guard lock(m_mutex);
    m_failSettings = fail;
}

void FakeTorrentSession::hold(Call call) {
    std::lock_guard lock(m_mutex);
    m_held[call] = true;
}

void FakeTorrentSession::release(Call call) {
    std::vector<base::AsyncQueue<bool>::Producer> waiting;
    {
        std::lock_guard lock(m_mutex);
        // Opening the gate and taking the waiters happen under one lock. A call in pass()
        // therefore either queued before the swap and is woken here, or sees the open gate and
        // goes straight on; none is left behind.
        m_held[call] = false;
        waiting.swap(m_waiting[call]);
    }
    // Finished outside the lock, because the calls woken go on to take m_mutex themselves.
    for (const auto& producer : waiting) producer.finish();
}

// Like the other readers, this hands out a copy made under the lock, so the test can look through
// it while calls go on adding entries.
std::vector<FakeTorrentSession::Added> FakeTorrentSession::adds() const {
    std::lock_guard lock(m_mutex);
    return m_adds;
}

std::vector<std::pair<std::string, std::int64_t>> FakeTorrentSession::settings() const {
    std::lock_guard lock(m_mutex);
    return m_settings;
}

std::vector<std::vector<std::uint8_t>> FakeTorrentSession::filePriorities() const {
    std::lock_guard lock(m_mutex);
    return m_filePriorities;
}

std::vector<std::pair<std::string, std::int64_t>> FakeTorrentSession::peers() const {
    std::lock_guard lock(m_mutex);
    return m_peers;
}

int FakeTorrentSession::startDownloads() const {
    std::lock_guard lock(m_mutex);
    return m_startDownloads;
}

std::vector<std::pair<TorrentID, bool>> FakeTorrentSession::removals() const {
    std::lock_guard lock(m_mutex);
    return m_removals;
}

std::vector<FakeTorrentSession::DeadlineBatch> FakeTorrentSession::deadlineBatches() const {
    std::lock_guard lock(m_mutex);
    return m_deadlineBatches;
}

std::vector<std::vector<std::int64_t>> FakeTorrentSession::clearBatches() const {
    std::lock_guard lock(m_mutex);
    return m_clearBatches;
}

int FakeTorrentSession::clearAllCount() const {
    std::lock_guard lock(m_mutex);
    return m_clearAll;
}

// Empty until startDownload() has first run. Zero is a different answer: the download was started
// before a deadline batch had come.
std::optional<std::size_t> FakeTorrentSession::deadlineBatchesAtStartDownload() const {
    std::lock_guard lock(m_mutex);
    return m_deadlineBatchesAtStartDownload;
}

int FakeTorrentSession::statusReads() const {
    std::lock_guard lock(m_mutex);
    return m_statusReads;
}

// True as soon as shutdown() has begun, even while it is still held at its gate.
bool FakeTorrentSession::shutdownStarted() const {
    std::lock_guard lock(m_mutex);
    return m_shutdownStarted;
}

std::size_t FakeTorrentSession::heldCalls(Call call) const {
    std::lock_guard lock(m_mutex);
    // Looked up with find, as operator[] would insert an entry and cannot be used in a const
    // method.
    const auto found = m_waiting.find(call);
    return found == m_waiting.end() ? 0 : found->second.size();
}

asio::awaitable<void> FakeTorrentSession::pass(Call call) {
    // Declared outside the locked block so that the wait below can run without the mutex.
    std::optional<base::AsyncQueue<bool>> gate;
    {
        std::lock_guard lock(m_mutex);
        if (m_held[call]) {
            auto [consumer, producer] = base::AsyncQueue<bool>::create();
            // The producer is stored under the same lock that read m_held, so release() cannot
            // slip in between and miss it.
            m_waiting[call].push_back(std::move(producer));
            gate.emplace(std::move(consumer));
        }
    }
    // No value is ever pushed to this queue; next() returns when release() finishes the producer.
    // The held flag is not read again, so a new hold() does not catch a call already let go.
    if (gate) co_await gate->next();
}

asio::awaitable<void> FakeTorrentSession::passDeadlineGate() {
    co_await pass(Call::deadlines);
    bool fail = false;
    {
        std::lock_guard lock(m_mutex);
        // Read after the gate, so a test can hold a call, choose whether it fails, and then
        // release it.
        fail = m_failDeadlines;
    }
    if (fail) throw TorrentError::libtorrent("deadline refused");
}

asio::awaitable<void> FakeTorrentSession::shutdown() {
    {
        std::lock_guard lock(m_mutex);
        m_shutdownStarted = true;
    }
    co_await pass(Call::shutdown);
    // Event streams stay open for as long as shutdown is held, and end only after the release.
    m_hub->finishAll();
}

asio::awaitable<void> FakeTorrentSession::setInt(std::string name, int64_t value) {
    std::lock_guard lock(m_mutex);
    // Thrown before the entry is stored, so a refused setting does not show in settings().
    // Deadline calls differ: they are recorded first and fail afterwards.
    if (m_failSettings) throw TorrentError::libtorrent("settings refused");
    m_settings.emplace_back(std::move(name), value);
    co_return;
}

asio::awaitable<TorrentID> FakeTorrentSession::add(Added request) {
    {
        std::lock_guard lock(m_mutex);
        // Recorded before the gate, so a test can see the request in adds() while the call is
        // still held.
        m_adds.push_back(std::move(request));
    }
    co_await pass(Call::add);
    std::lock_guard lock(m_mutex);
    // The id is read after the gate, so a setAddedID() made during the hold counts. try_emplace
    // keeps a status the test has already set and puts in a default one only when there is none.
    m_statuses.try_emplace(m_addedID);
    co_return m_addedID;
}

asio::awaitable<torrent::AddOutcome> FakeTorrentSession::addOrFind(Added request) {
    std::optional<TorrentID> held;
    {
        std::lock_guard lock(m_mutex);
        if (m_statuses.contains(m_addedID)) held = m_addedID;
    }
    // A torrent already known returns here: nothing is added to adds() and the add gate is not
    // passed. The flag is true for found and false for added.
    if (held) co_return torrent::AddOutcome{*held, true};
    TorrentID added = co_await add(std::move(request));
    co_return torrent::AddOutcome{std::move(added), false};
}

asio::awaitable<TorrentID> FakeTorrentSession::addMagnet(std::string magnet, std::string savePath,
                                                         torrent::AddOptions options) {
    // Not a coroutine itself: it hands on the awaitable from add(), which takes the request by
    // value, so the strings live in that coroutine's frame. The same goes for the three wrappers
    // below.
    return add({std::move(magnet), std::move(savePath), options});
}

asio::awaitable<TorrentID> FakeTorrentSession::addTorrent(std::vector<uint8_t>, std::string savePath,
                                                          torrent::AddOptions options, std::vector<uint8_t>) {
    // The torrent data and the file priorities are dropped; neither adds() nor filePriorities()
    // shows them.
    return add({"file", std::move(savePath), options});
}

asio::awaitable<torrent::AddOutcome> FakeTorrentSession::addOrFindMagnet(std::string magnet, std::string savePath,
                                                                         torrent::AddOptions options) {
    return addOrFind({std::move(magnet), std::move(savePath), options});
}

asio::awaitable<torrent::AddOutcome> FakeTorrentSession::addOrFindTorrent(std::vector<uint8_t>, std::string savePath,
                                                                          torrent::AddOptions options) {
    return addOrFind({"file", std::move(savePath), options});
}

asio::awaitable<torrent::TorrentStatus> FakeTorrentSession::status(TorrentID torrent) {
    std::lock_guard lock(m_mutex);
    // Counted before the checks, so failed reads count as well. The failing set comes first and
    // wins over a status set for the same id.
    ++m_statusReads;
    if (m_failingStatus.contains(torrent)) throw TorrentError(TorrentError::Code::timedOut);
    const auto found = m_statuses.find(torrent);
    if (found == m_statuses.end()) throw TorrentError(TorrentError::Code::notFound);
    co_return found->second;
}

asio::awaitable<void> FakeTorrentSession::connectPeer(TorrentID, std::string host, int64_t port) {
    std::lock_guard lock(m_mutex);
    // The peer is kept without its torrent, so peers() cannot tell which torrent it was meant for.
    m_peers.emplace_back(std::move(host), port);
    co_return;
}

asio::awaitable<torrent::TorrentMetadata> FakeTorrentSession::metadata(TorrentID torrent) {
    std::lock_guard lock(m_mutex);
    const auto found = m_metadata.find(torrent);
    if (found == m_metadata.end()) throw TorrentError(TorrentError::Code::noMetadata);
    co_return found->second;
}

asio::awaitable<torrent::TorrentMetadata> FakeTorrentSession::waitForMetadata(TorrentID torrent, Duration timeout) {
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_metadata.find(torrent);
        // Metadata already there is returned at once, without touching the clock.
        if (found != m_metadata.end()) co_return found->second;
    }
    // Sleeps the whole time-out and then looks once more. With a time-out of 30 seconds, metadata
    // set after 5 is returned when the clock has passed 30.
    if (m_clock) co_await m_clock->sleep(timeout);
    std::lock_guard lock(m_mutex);
    const auto found = m_metadata.find(torrent);
    if (found == m_metadata.end()) throw TorrentError(TorrentError::Code::timedOut);
    co_return found->second;
}

asio::awaitable<torrent::PieceBitfield> FakeTorrentSession::havePieces(TorrentID) {
    std::lock_guard lock(m_mutex);
    if (!m_have) throw TorrentError(TorrentError::Code::noMetadata);
    co_return *m_have;
}

asio::awaitable<void> FakeTorrentSession::setFilePriorities(TorrentID, std::vector<uint8_t> priorities) {
    std::lock_guard lock(m_mutex);
    m_filePriorities.push_back(std::move(priorities));
    co_return;
}

asio::awaitable<void> FakeTorrentSession::startDownload(TorrentID) {
    std::lock_guard lock(m_mutex);
    ++m_startDownloads;
    // Only the first start is noted. With two batches before it and a third before a second start,
    // the value stays 2. Clear calls are not counted.
    if (!m_deadlineBatchesAtStartDownload) m_deadlineBatchesAtStartDownload = m_deadlineBatches.size();
    co_return;
}

asio::awaitable<void> FakeTorrentSession::remove(TorrentID torrent, bool deleteFiles) {
    std::lock_guard lock(m_mutex);
    // Only recorded: the status and metadata stay, so addOrFind() still finds the torrent until
    // the test clears its status.
    m_removals.emplace_back(std::move(torrent), deleteFiles);
    co_return;
}

asio::awaitable<void> FakeTorrentSession::setPieceDeadlines(
    TorrentID, std::vector<std::pair<torrent::PieceIndex, Duration>> deadlines) {
    DeadlineBatch batch;
    for (const auto& [piece, deadline] : deadlines) {
        // The cast cuts toward zero, so 1500 microseconds would be kept as 1.
        batch.emplace_back(piece.value, std::chrono::duration_cast<std::chrono::milliseconds>(deadline).count());
    }
    {
        std::lock_guard lock(m_mutex);
        // Stored before the gate, so the batch shows in deadlineBatches() while the call is held
        // and also when it then fails.
        m_deadlineBatches.push_back(std::move(batch));
    }
    co_await passDeadlineGate();
}

asio::awaitable<void> FakeTorrentSession::clearPieceDeadlines(TorrentID, std::vector<torrent::PieceIndex> pieces) {
    std::vector<std::int64_t> cleared;
    for (torrent::PieceIndex piece : pieces) cleared.push_back(piece.value);
    {
        std::lock_guard lock(m_mutex);
        m_clearBatches.push_back(std::move(cleared));
    }
    co_await passDeadlineGate();
}

asio::awaitable<void> FakeTorrentSession::clearAllPieceDeadlines(TorrentID) {
    {
        std::lock_guard lock(m_mutex);
        ++m_clearAll;
    }
    co_await passDeadlineGate();
}

// From here on nothing is recorded, held or counted; awaiting the result throws.
asio::awaitable<int> FakeTorrentSession::tcpListenPort(Duration) { return refused<int>(); }
// Only setInt() is modelled among the settings, so this and setString() fail whatever
// failSettings() was given.
asio::awaitable<void> FakeTorrentSession::setBool(std::string, bool) { return refused<void>(); }
asio::awaitable<void> FakeTorrentSession::setString(std::string, std::string) { return refused<void>(); }
asio::awaitable<TorrentID> FakeTorrentSession::addResumeData(std::vector<uint8_t>, std::optional<std::string>,
                                                             torrent::AddOptions) {
    return refused<TorrentID>();
}
asio::awaitable<void> FakeTorrentSession::pause(TorrentID) { return refused<void>(); }
asio::awaitable<void> FakeTorrentSession::resume(TorrentID) { return refused<void>(); }
asio::awaitable<void> FakeTorrentSession::setUploadLimit(TorrentID, int64_t) { return refused<void>(); }
asio::awaitable<void> FakeTorrentSession::setDownloadLimit(TorrentID, int64_t) { return refused<void>(); }
asio::awaitable<std::optional<std::string>> FakeTorrentSession::errorMessage(TorrentID) {
    return refused<std::optional<std::string>>();
}
asio::awaitable<std::vector<int64_t>> FakeTorrentSession::fileProgress(TorrentID, int64_t) {
    return refused<std::vector<int64_t>>();
}
asio::awaitable<void> FakeTorrentSession::setPiecePriority(TorrentID, torrent::PieceIndex, int64_t) {
    return refused<void>();
}
// Deadlines for a single piece are refused; code under test has to use the batch calls, which are
// the ones recorded and gated.
asio::awaitable<void> FakeTorrentSession::setPieceDeadline(TorrentID, torrent::PieceIndex, Duration) {
    return refused<void>();
}
asio::awaitable<void> FakeTorrentSession::clearPieceDeadline(TorrentID, torrent::PieceIndex) { return refused<void>(); }
asio::awaitable<std::vector<uint8_t>> FakeTorrentSession::readPiece(TorrentID, torrent::PieceIndex, Duration) {
    return refused<std::vector<uint8_t>>();
}
asio::awaitable<std::vector<uint8_t>> FakeTorrentSession::saveResumeData(TorrentID, Duration) {
    return refused<std::vector<uint8_t>>();
}
asio::awaitable<std::vector<torrent::ResumeDataResult>> FakeTorrentSession::saveResumeData(std::vector<TorrentID>,
                                                                                           Duration) {
    return refused<std::vector<torrent::ResumeDataResult>>();
}
asio::awaitable<void> FakeTorrentSession::requestResumeData(std::vector<TorrentID>) { return refused<void>(); }

}  // namespace pellora::test
