/*
 * Records piece deadline calls and lets a test hold them or make them fail. The set, clear and
 * clear-all calls each store their arguments or count first and then go through passGate(), which
 * waits while the gate is closed and afterwards throws if failure is switched on. Status and
 * pieces come from what the test set, and integer settings are kept by name. The remaining
 * operations are refused with an error on await. One mutex guards the state and is not held during
 * a wait.
 */
#include "engine/stream/support/FakeTorrentSession.hpp"

#include <chrono>

namespace pellora::engine::test {
namespace {

using torrent::TorrentError;

// Also used by status() when the test has set none.
[[noreturn]] void notModelled() { throw TorrentError(TorrentError::Code::notFound); }

// Fails when awaited, as the real session's operations do.
template <class T>
asio::awaitable<T> refused() {
    // The co_return after this is unreachable but makes the function a coroutine, which puts the
    // throw off until the await.
    notModelled();
    co_return T{};
}

// Void needs its own version, because the general one returns a T{} value.
template <>
asio::awaitable<void> refused<void>() {
    notModelled();
    co_return;
}

}  // namespace

// An empty value makes havePieces throw noMetadata, as for a torrent whose metadata has not
// arrived.
void FakeTorrentSession::setHavePieces(std::optional<torrent::PieceBitfield> pieces) {
    std::lock_guard lock(m_mutex);
    m_have = std::move(pieces);
}

// An empty value makes status() throw notFound.
void FakeTorrentSession::setStatus(std::optional<torrent::TorrentStatus> status) {
    std::lock_guard lock(m_mutex);
    m_status = std::move(status);
}

// Read after the gate, so switching it while calls are held decides how those calls end.
void FakeTorrentSession::failDeadlineCalls(bool fail) {
    std::lock_guard lock(m_mutex);
    m_failDeadlines = fail;
}

// Affects calls that reach the gate from now on; those already past it carry on.
void FakeTorrentSession::closeGate() {
    std::lock_guard lock(m_mutex);
    m_gateClosed = true;
}

// Lets the waiting calls go on and leaves the gate open for later ones. The producers are swapped
// out first and finished after the lock is released, because each woken call locks the mutex again
// to read the failure flag.
void FakeTorrentSession::openGate() {
    std::vector<base::AsyncQueue<bool>::Producer> waiting;
    {
        std::lock_guard lock(m_mutex);
        m_gateClosed = false;
        waiting.swap(m_gated);
    }
    // Ending the queue is enough to wake its reader: passGate() waits for next() and ignores what
    // it returns.
    for (const auto& producer : waiting) producer.finish();
}

// Includes calls still held at the gate and calls that failed there, since recording comes first.
std::vector<FakeTorrentSession::DeadlineBatch> FakeTorrentSession::setBatches() const {
    std::lock_guard lock(m_mutex);
    return m_setBatches;
}

std::vector<std::vector<std::int64_t>> FakeTorrentSession::clearBatches() const {
    std::lock_guard lock(m_mutex);
    return m_clearBatches;
}

int FakeTorrentSession::clearAllCount() const {
    std::lock_guard lock(m_mutex);
    return m_clearAll;
}

// Falls to 0 as soon as openGate takes the list, which can be before the released calls have
// finished.
std::size_t FakeTorrentSession::gatedCalls() const {
    std::lock_guard lock(m_mutex);
    return m_gated.size();
}

// Holds the last value for each name, not a history of the calls.
std::map<std::string, std::int64_t> FakeTorrentSession::intSettings() const {
    std::lock_guard lock(m_mutex);
    return m_intSettings;
}

// Checking the gate and storing the producer share one locked block, so openGate either sees this
// call in the list or has already opened the gate for it. The gate is checked once: a call
// released by openGate is not caught if the gate closes again before it resumes.
asio::awaitable<void> FakeTorrentSession::passGate() {
    std::optional<base::AsyncQueue<bool>> gate;
    {
        std::lock_guard lock(m_mutex);
        if (m_gateClosed) {
            auto [consumer, producer] = base::AsyncQueue<bool>::create();
            m_gated.push_back(std::move(producer));
            // Moved to the outer scope so that the wait below runs without the lock.
            gate.emplace(std::move(consumer));
        }
    }
    if (gate) co_await gate->next();
    bool fail = false;
    {
        std::lock_guard lock(m_mutex);
        // Copied under the lock, so the throw happens after it is released.
        fail = m_failDeadlines;
    }
    if (fail) throw TorrentError::libtorrent("deadline refused");
}

asio::awaitable<void> FakeTorrentSession::shutdown() {
    // Leaves the gate as it is; calls held there still need openGate.
    m_hub->finishAll();
    co_return;
}

asio::awaitable<void> FakeTorrentSession::setInt(std::string name, int64_t value) {
    std::lock_guard lock(m_mutex);
    m_intSettings[name] = value;
    co_return;
}

asio::awaitable<torrent::TorrentStatus> FakeTorrentSession::status(torrent::TorrentID) {
    std::lock_guard lock(m_mutex);
    // notModelled() does not return, so the dereference below is reached with a status present.
    if (!m_status) notModelled();
    co_return *m_status;
}

asio::awaitable<torrent::PieceBitfield> FakeTorrentSession::havePieces(torrent::TorrentID) {
    std::lock_guard lock(m_mutex);
    if (!m_have) throw TorrentError(TorrentError::Code::noMetadata);
    co_return *m_have;
}

// An empty list is recorded too, as an empty batch. With the gate closed the batch can be read
// while the call is still waiting.
asio::awaitable<void> FakeTorrentSession::setPieceDeadlines(torrent::TorrentID,
                                                            std::vector<std::pair<int64_t, Duration>> deadlines) {
    DeadlineBatch batch;
    for (const auto& [piece, deadline] : deadlines) {
        // Whole milliseconds; duration_cast drops the fraction.
        batch.emplace_back(piece, std::chrono::duration_cast<std::chrono::milliseconds>(deadline).count());
    }
    {
        std::lock_guard lock(m_mutex);
        m_setBatches.push_back(std::move(batch));
    }
    // Comes after the locked block, because passGate() locks the same mutex.
    co_await passGate();
}

// Takes the same path as setting deadlines: recorded, held, then perhaps failed.
asio::awaitable<void> FakeTorrentSession::clearPieceDeadlines(torrent::TorrentID, std::vector<int64_t> pieces) {
    {
        std::lock_guard lock(m_mutex);
        m_clearBatches.push_back(std::move(pieces));
    }
    co_await passGate();
}

asio::awaitable<void> FakeTorrentSession::clearAllPieceDeadlines(torrent::TorrentID) {
    {
        std::lock_guard lock(m_mutex);
        // Counted even if the call then fails at the gate.
        ++m_clearAll;
    }
    co_await passGate();
}

// From here on the operations pass on the awaitable from refused() without being coroutines
// themselves. Making the call does not throw; awaiting it throws notFound.
asio::awaitable<int> FakeTorrentSession::tcpListenPort(Duration) { return refused<int>(); }
asio::awaitable<void> FakeTorrentSession::setBool(std::string, bool) { return refused<void>(); }
asio::awaitable<void> FakeTorrentSession::setString(std::string, std::string) { return refused<void>(); }
asio::awaitable<torrent::TorrentID> FakeTorrentSession::addMagnet(std::string, std::string, torrent::AddOptions) {
    return refused<torrent::TorrentID>();
}
asio::awaitable<torrent::TorrentID> FakeTorrentSession::addTorrent(std::vector<uint8_t>, std::string,
                                                                   torrent::AddOptions, std::vector<uint8_t>) {
    return refused<torrent::TorrentID>();
}
asio::awaitable<torrent::TorrentID> FakeTorrentSession::addResumeData(std::vector<uint8_t>, std::optional<std::string>,
                                                                      torrent::AddOptions) {
    return refused<torrent::TorrentID>();
}
asio::awaitable<void> FakeTorrentSession::pause(torrent::TorrentID) { return refused<void>(); }
asio::awaitable<void> FakeTorrentSession::resume(torrent::TorrentID) { return refused<void>(); }
// Nothing is counted for refused calls, so a test sees them through the error alone.
asio::awaitable<void> FakeTorrentSession::startDownload(torrent::TorrentID) { return refused<void>(); }
asio::awaitable<void> FakeTorrentSession::remove(torrent::TorrentID, bool) { return refused<void>(); }
asio::awaitable<void> FakeTorrentSession::setUploadLimit(torrent::TorrentID, int64_t) { return refused<void>(); }
asio::awaitable<void> FakeTorrentSession::setDownloadLimit(torrent::TorrentID, int64_t) { return refused<void>(); }
asio::awaitable<void> FakeTorrentSession::connectPeer(torrent::TorrentID, std::string, int64_t) {
    return refused<void>();
}
asio::awaitable<std::optional<std::string>> FakeTorrentSession::errorMessage(torrent::TorrentID) {
    return refused<std::optional<std::string>>();
}
asio::awaitable<torrent::TorrentMetadata> FakeTorrentSession::metadata(torrent::TorrentID) {
    return refused<torrent::TorrentMetadata>();
}
// Refused at once when awaited; the timeout plays no part.
asio::awaitable<torrent::TorrentMetadata> FakeTorrentSession::waitForMetadata(torrent::TorrentID, Duration) {
    return refused<torrent::TorrentMetadata>();
}
asio::awaitable<std::vector<int64_t>> FakeTorrentSession::fileProgress(torrent::TorrentID, int64_t) {
    return refused<std::vector<int64_t>>();
}
asio::awaitable<void> FakeTorrentSession::setFilePriorities(torrent::TorrentID, std::vector<uint8_t>) {
    return refused<void>();
}
asio::awaitable<void> FakeTorrentSession::setPiecePriority(torrent::TorrentID, int64_t, int64_t) {
    return refused<void>();
}
// The single-piece deadline calls are refused and pass neither the records nor the gate; the batch
// forms above do both.
asio::awaitable<void> FakeTorrentSession::setPieceDeadline(torrent::TorrentID, int64_t, Duration) {
    return refused<void>();
}
asio::awaitable<void> FakeTorrentSession::clearPieceDeadline(torrent::TorrentID, int64_t) { return refused<void>(); }
asio::awaitable<std::vector<uint8_t>> FakeTorrentSession::readPiece(torrent::TorrentID, int64_t, Duration) {
    return refused<std::vector<uint8_t>>();
}
asio::awaitable<std::vector<uint8_t>> FakeTorrentSession::saveResumeData(torrent::TorrentID, Duration) {
    return refused<std::vector<uint8_t>>();
}

}  // namespace pellora::engine::test
