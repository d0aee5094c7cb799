#pragma once
// The managed-torrent engine over the application's one torrent session, the one streams use too.
// Keeps no state of its own; every call runs on the session.

#include <chrono>
#include <memory>

#include "engine/downloads/ManagedTorrentEngine.hpp"

namespace pellora::torrent {
class TorrentSession;
}

namespace pellora::engine {

class SessionDownloadEngine final : public ManagedTorrentEngine {
public:
    // How long resume data is awaited.
    static constexpr std::chrono::seconds kResumeDataTimeout{30};

    explicit SessionDownloadEngine(std::shared_ptr<torrent::TorrentSession> session);

    base::AsyncQueue<torrent::TorrentEvent> events() override;
    asio::awaitable<torrent::TorrentID> addMagnet(std::string uri, std::string savePath, bool paused) override;
    asio::awaitable<torrent::TorrentID> addTorrent(std::vector<std::uint8_t> data, std::string savePath,
                                                   bool paused) override;
    asio::awaitable<torrent::TorrentID> addResumeData(std::vector<std::uint8_t> data, std::string savePath,
                                                      bool paused) override;
    asio::awaitable<void> pause(torrent::TorrentID id) override;
    asio::awaitable<void> resume(torrent::TorrentID id) override;
    asio::awaitable<void> remove(torrent::TorrentID id, bool deleteFiles) override;
    asio::awaitable<torrent::TorrentStatus> status(torrent::TorrentID id) override;
    asio::awaitable<std::vector<torrent::ResumeDataResult>> saveResumeData(
        std::vector<torrent::TorrentID> ids) override;
    asio::awaitable<void> requestResumeData(std::vector<torrent::TorrentID> ids) override;
    asio::awaitable<void> setDownloadLimit(torrent::TorrentID id, std::int64_t bytesPerSecond) override;
    asio::awaitable<void> setUploadLimit(torrent::TorrentID id, std::int64_t bytesPerSecond) override;
    asio::awaitable<void> setGlobalDownloadLimit(std::optional<std::int64_t> limit) override;
    asio::awaitable<void> setGlobalUploadLimit(std::optional<std::int64_t> limit) override;

private:
    std::shared_ptr<torrent::TorrentSession> m_session;
};

}  // namespace pellora::engine
