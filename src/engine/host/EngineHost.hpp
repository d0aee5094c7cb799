#pragma once
// The engine's services joined as the application runs them: the HTTP client, the indexer search
// coordinator, the stream server, the slot of the single torrent session, and over that session the
// play pipeline, the download manager and the release automation that grabs through it. It owns them
// and stops them in order. Its one mutex guards the slots and is held only to read them, to fill them
// (the session is constructed inside it) or to take the session out at shutdown. Any thread.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "core/search/IndexerClientConfiguration.hpp"
#include "core/search/IndexerCoordinatorConfiguration.hpp"
#include "engine/automation/AutomationTarget.hpp"
#include "engine/downloads/DownloadManagerConfiguration.hpp"
#include "engine/play/PlayPipelineConfiguration.hpp"
#include "engine/stream/StreamControllerConfiguration.hpp"
#include "torrent/SessionConfiguration.hpp"
#include "torrent/TorrentEvent.hpp"

namespace pellora::base {
class HttpClient;
}
namespace pellora::core {
class BlocklistRepository;
class GrabRepository;
class HealthIssueRepository;
class HistoryRepository;
class IndexerRepository;
class IndexerSearchCoordinator;
class LibraryRepository;
class SecretStore;
class StreamServer;
class TorrentRepository;
}  // namespace pellora::core
namespace pellora::torrent {
class TorrentSession;
}

namespace pellora::engine {

class DownloadManager;
class ImportCoordinator;
class PlayPipeline;
class ReleaseAutomation;
class ReleaseGrabber;

// What the host builds its services with; every default is the application's own value.
struct EngineHostConfiguration {
    // How a session is made; empty starts a real one. Tests hand in fakes.
    using SessionFactory =
        std::function<std::shared_ptr<torrent::TorrentSession>(const torrent::SessionConfiguration&)>;

    // Every indexer client of the coordinator; its requests go through the challenge solver when an
    // indexer names one.
    core::IndexerClientConfiguration searchClient;
    core::IndexerCoordinatorConfiguration coordinator;
    int streamChunkSize = 262144;
    int streamMaxConnections = 256;
    SessionFactory makeSession;
};

// What a play pipeline needs beyond the host's own services.
struct PlayPipelineParts {
    std::shared_ptr<core::GrabRepository> grabs;
    std::shared_ptr<core::BlocklistRepository> blocklist;
    std::shared_ptr<core::HistoryRepository> history;
    // Asked afresh for every stream controller, on the controllers' executors.
    std::function<StreamControllerConfiguration()> controllerConfiguration;
    // Asked at the start of every play.
    std::function<PlayPipelineConfiguration()> configuration = [] { return PlayPipelineConfiguration::standard(); };
};

// What the download manager needs beyond the host's session; every default is the application's own.
struct DownloadManagerParts {
    std::shared_ptr<core::TorrentRepository> torrents;
    std::shared_ptr<core::HealthIssueRepository> health;
    std::shared_ptr<core::BlocklistRepository> blocklist;
    // Finished downloads are imported by `importer` into `library`; without an importer they stay
    // where they are.
    std::shared_ptr<ImportCoordinator> importer;
    std::shared_ptr<core::LibraryRepository> library;
    // Holds off sleep through logind while downloading and follows UPower's battery state.
    bool followSystemPower = true;
    DownloadManagerConfiguration configuration;
    std::chrono::seconds resumeDataInterval{300};  // 0 or less: no periodic save
    // Called on the manager's strand after each event's reaction (diagnostics and tests); optional.
    std::function<void(const torrent::TorrentEvent&)> eventHandled;
};

// What the release automation needs beyond the host's coordinator and HTTP client.
struct AutomationParts {
    // The targets of a scheduled sync.
    std::function<asio::awaitable<std::vector<AutomationTarget>>()> targets;
    std::shared_ptr<core::GrabRepository> grabs;
    std::shared_ptr<core::BlocklistRepository> blocklist;
    std::shared_ptr<core::HistoryRepository> history;
    std::shared_ptr<core::HealthIssueRepository> health;
    std::shared_ptr<core::IndexerRepository> indexers;  // optional: no search counters are kept
    // Reloads the indexer configuration before every search; optional.
    std::function<asio::awaitable<void>()> refreshIndexers;
};

class EngineHost final {
public:
    // Builds the HTTP client, the coordinator (with no indexers) and the stream server (not
    // started); the services run on `executor`. No session exists yet.
    EngineHost(const asio::any_io_executor& executor, std::shared_ptr<core::SecretStore> secrets,
               EngineHostConfiguration configuration = {});
    ~EngineHost();
    EngineHost(const EngineHost&) = delete;
    EngineHost& operator=(const EngineHost&) = delete;

    // Fetches torrent files for the play pipeline and the automation.
    const std::shared_ptr<base::HttpClient>& http() const noexcept { return m_http; }
    const std::shared_ptr<core::IndexerSearchCoordinator>& coordinator() const noexcept { return m_coordinator; }
    const std::shared_ptr<core::StreamServer>& server() const noexcept { return m_server; }

    // The session if one exists; never creates one.
    std::shared_ptr<torrent::TorrentSession> currentSession() const;
    // The session, made with `configuration` inside the lock when there is none yet. A failed
    // construction leaves the slot empty and throws its error.
    std::shared_ptr<torrent::TorrentSession> session(const torrent::SessionConfiguration& configuration);
    // Takes the session out, leaving the slot empty.
    std::shared_ptr<torrent::TorrentSession> takeSession();

    // The play pipeline if one was built.
    std::shared_ptr<PlayPipeline> pipeline() const;
    // Builds the play pipeline over `session`, the stream server and the coordinator and keeps it;
    // once one is kept, returns that one.
    std::shared_ptr<PlayPipeline> buildPipeline(std::shared_ptr<torrent::TorrentSession> session,
                                                PlayPipelineParts parts);

    // The download manager if one was started.
    std::shared_ptr<DownloadManager> downloads() const;
    // Builds the download manager over `session` and starts it, then keeps it; once one is kept,
    // returns that one. A manager that fails to start is not kept and its error is thrown; of two
    // overlapping starts the first kept wins and the other manager is stopped again.
    asio::awaitable<std::shared_ptr<DownloadManager>> startDownloads(std::shared_ptr<torrent::TorrentSession> session,
                                                                     DownloadManagerParts parts);

    // The release automation if one was built.
    std::shared_ptr<ReleaseAutomation> automation() const;
    // Builds the release automation over the coordinator and the HTTP client, grabbing through
    // `grabber`, and keeps it (not started); once one is kept, returns that one.
    std::shared_ptr<ReleaseAutomation> buildAutomation(std::shared_ptr<ReleaseGrabber> grabber, AutomationParts parts);

    // Stops the automation and the download manager (their failures do not hold the rest back),
    // takes the session out, stops the stream server, then shuts the session down; from the
    // server on, the first error ends it. Call once, after the other services that use the session
    // have stopped.
    asio::awaitable<void> shutdown();

private:
    asio::any_io_executor m_executor;
    std::shared_ptr<base::HttpClient> m_http;
    std::shared_ptr<core::IndexerSearchCoordinator> m_coordinator;
    std::shared_ptr<core::StreamServer> m_server;
    EngineHostConfiguration::SessionFactory m_makeSession;
    mutable std::mutex m_mutex;
    std::shared_ptr<torrent::TorrentSession> m_session;
    std::shared_ptr<PlayPipeline> m_pipeline;
    std::shared_ptr<DownloadManager> m_downloads;
    std::shared_ptr<ReleaseAutomation> m_automation;
};

}  // namespace pellora::engine
