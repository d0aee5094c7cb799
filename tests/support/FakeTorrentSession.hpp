#pragma once
// A torrent session a test drives where no swarm is needed: it answers from what the test set,
// records what it was asked, publishes the events the test sends (metadata, pieces, alerts), and can
// hold a kind of call until the test releases it. It has no thread of its own: every call runs on
// its caller's executor, and the metadata wait sleeps on the test's clock. Operations it does not
// model fail with `notFound`. Thread-safe.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/async/AsyncQueue.hpp"
#include "base/async/Clock.hpp"
#include "torrent/EventHub.hpp"
#include "torrent/TorrentSession.hpp"

namespace pellora::test {

class FakeTorrentSession final : public torrent::TorrentSession {
public:
    struct Added {
        std::string source;  // the magnet, or "file" for torrent data
        std::string savePath;
        torrent::AddOptions options;
    };
    using DeadlineBatch = std::vector<std::pair<std::int64_t, std::int64_t>>;  // piece, milliseconds
    // The calls a test can hold: adds, every set or clear of piece deadlines, and shutdown.
    enum class Call { add, deadlines, shutdown };

    // Metadata waits sleep on `clock`; without one they end at once.
    static std::shared_ptr<FakeTorrentSession> create(std::shared_ptr<base::Clock> clock = nullptr) {
        return std::shared_ptr<FakeTorrentSession>(new FakeTorrentSession(std::move(clock)));
    }

    // What the test sets.
    // The id every add returns; the session holds it (with a default status) once added.
    void setAddedID(torrent::TorrentID id);
    // Absent: the session does not know the torrent.
    void setStatus(const torrent::TorrentID& id, std::optional<torrent::TorrentStatus> status);
    // Status reads of that torrent fail with another error than `notFound`.
    void failStatus(const torrent::TorrentID& id);
    void setMetadata(const torrent::TorrentID& id, torrent::TorrentMetadata metadata);
    void forgetMetadata(const torrent::TorrentID& id);
    // Absent: havePieces fails as it does before the metadata is known.
    void setHavePieces(std::optional<torrent::PieceBitfield> pieces);
    void failDeadlineCalls(bool fail);
    void failSettings(bool fail);
    // While held, calls of that kind wait (after being recorded); releasing lets every waiting one go.
    void hold(Call call);
    void release(Call call);
    void publish(const torrent::TorrentEvent& event) { m_hub->publish(event); }

    // What the session was asked.
    std::vector<Added> adds() const;
    std::vector<std::pair<std::string, std::int64_t>> settings() const;
    std::vector<std::vector<std::uint8_t>> filePriorities() const;
    std::vector<std::pair<std::string, std::int64_t>> peers() const;
    int startDownloads() const;
    std::vector<std::pair<torrent::TorrentID, bool>> removals() const;  // torrent, delete files
    std::vector<DeadlineBatch> deadlineBatches() const;
    std::vector<std::vector<std::int64_t>> clearBatches() const;
    int clearAllCount() const;
    // How many deadline batches had come when the hold was first released (none before any release).
    std::optional<std::size_t> deadlineBatchesAtStartDownload() const;
    int statusReads() const;
    bool shutdownStarted() const;
    // Calls of that kind waiting now.
    std::size_t heldCalls(Call call) const;
    std::size_t subscriberCount() const { return m_hub->subscriberCount(); }

    base::AsyncQueue<torrent::TorrentEvent> events() override { return m_hub->events(); }
    asio::awaitable<int> tcpListenPort(Duration timeout) override;
    // Ends every event stream.
    asio::awaitable<void> shutdown() override;
    asio::awaitable<void> setBool(std::string name, bool value) override;
    asio::awaitable<void> setInt(std::string name, int64_t value) override;
    asio::awaitable<void> setString(std::string name, std::string value) override;
    asio::awaitable<torrent::TorrentID> addMagnet(std::string magnet, std::string savePath,
                                                  torrent::AddOptions options) override;
    // Found when the added id has a status (the session holds it), else added.
    asio::awaitable<torrent::AddOutcome> addOrFindMagnet(std::string magnet, std::string savePath,
                                                         torrent::AddOptions options) override;
    asio::awaitable<torrent::AddOutcome> addOrFindTorrent(std::vector<uint8_t> data, std::string savePath,
                                                          torrent::AddOptions options) override;
    asio::awaitable<torrent::TorrentID> addTorrent(std::vector<uint8_t> data, std::string savePath,
                                                   torrent::AddOptions options,
                                                   std::vector<uint8_t> filePriorities) override;
    asio::awaitable<torrent::TorrentID> addResumeData(std::vector<uint8_t> data, std::optional<std::string> savePath,
                                                      torrent::AddOptions options) override;
    asio::awaitable<void> pause(torrent::TorrentID torrent) override;
    asio::awaitable<void> resume(torrent::TorrentID torrent) override;
    asio::awaitable<void> startDownload(torrent::TorrentID torrent) override;
    asio::awaitable<void> remove(torrent::TorrentID torrent, bool deleteFiles) override;
    asio::awaitable<void> setUploadLimit(torrent::TorrentID torrent, int64_t bytesPerSecond) override;
    asio::awaitable<void> setDownloadLimit(torrent::TorrentID torrent, int64_t bytesPerSecond) override;
    asio::awaitable<void> connectPeer(torrent::TorrentID torrent, std::string host, int64_t port) override;
    asio::awaitable<torrent::TorrentStatus> status(torrent::TorrentID torrent) override;
    asio::awaitable<std::optional<std::string>> errorMessage(torrent::TorrentID torrent) override;
    asio::awaitable<torrent::TorrentMetadata> metadata(torrent::TorrentID torrent) override;
    // The metadata set, else what is set once the time-out has passed on the test's clock.
    asio::awaitable<torrent::TorrentMetadata> waitForMetadata(torrent::TorrentID torrent, Duration timeout) override;
    asio::awaitable<std::vector<int64_t>> fileProgress(torrent::TorrentID torrent, int64_t fileCount) override;
    asio::awaitable<torrent::PieceBitfield> havePieces(torrent::TorrentID torrent) override;
    asio::awaitable<void> setFilePriorities(torrent::TorrentID torrent, std::vector<uint8_t> priorities) override;
    asio::awaitable<void> setPiecePriority(torrent::TorrentID torrent, torrent::PieceIndex piece,
                                           int64_t priority) override;
    asio::awaitable<void> setPieceDeadline(torrent::TorrentID torrent, torrent::PieceIndex piece,
                                           Duration deadline) override;
    asio::awaitable<void> clearPieceDeadline(torrent::TorrentID torrent, torrent::PieceIndex piece) override;
    asio::awaitable<void> setPieceDeadlines(torrent::TorrentID torrent,
                                            std::vector<std::pair<torrent::PieceIndex, Duration>> deadlines) override;
    asio::awaitable<void> clearPieceDeadlines(torrent::TorrentID torrent,
                                              std::vector<torrent::PieceIndex> pieces) override;
    asio::awaitable<void> clearAllPieceDeadlines(torrent::TorrentID torrent) override;
    asio::awaitable<std::vector<uint8_t>> readPiece(torrent::TorrentID torrent, torrent::PieceIndex piece,
                                                    Duration timeout) override;
    asio::awaitable<std::vector<uint8_t>> saveResumeData(torrent::TorrentID torrent, Duration timeout) override;
    asio::awaitable<std::vector<torrent::ResumeDataResult>> saveResumeData(std::vector<torrent::TorrentID> torrents,
                                                                           Duration timeout) override;
    asio::awaitable<void> requestResumeData(std::vector<torrent::TorrentID> torrents) override;

private:
    explicit FakeTorrentSession(std::shared_ptr<base::Clock> clock) : m_clock(std::move(clock)) {}

    // Waits while calls of that kind are held.
    asio::awaitable<void> pass(Call call);
    asio::awaitable<torrent::TorrentID> add(Added request);
    asio::awaitable<torrent::AddOutcome> addOrFind(Added request);
    // Waits at the deadline gate, then fails when deadline calls are made to fail.
    asio::awaitable<void> passDeadlineGate();

    std::shared_ptr<base::Clock> m_clock;
    std::shared_ptr<torrent::EventHub> m_hub = torrent::EventHub::create();

    mutable std::mutex m_mutex;
    torrent::TorrentID m_addedID;
    std::unordered_map<torrent::TorrentID, torrent::TorrentStatus> m_statuses;
    std::unordered_set<torrent::TorrentID> m_failingStatus;
    std::unordered_map<torrent::TorrentID, torrent::TorrentMetadata> m_metadata;
    std::optional<torrent::PieceBitfield> m_have;
    bool m_failDeadlines = false;
    bool m_failSettings = false;
    std::map<Call, std::vector<base::AsyncQueue<bool>::Producer>> m_waiting;
    std::map<Call, bool> m_held;

    std::vector<Added> m_adds;
    std::vector<std::pair<std::string, std::int64_t>> m_settings;
    std::vector<std::vector<std::uint8_t>> m_filePriorities;
    std::vector<std::pair<std::string, std::int64_t>> m_peers;
    int m_startDownloads = 0;
    std::vector<std::pair<torrent::TorrentID, bool>> m_removals;
    std::vector<DeadlineBatch> m_deadlineBatches;
    std::vector<std::vector<std::int64_t>> m_clearBatches;
    int m_clearAll = 0;
    std::optional<std::size_t> m_deadlineBatchesAtStartDownload;
    int m_statusReads = 0;
    bool m_shutdownStarted = false;
};

}  // namespace pellora::test
