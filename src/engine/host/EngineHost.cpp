#include "engine/host/EngineHost.hpp"

#include <utility>

#include "base/http/HttpClient.hpp"
#include "core/search/FlareSolverrIndexerTransport.hpp"
#include "core/search/IndexerClock.hpp"
#include "core/search/IndexerSearchCoordinator.hpp"
#include "core/search/URLSessionIndexerTransport.hpp"
#include "core/streaming/StreamServer.hpp"
#include "engine/automation/ReleaseAutomation.hpp"
#include "engine/downloads/DownloadManager.hpp"
#include "engine/downloads/LogindSleepAssertion.hpp"
#include "engine/downloads/SessionDownloadEngine.hpp"
#include "engine/downloads/UPowerSourceMonitor.hpp"
#include "engine/import/ManagedDownloadImportSink.hpp"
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

std::shared_ptr<DownloadManager> EngineHost::downloads() const {
    const std::lock_guard lock(m_mutex);
    return m_downloads;
}

asio::awaitable<std::shared_ptr<DownloadManager>> EngineHost::startDownloads(
    std::shared_ptr<torrent::TorrentSession> session, DownloadManagerParts parts) {
    if (auto kept = downloads()) co_return kept;
    DownloadManager::Services services{
        .engine = std::make_shared<SessionDownloadEngine>(session),
        .torrents = std::move(parts.torrents),
        .health = std::move(parts.health),
        .blocklist = std::move(parts.blocklist),
        .configuration = std::move(parts.configuration),
        .resumeDataInterval = parts.resumeDataInterval,
        .eventHandled = std::move(parts.eventHandled),
    };
    if (parts.importer) {
        services.completionSink =
            std::make_shared<ManagedDownloadImportSink>(session, std::move(parts.importer), std::move(parts.library));
    }
    if (parts.followSystemPower) {
        services.sleepAssertion = std::make_shared<LogindSleepAssertion>();
        services.powerSource = std::make_shared<UPowerSourceMonitor>(m_executor);
    }
    auto manager = DownloadManager::create(m_executor, std::move(services));
    co_await manager->start();
    std::shared_ptr<DownloadManager> kept;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_downloads) m_downloads = manager;
        kept = m_downloads;
    }
    if (kept != manager) co_await manager->stop();
    co_return kept;
}

std::shared_ptr<ReleaseAutomation> EngineHost::automation() const {
    const std::lock_guard lock(m_mutex);
    return m_automation;
}

std::shared_ptr<ReleaseAutomation> EngineHost::buildAutomation(std::shared_ptr<ReleaseGrabber> grabber,
                                                               AutomationParts parts) {
    const std::lock_guard lock(m_mutex);
    if (m_automation) return m_automation;
    m_automation = ReleaseAutomation::create(
        m_executor, ReleaseAutomationConfiguration{.search = std::make_shared<CoordinatorSearcher>(m_coordinator),
                                                   .targets = std::move(parts.targets),
                                                   .grabber = std::move(grabber),
                                                   .grabs = std::move(parts.grabs),
                                                   .blocklist = std::move(parts.blocklist),
                                                   .history = std::move(parts.history),
                                                   .health = std::move(parts.health),
                                                   .indexers = std::move(parts.indexers),
                                                   .refreshIndexers = std::move(parts.refreshIndexers),
                                                   .httpClient = m_http});
    return m_automation;
}

asio::awaitable<void> EngineHost::shutdown() {
    // Both grab through or read from the session, so they go before it.
    if (const auto running = automation()) {
        try {
            co_await running->stop();
        } catch (...) {
        }
    }
    if (const auto manager = downloads()) {
        try {
            co_await manager->stop();
        } catch (...) {
        }
    }
    const std::shared_ptr<torrent::TorrentSession> session = takeSession();
    co_await m_server->stop();
    if (session) co_await session->shutdown();
}

}  // namespace pellora::engine
