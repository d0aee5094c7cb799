// The services the container builds on first use and then keeps.
#include <exception>
#include <system_error>
#include <utility>

#include "app/services/AppServices.hpp"
#include "app/services/FixtureMetadataTransport.hpp"
#include "app/services/ServiceConfigurations.hpp"
#include "base/XdgFolders.hpp"
#include "base/async/Clock.hpp"
#include "base/async/Offload.hpp"
#include "base/async/WorkerPool.hpp"
#include "core/library/SqlLibraryRepository.hpp"
#include "core/metadata/URLSessionMetadataTransport.hpp"
#include "core/records/SecretStore.hpp"
#include "core/records/SqlBlocklistRepository.hpp"
#include "core/records/SqlGrabRepository.hpp"
#include "core/records/SqlHealthIssueRepository.hpp"
#include "core/records/SqlHistoryRepository.hpp"
#include "core/records/SqlIndexerRepository.hpp"
#include "core/records/SqlTorrentRepository.hpp"
#include "core/tmdb/TMDBClient.hpp"
#include "engine/automation/ReleaseAutomation.hpp"
#include "engine/downloads/DownloadManager.hpp"
#include "engine/host/EngineHost.hpp"
#include "engine/import/ImportCoordinator.hpp"
#include "engine/play/CoordinatorSearcher.hpp"
#include "engine/play/PlayPipeline.hpp"
#include "torrent/TorrentSession.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace pellora::app {

namespace {

// Where the torrent session is started: away from the main thread, which its start would hold for
// about a tenth of a second (the library reads the system's certificates, among the rest).
asio::any_io_executor sessionStartExecutor() {
    // A function-local static is built on the first call, under the language's thread-safe
    // initialisation, and lives until the program exits, so the executor handed out below stays
    // usable after this function returns.
    static base::WorkerPool pool("pellora.tstart", 1);
    return pool.executor();
}

}  // namespace

// Keeps one client, stored beside the credential it was made for, and compares that key on each
// call. Null means no usable credential: callers either throw noClient() or carry on without
// catalogue data. Replacing the entry doesn't end work on the old client, because its holders
// share ownership.
std::shared_ptr<core::TMDBClient> AppServices::tmdbClient() {
    if (m_usesTMDBFixtures) {
        if (m_tmdbClient && m_tmdbClient->key == ServiceConfigurations::kFixtureClientKey) return m_tmdbClient->client;
        std::shared_ptr<core::MetadataTransport> transport =
            m_seams.fixtureTransport ? m_seams.fixtureTransport() : std::make_shared<FixtureMetadataTransport>();
        // The fixture client gets no folder (nullopt), where the real one below is given a TMDB
        // folder inside the application's cache.
        auto client = core::TMDBClient::create(
            m_pool->get_executor(), ServiceConfigurations::metadataClient(ServiceConfigurations::kFixtureCredential,
                                                                          std::move(transport), std::nullopt));
        m_tmdbClient = MetadataClientEntry{std::string(ServiceConfigurations::kFixtureClientKey), client};
        return client;
    }

    std::optional<std::string> secret;
    try {
        secret = m_secrets->get(core::kMetadataCredentialAccount);
    } catch (...) {
        // A secret store that throws is treated like one without a credential, so callers have a
        // single null case to handle and no store error to catch.
        return nullptr;
    }
    if (!secret || secret->empty()) return nullptr;
    // The secret is read again on every call, so a changed credential takes effect at the next
    // one. With "a" cached and "b" now stored, the keys differ, a new client is built and it
    // replaces the entry; going back to "a" builds another.
    if (m_tmdbClient && m_tmdbClient->key == *secret) return m_tmdbClient->client;
    auto client = core::TMDBClient::create(
        m_pool->get_executor(),
        ServiceConfigurations::metadataClient(*secret, std::make_shared<core::URLSessionMetadataTransport>(),
                                              base::currentXdgFolders().pelloraCache() / "TMDB"));
    m_tmdbClient = MetadataClientEntry{*secret, client};
    return client;
}

asio::awaitable<std::shared_ptr<torrent::TorrentSession>> AppServices::torrentSession() {
    // Once a session exists it is returned directly, without a trip to the start executor.
    if (auto made = m_engineHost->currentSession()) co_return made;
    const auto self = shared_from_this();
    // Callers that overlap wait there for the one the first of them makes.
    auto start = [host = m_engineHost, configuration = ServiceConfigurations::torrentSession(m_isDemo)] {
        // Runs on the start executor, so it works from its own copies of the host pointer and the
        // configuration and doesn't touch the container.
        return host->session(configuration);
    };
    co_return co_await base::runOffloaded(sessionStartExecutor(), std::move(start));
}

asio::awaitable<void> AppServices::createDownloadFolder(fs::path folder) {
    // Named, not temporaries: GCC 12 destroys some temporaries of a co_await expression twice.
    const asio::any_io_executor executor = m_pool->get_executor();
    // The path is moved into the closure, which makes the work on the pool independent of this
    // coroutine's parameter.
    auto create = [folder = std::move(folder)] {
        std::error_code error;
        fs::create_directories(folder, error);
        // An error counts only if the folder is still not there afterwards: a path that already
        // leads to a directory is accepted. The exception is thrown on the pool and concerns the
        // caller that awaits the folder.
        if (error && !fs::is_directory(folder)) throw std::system_error(error, "Couldn't create " + folder.string());
    };
    co_await base::runOffloaded(executor, std::move(create));
}

asio::awaitable<std::shared_ptr<engine::DownloadManager>> AppServices::downloadManager() {
    // The same check is made again in buildDownloadManager, because a manager may appear between
    // this test and the moment the build runs.
    if (auto built = m_engineHost->downloads()) co_return built;
    const auto self = shared_from_this();
    // The closure holds a bare this. The self above covers the wait here, and buildDownloadManager
    // takes its own reference once it runs.
    const std::function<asio::awaitable<std::shared_ptr<engine::DownloadManager>>()> build = [this] {
        return buildDownloadManager();
    };
    co_return co_await m_downloadsBuild.join(m_main, build);
}

asio::awaitable<std::shared_ptr<engine::DownloadManager>> AppServices::buildDownloadManager() {
    const auto self = shared_from_this();
    if (auto built = m_engineHost->downloads()) co_return built;
    // The order matters: the session and then the folder must be ready before the manager starts.
    // If either step throws, startDownloads isn't reached and the host is given no manager by this
    // build.
    const std::shared_ptr<torrent::TorrentSession> session = co_await torrentSession();
    const fs::path folder = downloadFolderURL();
    co_await createDownloadFolder(folder);

    // Named, not a temporary: GCC 12 destroys some temporaries of a co_await expression twice.
    engine::DownloadManagerParts parts{.torrents = m_torrents,
                                       .health = m_health,
                                       .blocklist = m_blocklist,
                                       .importer = m_importCoordinator,
                                       .library = m_library,
                                       .configuration = ServiceConfigurations::downloadManager()};
    // A manager that did not start is dropped; the next caller builds a new one.
    co_return co_await m_engineHost->startDownloads(session, std::move(parts));
}

asio::awaitable<void> AppServices::startAutomationIfNeeded(TargetsProvider targets) {
    if (m_engineHost->automation()) co_return;
    const auto self = shared_from_this();
    const std::function<asio::awaitable<void>()> build = [this, targets = std::move(targets)] {
        // The closure isn't mutable, so targets is copied into the call and the closure can be
        // invoked again with its provider intact.
        return buildAutomation(targets);
    };
    co_await m_automationBuild.join(m_main, build);
}

asio::awaitable<void> AppServices::buildAutomation(TargetsProvider targets) {
    const auto self = shared_from_this();
    if (m_engineHost->automation()) co_return;
    // The indexers are refreshed before they are counted, so the test below sees the current set
    // and not the one from an earlier refresh.
    co_await refreshIndexers();
    engine::CoordinatorSearcher searcher(m_engineHost->coordinator());
    // With no enabled indexer the build ends quietly: no download manager is requested and no
    // automation is made, so a later startAutomationIfNeeded tries again from the start.
    if (co_await searcher.enabledIndexerCount() < 1) co_return;
    const std::shared_ptr<engine::DownloadManager> grabber = co_await downloadManager();

    const std::shared_ptr<engine::ReleaseAutomation> automation = m_engineHost->buildAutomation(
        grabber, engine::AutomationParts{.targets = std::move(targets),
                                         .grabs = m_grabs,
                                         .blocklist = m_blocklist,
                                         .history = m_history,
                                         .health = m_health,
                                         .indexers = m_indexerRecords,
                                         .refreshIndexers = refreshIndexersFromAnyExecutor()});
    co_await automation->start();
}

// Gives the automation a way to refresh indexers from its own executor. The work is spawned on the
// main executor and awaited from wherever the caller runs. The weak pointer keeps the automation
// from holding the container alive.
std::function<asio::awaitable<void>()> AppServices::refreshIndexersFromAnyExecutor() {
    return [weak = weak_from_this(), main = m_main]() -> asio::awaitable<void> {
        // The weak pointer is a parameter and not a capture, because parameters are kept in the
        // coroutine frame while captures stay in the lambda object.
        auto onMain = [](std::weak_ptr<AppServices> weak) -> asio::awaitable<void> {
            // Locked on the main executor; the strong reference then lasts for the whole refresh.
            // If the container is gone, the task ends without doing anything.
            if (const auto services = weak.lock()) co_await services->refreshIndexers();
        };
        const base::Task<void> task = base::spawnTask(main, onMain(weak));
        co_await task.join();
    };
}

asio::awaitable<std::shared_ptr<engine::PlayPipeline>> AppServices::playPipeline() {
    if (auto built = m_engineHost->pipeline()) co_return built;
    const auto self = shared_from_this();
    const std::function<asio::awaitable<std::shared_ptr<engine::PlayPipeline>>()> build = [this] {
        return buildPlayPipeline();
    };
    co_return co_await m_pipelineBuild.join(m_main, build);
}

asio::awaitable<std::shared_ptr<engine::PlayPipeline>> AppServices::buildPlayPipeline() {
    const auto self = shared_from_this();
    if (auto built = m_engineHost->pipeline()) co_return built;
    // Unlike buildAutomation, this doesn't count the indexers afterwards, so a pipeline is built
    // even when none is enabled.
    co_await refreshIndexers();
    const std::shared_ptr<torrent::TorrentSession> session = co_await torrentSession();
    // Read once now, as the folder to use if the container has gone by the time a stream asks for
    // its configuration.
    const fs::path fallback = downloadFolderURL();
    co_await createDownloadFolder(fallback);

    // Called on the controllers' executors: it reads only the fixed demo flag and the preferences,
    // and only asks whether the container still exists. Every stream shares one rate memory, so
    // the next one's first deadline budget starts from what the last one measured.
    auto configuration = [alive = std::weak_ptr<void>(self), demo = m_isDemo, fallback,
                          rates = std::make_shared<engine::DownloadRateMemory>()] {
        // Both functions are called without a captured this, so they have to remain static. While
        // the container exists the download folder is looked up anew for each configuration, so a
        // changed preference reaches the next stream.
        engine::StreamControllerConfiguration made =
            streamControllerConfiguration(alive.expired() ? fallback : downloadFolderURL(demo));
        made.rateMemory = rates;
        return made;
    };
    co_return m_engineHost->buildPipeline(
        session, engine::PlayPipelineParts{.grabs = m_grabs,
                                           .blocklist = m_blocklist,
                                           .history = m_history,
                                           .controllerConfiguration = std::move(configuration),
                                           .configuration = [adjust = m_seams.playConfiguration] {
                                               // Starts from the standard values on each call and
                                               // then lets the seam, if one is set, change them;
                                               // the closure owns a copy of the seam.
                                               engine::PlayPipelineConfiguration made =
                                                   engine::PlayPipelineConfiguration::standard();
                                               if (adjust) adjust(made);
                                               return made;
                                           }});
}

engine::StreamControllerConfiguration AppServices::streamControllerConfiguration(fs::path savePath) {
    return engine::StreamControllerConfiguration::standard(std::move(savePath));
}

}  // namespace pellora::app
