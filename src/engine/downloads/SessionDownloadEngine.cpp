#include "engine/downloads/SessionDownloadEngine.hpp"

#include "torrent/TorrentSession.hpp"

namespace pellora::engine {

namespace {

torrent::AddOptions addOptions(bool paused) { return torrent::AddOptions{.paused = paused}; }

}  // namespace

SessionDownloadEngine::SessionDownloadEngine(std::shared_ptr<torrent::TorrentSession> session)
    : m_session(std::move(session)) {}

base::AsyncQueue<torrent::TorrentEvent> SessionDownloadEngine::events() { return m_session->events(); }

asio::awaitable<torrent::TorrentID> SessionDownloadEngine::addMagnet(std::string uri, std::string savePath,
                                                                     bool paused) {
    co_return co_await m_session->addMagnet(std::move(uri), std::move(savePath), addOptions(paused));
}

asio::awaitable<torrent::TorrentID> SessionDownloadEngine::addTorrent(std::vector<std::uint8_t> data,
                                                                      std::string savePath, bool paused) {
    std::vector<std::uint8_t> noPriorities;
    co_return co_await m_session->addTorrent(std::move(data), std::move(savePath), addOptions(paused),
                                             std::move(noPriorities));
}

asio::awaitable<torrent::TorrentID> SessionDownloadEngine::addResumeData(std::vector<std::uint8_t> data,
                                                                         std::string savePath, bool paused) {
    co_return co_await m_session->addResumeData(std::move(data), std::move(savePath), addOptions(paused));
}

asio::awaitable<void> SessionDownloadEngine::pause(torrent::TorrentID id) { co_await m_session->pause(std::move(id)); }

asio::awaitable<void> SessionDownloadEngine::resume(torrent::TorrentID id) {
    co_await m_session->resume(std::move(id));
}

asio::awaitable<void> SessionDownloadEngine::remove(torrent::TorrentID id, bool deleteFiles) {
    co_await m_session->remove(std::move(id), deleteFiles);
}

asio::awaitable<torrent::TorrentStatus> SessionDownloadEngine::status(torrent::TorrentID id) {
    co_return co_await m_session->status(std::move(id));
}

asio::awaitable<std::vector<torrent::ResumeDataResult>> SessionDownloadEngine::saveResumeData(
    std::vector<torrent::TorrentID> ids) {
    co_return co_await m_session->saveResumeData(std::move(ids), kResumeDataTimeout);
}

asio::awaitable<void> SessionDownloadEngine::requestResumeData(std::vector<torrent::TorrentID> ids) {
    co_await m_session->requestResumeData(std::move(ids));
}

asio::awaitable<void> SessionDownloadEngine::setDownloadLimit(torrent::TorrentID id, std::int64_t bytesPerSecond) {
    co_await m_session->setDownloadLimit(std::move(id), bytesPerSecond);
}

asio::awaitable<void> SessionDownloadEngine::setUploadLimit(torrent::TorrentID id, std::int64_t bytesPerSecond) {
    co_await m_session->setUploadLimit(std::move(id), bytesPerSecond);
}

asio::awaitable<void> SessionDownloadEngine::setGlobalDownloadLimit(std::optional<std::int64_t> limit) {
    co_await m_session->setInt("download_rate_limit", limit.value_or(0));
}

asio::awaitable<void> SessionDownloadEngine::setGlobalUploadLimit(std::optional<std::int64_t> limit) {
    co_await m_session->setInt("upload_rate_limit", limit.value_or(0));
}

}  // namespace pellora::engine
