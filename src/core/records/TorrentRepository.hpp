#pragma once
// What the application knows about each torrent it downloads or streams: the torrent rows, their
// re-add payloads and their stream sessions, keyed by the info hash's canonical text. Every
// operation is one read or one write transaction; callers may use it from any task.

#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/InfoHash.hpp"
#include "base/Uuid.hpp"
#include "base/async/AsyncQueue.hpp"
#include "core/records/StreamSession.hpp"
#include "core/records/Torrent.hpp"
#include "core/records/TorrentPayload.hpp"

namespace pellora::core {

class TorrentRepository {
public:
    virtual ~TorrentRepository() = default;

    virtual asio::awaitable<void> upsert(Torrent torrent) = 0;
    // `upsert` and `savePayload` in one write transaction: neither is stored without the other.
    virtual asio::awaitable<void> upsertWithPayload(Torrent torrent, TorrentPayload payload) = 0;
    virtual asio::awaitable<std::optional<Torrent>> torrent(base::InfoHash infoHash) = 0;
    // Newest first; absent lists every torrent, an empty list none.
    virtual asio::awaitable<std::vector<Torrent>> torrents(std::optional<std::vector<TorrentState>> states) = 0;
    // Touches only progress, state, lastError and updatedAt, and sets completedAt once, at the first
    // finished or seeding state. An unknown info hash changes nothing.
    virtual asio::awaitable<void> updateProgress(base::InfoHash infoHash, double progress, TorrentState state,
                                                 std::optional<std::string> lastError) = 0;
    // Also removes the torrent's payload and stream sessions.
    virtual asio::awaitable<void> remove(base::InfoHash infoHash) = 0;
    // Every torrent, newest first, at once and after every committed change; never fails.
    virtual base::AsyncQueue<std::vector<Torrent>> observeTorrents() = 0;
    virtual asio::awaitable<void> save(StreamSession session) = 0;
    virtual asio::awaitable<std::vector<StreamSession>> sessions(base::InfoHash infoHash) = 0;
    // Not streaming and not failed, oldest first.
    virtual asio::awaitable<std::vector<Torrent>> managedDownloads() = 0;
    virtual asio::awaitable<std::vector<Torrent>> inFlight(base::Uuid titleId) = 0;
    // Replaces any earlier payload; the torrent row must exist.
    virtual asio::awaitable<void> savePayload(base::InfoHash infoHash, TorrentPayload payload) = 0;
    virtual asio::awaitable<std::optional<TorrentPayload>> payload(base::InfoHash infoHash) = 0;
    // Fails with the record-not-found error when no row has the info hash.
    virtual asio::awaitable<void> update(Torrent torrent) = 0;
};

}  // namespace pellora::core
