#pragma once
// The torrent repository over the application database. A small value: copies share the one
// database and nothing is cached. The clock gives the `updatedAt` it writes. An error text passes
// the secret redactor before it is stored.

#include <functional>

#include "core/records/AppDatabase.hpp"
#include "core/records/TorrentRepository.hpp"

namespace pellora::core {

class SqlTorrentRepository final : public TorrentRepository {
public:
    explicit SqlTorrentRepository(AppDatabase database, base::DateSource now = base::currentDate);

    asio::awaitable<void> upsert(Torrent torrent) override;
    asio::awaitable<void> upsertWithPayload(Torrent torrent, TorrentPayload payload) override;
    asio::awaitable<std::optional<Torrent>> torrent(base::InfoHash infoHash) override;
    asio::awaitable<std::vector<Torrent>> torrents(std::optional<std::vector<TorrentState>> states) override;
    asio::awaitable<void> updateProgress(base::InfoHash infoHash, double progress, TorrentState state,
                                         std::optional<std::string> lastError) override;
    asio::awaitable<void> remove(base::InfoHash infoHash) override;
    base::AsyncQueue<std::vector<Torrent>> observeTorrents() override;
    asio::awaitable<void> save(StreamSession session) override;
    asio::awaitable<std::vector<StreamSession>> sessions(base::InfoHash infoHash) override;
    asio::awaitable<std::vector<Torrent>> managedDownloads() override;
    asio::awaitable<std::vector<Torrent>> inFlight(base::Uuid titleId) override;
    asio::awaitable<void> savePayload(base::InfoHash infoHash, TorrentPayload payload) override;
    asio::awaitable<std::optional<TorrentPayload>> payload(base::InfoHash infoHash) override;
    asio::awaitable<void> update(Torrent torrent) override;

private:
    AppDatabase m_database;
    base::DateSource m_now;
};

}  // namespace pellora::core
