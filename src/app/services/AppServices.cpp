/*
 * Assembles the service container and ties its parts' lifetimes together. `create` constructs the
 * object and then calls `build`, which opens the database and secret store first, puts the
 * repositories and importer on top, and then adds the engine host and the monitor that looks into
 * it. From then on an event loop on the main executor turns finished imports into library changes,
 * which drop the cached screens' data. The destructor undoes this by cutting the callbacks before
 * it stops the threads. The static folder functions give the database, the importer and the
 * clearing of the demo folder the same paths.
 */
#include "app/services/AppServices.hpp"

#include <exception>
#include <system_error>
#include <utility>
#include <vector>

#include <QCoreApplication>

#include <asio/co_spawn.hpp>

#include "app/catalogue/CatalogueRules.hpp"
#include "app/services/AppMediaProbe.hpp"
#include "app/services/DownloadMonitor.hpp"
#include "app/services/ServiceConfigurations.hpp"
#include "app/services/TerminationSignals.hpp"
#include "base/Preferences.hpp"
#include "base/SettingKeys.hpp"
#include "base/XdgFolders.hpp"
#include "base/async/AsyncQueue.hpp"
#include "core/library/LocalMediaResolver.hpp"
#include "core/library/SqlLibraryRepository.hpp"
#include "core/library/SqlWatchStateRepository.hpp"
#include "core/records/FileSecretStore.hpp"
#include "core/records/SqlBlocklistRepository.hpp"
#include "core/records/SqlGrabRepository.hpp"
#include "core/records/SqlHealthIssueRepository.hpp"
#include "core/records/SqlHistoryRepository.hpp"
#include "core/records/SqlIndexerRepository.hpp"
#include "core/records/SqlTorrentRepository.hpp"
#include "engine/automation/ReleaseAutomation.hpp"
#include "engine/demo/DemoSwarm.hpp"
#include "engine/downloads/DownloadManager.hpp"
#include "engine/import/ImportCoordinator.hpp"
#include "engine/play/PlayPipeline.hpp"
#include "torrent/TorrentSession.hpp"
#include "ui/MainExecutor.hpp"
#include "ui/NotifyingSetter.hpp"
#include "ui/Scheduler.hpp"

namespace fs = std::filesystem;

namespace pellora::app {

namespace {

// The demo launch's fresh start: the database files, the download folder and the library go, the
// generated swarm stays. Only these names inside the demo folder are touched.
void clearDemoFolder(const fs::path& folder) {
    // SQLite's "-wal" and "-shm" side files must go with the database, since a leftover log does
    // not belong to the new file. A name that does not exist is no error, and one that cannot be
    // removed does not stop the others.
    for (const char* name :
         {"pellora-demo.sqlite", "pellora-demo.sqlite-wal", "pellora-demo.sqlite-shm", "downloads", "Library"}) {
        std::error_code ignored;
        fs::remove_all(folder / name, ignored);
    }
}

}  // namespace

// Construction takes two steps because `build` hands out `weak_from_this()`, which stays empty
// until a shared_ptr owns the object; calling `build` from the constructor would leave those
// callbacks without a container.
std::shared_ptr<AppServices> AppServices::create(bool isDemo, bool usesTMDBFixtures,
                                                 std::optional<core::AppDatabase> database,
                                                 std::shared_ptr<core::SecretStore> secrets, Seams seams) {
    std::shared_ptr<AppServices> services(new AppServices(isDemo, usesTMDBFixtures, std::move(seams)));
    services->build(std::move(database), std::move(secrets));
    return services;
}

AppServices::AppServices(bool isDemo, bool usesTMDBFixtures, Seams seams)
    : m_pool(std::make_shared<asio::thread_pool>(4)),
      m_main(ui::mainExecutor()),
      m_seams(std::move(seams)),
      m_isDemo(isDemo),
      m_usesTMDBFixtures(usesTMDBFixtures) {
    playbackClock = std::make_shared<ui::QtScheduler>();
}

// The observer and the event task go first, so neither calls into a container that is being
// destroyed. Joining in the body, before the members are destroyed, means no pool thread is still
// running when the services go.
AppServices::~AppServices() {
    QObject::disconnect(m_terminationObserver);
    if (m_importEventTask) m_importEventTask->cancel();
    if (m_abandonedShutdown) {
        // A service that did not stop in time may still run on these threads; joining would hang
        // the exit the shutdown promised. The process ends with them, the pool never destroyed.
        static auto* abandoned = new std::vector<std::shared_ptr<asio::thread_pool>>();
        // The vector is allocated and never deleted, so no static destructor joins the pool at
        // exit either.
        abandoned->push_back(std::move(m_pool));
        return;
    }
    m_pool->stop();
    m_pool->join();
}

void AppServices::build(std::optional<core::AppDatabase> database, std::shared_ptr<core::SecretStore> secrets) {
    const auto executor = m_pool->get_executor();

    // A database handed in wins even in demo mode, and then nothing in the demo folder is cleared.
    if (database) {
        m_database = std::move(*database);
    } else if (m_isDemo) {
        const fs::path folder = demoFolder();
        // The callback runs before SQLite opens the file, so no open file is deleted. It captures
        // the folder and the seam by value, since it runs on the database's thread and must not
        // read the container there.
        m_database = core::AppDatabase::openingOnDisk(folder / "pellora-demo.sqlite",
                                                      [folder, before = m_seams.beforeDatabaseOpens] {
                                                          if (before) before();
                                                          clearDemoFolder(folder);
                                                      });
    } else {
        m_database =
            core::AppDatabase::openingOnDisk(core::AppDatabase::defaultLocation(), m_seams.beforeDatabaseOpens);
    }

    if (secrets) {
        m_secrets = std::move(secrets);
    } else if (m_isDemo) {
        m_secrets = std::make_shared<core::InMemorySecretStore>();
    } else {
        // `m_ownedSecrets` is set on this path alone; with secrets handed in or in demo mode it
        // stays null.
        m_ownedSecrets = std::make_shared<core::FileSecretStore>(core::FileSecretStore::defaultURL());
        m_secrets = m_ownedSecrets;
    }

    // The repositories share this one database. The indexer repository also takes the secret
    // store, so `m_secrets` has to be set by now.
    const core::AppDatabase& db = *m_database;
    m_library = std::make_shared<core::SqlLibraryRepository>(db);
    m_watchStates = std::make_shared<core::SqlWatchStateRepository>(db);
    m_history = std::make_shared<core::SqlHistoryRepository>(db);
    m_indexerRecords = std::make_shared<core::SqlIndexerRepository>(db, m_secrets);
    m_blocklist = std::make_shared<core::SqlBlocklistRepository>(db);
    m_grabs = std::make_shared<core::SqlGrabRepository>(db);
    m_torrents = std::make_shared<core::SqlTorrentRepository>(db);
    m_health = std::make_shared<core::SqlHealthIssueRepository>(db);
    m_localMediaResolver = std::make_shared<core::LocalMediaResolver>(db);

    std::shared_ptr<core::MediaProbing> probe = m_seams.mediaProbe;
    if (!probe) probe = std::make_shared<AppMediaProbe>();
    // The folder and configuration are passed as functions that capture just the demo flag, so
    // they don't depend on the container's lifetime. The folder function reads the download
    // preference at each call.
    m_importCoordinator = engine::ImportCoordinator::create(
        db, std::move(probe), [demo = m_isDemo] { return libraryRootURL(demo); },
        [demo = m_isDemo] {
            return demo ? engine::ImportCoordinatorConfiguration::demo()
                        : engine::ImportCoordinatorConfiguration::standard();
        });

    m_engineHost = std::make_shared<engine::EngineHost>(
        executor, m_secrets,
        engine::EngineHostConfiguration{.searchClient = ServiceConfigurations::searchClient(),
                                        .makeSession = m_seams.makeSession});

    // The monitor asks for the session through a weak pointer, so it does not keep the engine host
    // alive; once the host has gone it sees no session.
    m_monitor = DownloadMonitor::create(
        executor,
        [host = std::weak_ptr<engine::EngineHost>(m_engineHost)]() -> std::shared_ptr<torrent::TorrentSession> {
            const auto strong = host.lock();
            return strong ? strong->currentSession() : nullptr;
        },
        m_torrents);

    // Spawned on the main executor because the loop calls `noteLibraryChanged`, which belongs to
    // the main thread.
    m_importEventTask = base::spawnTask(m_main, importEventLoop(weak_from_this(), m_importCoordinator));

    // Without an application object, as a test may run, no quit hook is installed.
    if (auto* application = QCoreApplication::instance()) {
        m_terminationObserver =
            QObject::connect(application, &QCoreApplication::aboutToQuit, this, [weak = weak_from_this()] {
                if (const auto services = weak.lock()) services->shutdownOnTerminate();
            });
        quitOnTerminationSignals();
    }
}

asio::awaitable<void> AppServices::importEventLoop(std::weak_ptr<AppServices> weak,
                                                   std::shared_ptr<engine::ImportCoordinator> importer) {
    base::AsyncQueue<engine::ImportCoordinatorEvent> events = importer->events();
    // The importer itself must not be kept alive by this loop.
    importer.reset();
    // The container is locked for one event at a time and never across the wait, so an idle loop
    // does not hold it. The loop ends when the queue gives no more events.
    while (auto event = co_await events.next()) {
        if (event->kind != engine::ImportCoordinatorEvent::Kind::imported) continue;
        if (const auto services = weak.lock()) services->noteLibraryChanged();
    }
}

void AppServices::setIndexerCount(int value) {
    ui::setNotifying(this, m_indexerCount, value, &AppServices::indexerCountChanged);
}

void AppServices::setHasMetadataKey(bool value) {
    ui::setNotifying(this, m_hasMetadataKey, value, &AppServices::hasMetadataKeyChanged);
}

void AppServices::bumpLibraryRevision() {
    ++m_libraryRevision;
    Q_EMIT libraryRevisionChanged();
}

void AppServices::noteLibraryChanged() {
    bumpLibraryRevision();
    calendarCache.reset();
    catalogueCache.reset();
    // Calling an empty std::function throws, so a callback that was cleared is skipped.
    if (libraryDidChange) libraryDidChange();
}

asio::awaitable<void> AppServices::setWatched(base::Uuid titleID, bool watched) {
    // Keeps the container, and with it the repositories, alive across the suspensions below.
    const auto self = shared_from_this();
    std::vector<base::Uuid> ids;
    std::optional<std::vector<core::Episode>> episodes;
    try {
        episodes = co_await m_library->episodes(titleID);
    } catch (...) {
    }
    // A title without episodes is marked under its own id, as a movie is.
    if (!episodes || episodes->empty()) {
        ids.push_back(titleID);
    } else {
        for (const core::Episode& episode : *episodes) {
            // Season 0 is left alone: with episodes S0E1, S1E1 and S1E2, two ids are collected. A
            // series that has season 0 alone changes nothing.
            if (episode.seasonNumber >= 1) ids.push_back(episode.id);
        }
    }
    for (const base::Uuid& id : ids) {
        // Each write is caught separately, so one that fails does not keep the remaining episodes
        // from being marked.
        try {
            co_await m_watchStates->setWatched(id, titleID, watched);
        } catch (...) {
        }
    }
}

fs::path AppServices::downloadFolder() { return chosenDownloadFolder(*base::Preferences::standard()); }

// The `app::` qualifier is needed: inside the class the plain name finds this member, which hides
// the free function that takes the preferences.
bool AppServices::usesDefaultDownloadFolder() { return app::usesDefaultDownloadFolder(*base::Preferences::standard()); }

fs::path AppServices::demoFolder() { return base::currentXdgFolders().pelloraCache() / "DemoSwarm"; }

// "downloads" here and "Library" below must match the names in `clearDemoFolder`, or a demo launch
// would keep old files.
fs::path AppServices::downloadFolderURL(bool isDemo) { return isDemo ? demoFolder() / "downloads" : downloadFolder(); }

fs::path AppServices::libraryRootURL(bool isDemo) {
    return isDemo ? demoFolder() / "Library" : downloadFolder() / "Library";
}

core::QualityProfileConfig AppServices::defaultQualityPreset() {
    return presetNamed(base::Preferences::standard()->value(base::SettingKeys::defaultQualityPreset));
}

// Just the name is stored, so renaming a preset makes an earlier choice fall back to the default.
void AppServices::rememberQualityPreset(const core::QualityProfileConfig& preset) {
    try {
        base::Preferences::standard()->set(base::SettingKeys::defaultQualityPreset, preset.name);
    } catch (const std::exception&) {
        // The choice still holds for this run.
    }
}

}  // namespace pellora::app
