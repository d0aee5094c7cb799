#pragma once
// A torrent session the test drives, standing in where a real one is not needed: it records every
// deadline and setting it is sent, answers piece and status queries from what the test set, and
// publishes the events the test emits. A call can be held at a gate until the test opens it, to
// catch work that overlaps a slow session. Operations it does not model fail with `notFound`.
// Thread-safe; its calls run on the caller's executor.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/async/AsyncQueue.hpp"
#include "torrent/EventHub.hpp"
#include "torrent/TorrentSession.hpp"

namespace pellora::engine::test {

class FakeTorrentSession : public torrent::TorrentSession {
public:
    using DeadlineBatch = std::vector<std::pair<std::int64_t, std::int64_t>>;  // piece, milliseconds

    static std::shared_ptr<FakeTorrentSession> create() {
        return std::shared_ptr<FakeTorrentSession>(new FakeTorrentSession());
    }

    // What the test sets.
    void setHavePieces(std::optional<torrent::PieceBitfield> pieces);  // absent: havePieces fails
    void setStatus(std::optional<torrent::TorrentStatus> status);      // absent: status fails
    void failDeadlineCalls(bool fail);
    // While closed, every set or clear of deadlines waits; opening releases those waiting.
    void closeGate();
    void openGate();
    void publish(const torrent::TorrentEvent& event) { m_hub->publish(event); }

    // What the session was asked.
    std::vector<DeadlineBatch> setBatches() const;
    std::vector<std::vector<std::int64_t>> clearBatches() const;
    int clearAllCount() const;
    std::size_t gatedCalls() const;
    std::map<std::string, std::int64_t> intSettings() const;
    std::size_t subscriberCount() const { return m_hub->subscriberCount(); }

    base::AsyncQueue<torrent::TorrentEvent> events() override { return m_hub->events(); }
    asio::awaitable<void> shutdown() override;
    asio::awaitable<void> setInt(std::string name, int64_t value) override;
    asio::awaitable<torrent::TorrentStatus> status(torrent::TorrentID torrent) override;
    asio::awaitable<torrent::PieceBitfield> havePieces(torrent::TorrentID torrent) override;
    asio::awaitable<void> setPieceDeadlines(torrent::TorrentID torrent,
                                            std::vector<std::pair<int64_t, Duration>> deadlines) override;
    asio::awaitable<void> clearPieceDeadlines(torrent::TorrentID torrent, std::vector<int64_t> pieces) override;
    asio::awaitable<void> clearAllPieceDeadlines(torrent::TorrentID torrent) override;

    // Not modelled.
    asio::awaitable<int> tcpListenPort(Duration timeout) override;
    asio::awaitable<void> setBool(std::string name, bool value) override;
    asio::awaitable<void> setString(std::string name, std::string value) override;
    asio::awaitable<torrent::TorrentID> addMagnet(std::string magnet, std::string savePath,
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
    asio::awaitable<std::optional<std::string>> errorMessage(torrent::TorrentID torrent) override;
    asio::awaitable<torrent::TorrentMetadata> metadata(torrent::TorrentID torrent) override;
    asio::awaitable<torrent::TorrentMetadata> waitForMetadata(torrent::TorrentID torrent, Duration timeout) override;
    asio::awaitable<std::vector<int64_t>> fileProgress(torrent::TorrentID torrent, int64_t fileCount) override;
    asio::awaitable<void> setFilePriorities(torrent::TorrentID torrent, std::vector<uint8_t> priorities) override;
    asio::awaitable<void> setPiecePriority(torrent::TorrentID torrent, int64_t piece, int64_t priority) override;
    asio::awaitable<void> setPieceDeadline(torrent::TorrentID torrent, int64_t piece, Duration deadline) override;
    asio::awaitable<void> clearPieceDeadline(torrent::TorrentID torrent, int64_t piece) override;
    asio::awaitable<std::vector<uint8_t>> readPiece(torrent::TorrentID torrent, int64_t piece,
                                                    Duration timeout) override;
    asio::awaitable<std::vector<uint8_t>> saveResumeData(torrent::TorrentID torrent, Duration timeout) override;

protected:
    FakeTorrentSession() : TorrentSession(nullptr) {}

private:
    // Waits while the gate is closed; throws the deadline failure when one is set.
    asio::awaitable<void> passGate();

    mutable std::mutex m_mutex;
    std::shared_ptr<torrent::EventHub> m_hub = torrent::EventHub::create();
    std::optional<torrent::PieceBitfield> m_have;
    std::optional<torrent::TorrentStatus> m_status;
    bool m_failDeadlines = false;
    bool m_gateClosed = false;
    std::vector<base::AsyncQueue<bool>::Producer> m_gated;
    std::vector<DeadlineBatch> m_setBatches;
    std::vector<std::vector<std::int64_t>> m_clearBatches;
    int m_clearAll = 0;
    std::map<std::string, std::int64_t> m_intSettings;
};

}  // namespace pellora::engine::test
