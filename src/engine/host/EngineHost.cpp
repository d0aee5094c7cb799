#include "engine/host/EngineHost.hpp"

#include <utility>

#include "base/http/HttpClient.hpp"
#include "core/search/FlareSolverrIndexerTransport.hpp"
#include "core/search/IndexerClock.hpp"
#include "core/search/IndexerSearchCoordinator.hpp"
#include "core/search/URLSessionIndexerTransport.hpp"
#include "core/streaming/StreamServer.hpp"
#include "engine/play/CoordinatorSearcher.hpp"
#include "engine/play/PlayPipeline.hpp"
#include "engine/play/SessionControllerFactory.hpp"
#include "engine/play/TorrentFileDownload.hpp"
#include "torrent/TorrentSession.hpp"

namespace pellora::engine {

EngineHost::EngineHost(const asio::any_io_executor& executor, std::shared_ptr<core::SecretStore> secrets,
                       EngineHostConfiguration configuration)
    : m_executor(executor),
      m_http(std::make_shared<base::HttpClient>()),
      m_coordinator(core::IndexerSearchCoordinator::create(
          executor, std::move(secrets),
          std::make_shared<core::FlareSolverrIndexerTransport>(
              std::make_shared<core::URLSessionIndexerTransport>(configuration.searchClient.userAgent)),
          std::make_shared<core::SystemIndexerClock>(), configuration.searchClient, configuration.coordinator)),
      m_server(core::StreamServer::create(executor, configuration.streamChunkSize, configuration.streamMaxConnections)),
      m_makeSession(configuration.makeSession ? std::move(configuration.makeSession)
                                              : [](const torrent::SessionConfiguration& session) {
                                                    return torrent::TorrentSession::start(session);
                                                }) {}

EngineHost::~EngineHost() = default;

std::shared_ptr<torrent::TorrentSession> EngineHost::currentSession() const {
    const std::lock_guard lock(m_mutex);
    return m_session;
}

std::shared_ptr<torrent::TorrentSession> EngineHost::session(const torrent::SessionConfiguration& configuration) {
    const std::lock_guard lock(m_mutex);
    if (!m_session) m_session = m_makeSession(configuration);
    return m_session;
}

std::shared_ptr<torrent::TorrentSession> EngineHost::takeSession() {
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_session, nullptr);
}

std::shared_ptr<PlayPipeline> EngineHost::pipeline() const {
    const std::lock_guard lock(m_mutex);
    return m_pipeline;
}

std::shared_ptr<PlayPipeline> EngineHost::buildPipeline(std::shared_ptr<torrent::TorrentSession> session,
                                                        PlayPipelineParts parts) {
    const std::lock_guard lock(m_mutex);
    if (m_pipeline) return m_pipeline;
    auto controllers = std::make_shared<SessionControllerFactory>(m_executor, std::move(session), m_server,
                                                                  std::move(parts.controllerConfiguration));
    m_pipeline = PlayPipeline::create(
        m_executor, PlayPipeline::Services{.search = std::make_shared<CoordinatorSearcher>(m_coordinator),
                                           .controllers = std::move(controllers),
                                           .grabs = std::move(parts.grabs),
                                           .blocklist = std::move(parts.blocklist),
                                           .history = std::move(parts.history),
                                           .fetchTorrentFile = TorrentFileDownload::downloadTorrentFile(m_http),
                                           .configuration = std::move(parts.configuration),
                                           .clock = std::make_shared<base::SteadyClock>()});
    return m_pipeline;
}

asio::awaitable<void> EngineHost::shutdown() {
    const std::shared_ptr<torrent::TorrentSession> session = takeSession();
    co_await m_server->stop();
    if (session) co_await session->shutdown();
}

}  // namespace pellora::engine
