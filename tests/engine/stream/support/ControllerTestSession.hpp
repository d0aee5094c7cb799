/*
 * Splits a torrent session into a side the test drives and a side the controller calls. Setters
 * and getters are plain blocking functions for the test; the overrides are awaitables that read
 * the prepared answers and add to the records. Getters return copies, so a result does not change
 * while calls go on. Answers have to be set before the call that needs them, except where a held
 * add or a metadata wait looks again after its pause.
 */
#pragma once
// A torrent session for stream session controller tests: adds, statuses, metadata, pieces and
// events come from what the test sets, every request is recorded, adds can be held until the test
// releases them, and metadata waits run on the test's manual clock. Operations the controller
// does not use fail with `notFound`. Thread-safe; its calls run on the caller's executor.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/async/AsyncQueue.hpp"
#include "base/async/Clock.hpp"
#include "torrent/EventHub.hpp"
#include "torrent/TorrentSession.hpp"

namespace pellora::engine::test {

class ControllerTestSession : public torrent::TorrentSession {
public:
    // One add request as it came in. Two adds of different torrent data look alike here if their
    // path and options match.
    struct Added {
        std::string source;  // the magnet, or "file" for torrent data
        std::string savePath;
        torrent::AddOptions options;
    };

    // The constructor is private, so make_shared could not reach it; hence the plain new. The
    // clock decides when metadata waits end.
    static std::shared_ptr<ControllerTestSession> create(std::shared_ptr<base::Clock> clock) {
        return std::shared_ptr<ControllerTestSession>(new ControllerTestSession(std::move(clock)));
    }

    // What the test sets.
    void setAddedID(torrent::TorrentID id);
    // An empty status makes the id unknown again. Setting one for the added id before any add
    // makes the addOrFind calls report it as found.
    void setStatus(const torrent::TorrentID& id, std::optional<torrent::TorrentStatus> status);
    // Ids are matched by their hex text.
    void setMetadata(const torrent::TorrentID& id, torrent::TorrentMetadata metadata);
    // Later waits for this id sleep for their timeout and then fail, unless new metadata is set
    // meanwhile.
    void forgetMetadata(const torrent::TorrentID& id);
    // One bitfield answers for whichever torrent is asked about.
    void setHavePieces(torrent::PieceBitfield pieces);
    // While held, adds wait until `releaseAdds`.
    void holdAdds();
    // Wakes the adds held so far and lets later ones through until holdAdds is called again.
    void releaseAdds();
    // Goes straight to the hub without taking the mutex.
    void publish(const torrent::TorrentEvent& event) { m_hub->publish(event); }

    // What the session was asked.
    std::vector<Added> adds() const;
    // Name and value in call order. A name set twice appears twice.
    std::vector<std::pair<std::string, std::int64_t>> settings() const;
    // One entry per setFilePriorities call; priorities passed to addTorrent are not among them.
    std::vector<std::vector<std::uint8_t>> filePriorities() const;
    // Host and port of each connectPeer call, without the torrent it was for.
    std::vector<std::pair<std::string, std::int64_t>> peers() const;
    int startDownloads() const;
    // The torrent's hex id and whether its files were to be deleted.
    std::vector<std::pair<std::string, bool>> removals() const;
    int clearAllCount() const;
    // One inner list per call that had deadlines, as pairs of piece and milliseconds.
    std::vector<std::vector<std::pair<std::int64_t, std::int64_t>>> deadlineBatches() const;
    // How many deadline batches had come when the hold was first released (none before any release).
    std::optional<std::size_t> deadlineBatchesAtStartDownload() const;
    // Lets a test check that someone is subscribed before it publishes.
    std::size_t subscriberCount() const { return m_hub->subscriberCount(); }

    base::AsyncQueue<torrent::TorrentEvent> events() override { return m_hub->events(); }
    asio::awaitable<void> shutdown() override;
    asio::awaitable<void> setInt(std::string name, int64_t value) override;
    // Returns the id given to setAddedID; the magnet text is recorded but not parsed.
    asio::awaitable<torrent::TorrentID> addMagnet(std::string magnet, std::string savePath,
                                                  torrent::AddOptions options) override;
    asio::awaitable<torrent::TorrentID> addTorrent(std::vector<uint8_t> data, std::string savePath,
                                                   torrent::AddOptions options,
                                                   std::vector<uint8_t> filePriorities) override;
    // Finds the added id when the test gave it a status (the session holds it), else adds.
    asio::awaitable<torrent::AddOutcome> addOrFindMagnet(std::string magnet, std::string savePath,
                                                         torrent::AddOptions options) override;
    asio::awaitable<torrent::AddOutcome> addOrFindTorrent(std::vector<uint8_t> data, std::string savePath,
                                                          torrent::AddOptions options) override;
    // Throws notFound for an id without a status.
    asio::awaitable<torrent::TorrentStatus> status(torrent::TorrentID torrent) override;
    asio::awaitable<void> connectPeer(torrent::TorrentID torrent, std::string host, int64_t port) override;
    // Throws timedOut if there is still no metadata when the timeout has passed on the clock.
    asio::awaitable<torrent::TorrentMetadata> waitForMetadata(torrent::TorrentID torrent, Duration timeout) override;
    asio::awaitable<torrent::PieceBitfield> havePieces(torrent::TorrentID torrent) override;
    asio::awaitable<void> setFilePriorities(torrent::TorrentID torrent, std::vector<uint8_t> priorities) override;
    asio::awaitable<void> startDownload(torrent::TorrentID torrent) override;
    asio::awaitable<void> remove(torrent::TorrentID torrent, bool deleteFiles) override;
    asio::awaitable<void> setPieceDeadlines(torrent::TorrentID torrent,
                                            std::vector<std::pair<int64_t, Duration>> deadlines) override;
    // Accepted but not recorded.
    asio::awaitable<void> clearPieceDeadlines(torrent::TorrentID torrent, std::vector<int64_t> pieces) override;
    asio::awaitable<void> clearAllPieceDeadlines(torrent::TorrentID torrent) override;

    // Not used by the controller.
    asio::awaitable<int> tcpListenPort(Duration timeout) override;
    asio::awaitable<void> setBool(std::string name, bool value) override;
    asio::awaitable<void> setString(std::string name, std::string value) override;
    asio::awaitable<torrent::TorrentID> addResumeData(std::vector<uint8_t> data, std::optional<std::string> savePath,
                                                      torrent::AddOptions options) override;
    asio::awaitable<void> pause(torrent::TorrentID torrent) override;
    asio::awaitable<void> resume(torrent::TorrentID torrent) override;
    asio::awaitable<void> setUploadLimit(torrent::TorrentID torrent, int64_t bytesPerSecond) override;
    asio::awaitable<void> setDownloadLimit(torrent::TorrentID torrent, int64_t bytesPerSecond) override;
    asio::awaitable<std::optional<std::string>> errorMessage(torrent::TorrentID torrent) override;
    asio::awaitable<torrent::TorrentMetadata> metadata(torrent::TorrentID torrent) override;
    asio::awaitable<std::vector<int64_t>> fileProgress(torrent::TorrentID torrent, int64_t fileCount) override;
    asio::awaitable<void> setPiecePriority(torrent::TorrentID torrent, int64_t piece, int64_t priority) override;
    asio::awaitable<void> setPieceDeadline(torrent::TorrentID torrent, int64_t piece, Duration deadline) override;
    asio::awaitable<void> clearPieceDeadline(torrent::TorrentID torrent, int64_t piece) override;
    asio::awaitable<std::vector<uint8_t>> readPiece(torrent::TorrentID torrent, int64_t piece,
                                                    Duration timeout) override;
    asio::awaitable<std::vector<uint8_t>> saveResumeData(torrent::TorrentID torrent, Duration timeout) override;

private:
    // The base class gets a null pointer, and the operations here work from this class's own
    // fields.
    explicit ControllerTestSession(std::shared_ptr<base::Clock> clock)
        : TorrentSession(nullptr), m_clock(std::move(clock)) {}

    // Taken by value, since the coroutine may outlive the call that built the request.
    asio::awaitable<torrent::TorrentID> add(Added request);
    asio::awaitable<torrent::AddOutcome> addOrFind(Added request);

    std::shared_ptr<base::Clock> m_clock;
    // Guards the fields below apart from the hub pointer, which is set once at construction.
    // Mutable so that the const getters can lock it.
    mutable std::mutex m_mutex;
    std::shared_ptr<torrent::EventHub> m_hub = torrent::EventHub::create();
    // Default-constructed until the test sets it, and adds return it as it is.
    torrent::TorrentID m_addedID;
    // Keyed by hex id. Having an entry is what counts as being in the session.
    std::map<std::string, torrent::TorrentStatus> m_statuses;
    std::map<std::string, torrent::TorrentMetadata> m_metadata;
    torrent::PieceBitfield m_have;
    bool m_holdAdds = false;
    // One producer for each waiting add, emptied by releaseAdds.
    std::vector<base::AsyncQueue<bool>::Producer> m_heldAdds;
    std::vector<Added> m_adds;
    std::vector<std::pair<std::string, std::int64_t>> m_settings;
    std::vector<std::vector<std::uint8_t>> m_filePriorities;
    std::vector<std::pair<std::string, std::int64_t>> m_peers;
    int m_startDownloads = 0;
    std::vector<std::pair<std::string, bool>> m_removals;
    int m_clearAll = 0;
    std::vector<std::vector<std::pair<std::int64_t, std::int64_t>>> m_deadlineBatches;
    // Written by the first startDownload and not changed after that.
    std::optional<std::size_t> m_deadlineBatchesAtStartDownload;
};

}  // namespace pellora::engine::test
