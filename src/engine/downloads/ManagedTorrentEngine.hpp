#pragma once
// The torrent session as the download manager sees it: the few operations managed downloads need,
// in the session's own identifiers, statuses and events. Managed torrents are added paused or not,
// never held back and never sequential; rate limits are bytes per second, 0 meaning unlimited.
// Every operation except `events()` may fail with the session's TorrentError.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/async/AsyncQueue.hpp"
#include "torrent/ResumeDataResult.hpp"
#include "torrent/TorrentEvent.hpp"
#include "torrent/TorrentID.hpp"
#include "torrent/TorrentStatus.hpp"

namespace pellora::engine {

class ManagedTorrentEngine {
public:
    virtual ~ManagedTorrentEngine() = default;

    // A new subscription to every event of the session (streams' torrents included), unbounded.
    virtual base::AsyncQueue<torrent::TorrentEvent> events() = 0;
    virtual asio::awaitable<torrent::TorrentID> addMagnet(std::string uri, std::string savePath, bool paused) = 0;
    virtual asio::awaitable<torrent::TorrentID> addTorrent(std::vector<std::uint8_t> data, std::string savePath,
                                                           bool paused) = 0;
    virtual asio::awaitable<torrent::TorrentID> addResumeData(std::vector<std::uint8_t> data, std::string savePath,
                                                              bool paused) = 0;
    virtual asio::awaitable<void> pause(torrent::TorrentID id) = 0;
    virtual asio::awaitable<void> resume(torrent::TorrentID id) = 0;
    virtual asio::awaitable<void> remove(torrent::TorrentID id, bool deleteFiles) = 0;
    virtual asio::awaitable<torrent::TorrentStatus> status(torrent::TorrentID id) = 0;
    // Resume data (with the info dictionary) of every torrent given, asked for at once and awaited
    // 30 seconds at most in total; one result per torrent, in the order given.
    virtual asio::awaitable<std::vector<torrent::ResumeDataResult>> saveResumeData(
        std::vector<torrent::TorrentID> ids) = 0;
    // Asks for resume data without waiting; it arrives as `ResumeData` events.
    virtual asio::awaitable<void> requestResumeData(std::vector<torrent::TorrentID> ids) = 0;
    virtual asio::awaitable<void> setDownloadLimit(torrent::TorrentID id, std::int64_t bytesPerSecond) = 0;
    virtual asio::awaitable<void> setUploadLimit(torrent::TorrentID id, std::int64_t bytesPerSecond) = 0;
    // Absent is written as 0 (unlimited).
    virtual asio::awaitable<void> setGlobalDownloadLimit(std::optional<std::int64_t> limit) = 0;
    virtual asio::awaitable<void> setGlobalUploadLimit(std::optional<std::int64_t> limit) = 0;
};

}  // namespace pellora::engine
