#pragma once
// The application's one service container. It owns the database, the secret store, the
// repositories and the local-media resolver, the importer, the engine host (the HTTP client, the
// indexer search coordinator, the stream server, the single torrent session and the play pipeline)
// and the download monitor; it builds the metadata client, the download manager, the release
// automation and the play pipeline on first use and keeps them. It publishes three observable values the screens read,
// calls the application model back with notices and library changes, and carries the screens' requests to the services.
//
// Main thread only: it is built, used and destroyed there, its asynchronous operations are
// coroutines on `ui::MainExecutor` that suspend at every service call, and its callbacks run there.
// The services it owns run on a thread pool of its own, each on its own strand. Owned by
// std::shared_ptr; the tasks and callbacks it hands out hold it weakly.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/thread_pool.hpp>

#include "app/catalogue/CatalogueValues.hpp"
#include "app/services/DownloadMonitor.hpp"
#include "app/services/PlaybackRules.hpp"
#include "base/Calendar.hpp"
#include "base/Date.hpp"
#include "base/Url.hpp"
#include "base/Uuid.hpp"
#include "base/async/SharedLoad.hpp"
#include "base/async/SharedTask.hpp"
#include "base/async/Task.hpp"
#include "core/library/Title.hpp"
#include "core/records/AppDatabase.hpp"
#include "core/records/Grab.hpp"
#include "core/release/QualityProfileConfig.hpp"
#include "engine/automation/AutomationTarget.hpp"
#include "engine/demo/DemoSwarm.hpp"
#include "engine/host/EngineHost.hpp"
#include "engine/stream/StreamControllerConfiguration.hpp"

namespace pellora::base {
class HttpClient;
}
namespace pellora::core {
class FileSecretStore;
class IndexerSearchCoordinator;
class LocalMediaResolver;
class MediaProbing;
class MetadataTransport;
class SecretStore;
class SqlBlocklistRepository;
class SqlGrabRepository;
class SqlHealthIssueRepository;
class SqlHistoryRepository;
class SqlIndexerRepository;
class SqlLibraryRepository;
class SqlTorrentRepository;
class SqlWatchStateRepository;
class TMDBClient;
struct Indexer;
}  // namespace pellora::core
namespace pellora::engine {
class DemoSwarm;
class DownloadManager;
class ImportCoordinator;
class PlayPipeline;
class ReleaseAutomation;
}  // namespace pellora::engine
namespace pellora::torrent {
class TorrentSession;
}
namespace pellora::base {
class Clock;
}

namespace pellora::app {

class ActivePlayback;
class DownloadMonitor;
class PlayerPresenting;
class PlayStarting;

// A value a screen keeps with the time it was made; dropped on library changes. It is defined
// outside the class: clang 14 crashes reading a member of a nested class with a default member
// initializer once a std::optional of it is a member of the enclosing class.
template <class T>
struct CachedValue {
    T value;
    base::Date at{};
};

class AppServices final : public QObject, public std::enable_shared_from_this<AppServices> {
    Q_OBJECT
    Q_PROPERTY(int indexerCount READ indexerCount NOTIFY indexerCountChanged)
    Q_PROPERTY(bool hasMetadataKey READ hasMetadataKey NOTIFY hasMetadataKeyChanged)
    Q_PROPERTY(int libraryRevision READ libraryRevision NOTIFY libraryRevisionChanged)

public:
    // A notice for the user: a complete title, an optional detail sentence, a symbol name.
    using Announce =
        std::function<void(const QString& title, const std::optional<QString>& detail, const QString& symbol)>;
    using TargetsProvider = std::function<asio::awaitable<std::vector<engine::AutomationTarget>>()>;

    template <class T>
    using Cached = CachedValue<T>;

    // The outcome of a connection test: whether it worked and one sentence for the user.
    struct ConnectionResult {
        bool ok = false;
        std::string message;

        friend bool operator==(const ConnectionResult&, const ConnectionResult&) = default;
    };

    // What tests put in place of the platform; every absent part is the application's own.
    struct Seams {
        engine::EngineHostConfiguration::SessionFactory makeSession;
        std::shared_ptr<core::MediaProbing> mediaProbe;
        std::function<std::shared_ptr<core::MetadataTransport>()> fixtureTransport;
        // The legacy Secret Service store the one-time migration reads.
        std::shared_ptr<core::SecretStore> legacySecrets;
        // Changes the demo content's options before the swarm starts (the dead release).
        std::function<void(engine::DemoSwarm::Options&)> demoOptions;
        // Changes the play pipeline's settings before its first play (a shorter wait for the
        // metadata of the demo's release that nobody seeds).
        std::function<void(engine::PlayPipelineConfiguration&)> playConfiguration;
        // The wall clock of the catalogue's caches, posters and new titles.
        base::DateSource now;
        // The user's calendar (time zone and first weekday) for the calendar's days.
        std::function<base::Calendar()> calendar;
        // Runs on the database's thread before the database file opens (a slow disk).
        std::function<void()> beforeDatabaseOpens;
    };

    // Builds the container without touching the disk. With no database handed in, demo mode first
    // removes the demo database files and the demo download and library folders, then opens a fresh
    // demo database; otherwise the default database file opens (and migrates). Both happen on the
    // database's own thread: `start` waits for them and announces their failure.
    static std::shared_ptr<AppServices> create(bool isDemo, bool usesTMDBFixtures,
                                               std::optional<core::AppDatabase> database = std::nullopt,
                                               std::shared_ptr<core::SecretStore> secrets = nullptr, Seams seams = {});
    ~AppServices() override;

    // ---- construction-time members ----
    bool isDemo() const noexcept { return m_isDemo; }
    bool usesTMDBFixtures() const noexcept { return m_usesTMDBFixtures; }
    const core::AppDatabase& database() const noexcept { return *m_database; }
    const std::shared_ptr<core::SecretStore>& secrets() const noexcept { return m_secrets; }
    // The secrets file when the container opened it itself.
    const std::shared_ptr<core::FileSecretStore>& ownedSecrets() const noexcept { return m_ownedSecrets; }
    const std::shared_ptr<core::SqlLibraryRepository>& library() const noexcept { return m_library; }
    const std::shared_ptr<core::SqlWatchStateRepository>& watchStates() const noexcept { return m_watchStates; }
    const std::shared_ptr<core::SqlHistoryRepository>& history() const noexcept { return m_history; }
    const std::shared_ptr<core::SqlIndexerRepository>& indexerRecords() const noexcept { return m_indexerRecords; }
    const std::shared_ptr<core::SqlBlocklistRepository>& blocklist() const noexcept { return m_blocklist; }
    const std::shared_ptr<core::SqlGrabRepository>& grabs() const noexcept { return m_grabs; }
    const std::shared_ptr<core::SqlTorrentRepository>& torrents() const noexcept { return m_torrents; }
    const std::shared_ptr<core::SqlHealthIssueRepository>& health() const noexcept { return m_health; }
    const std::shared_ptr<engine::ImportCoordinator>& importCoordinator() const noexcept { return m_importCoordinator; }
    const std::shared_ptr<core::LocalMediaResolver>& localMediaResolver() const noexcept {
        return m_localMediaResolver;
    }
    const std::shared_ptr<core::IndexerSearchCoordinator>& coordinator() const noexcept {
        return m_engineHost->coordinator();
    }
    const std::shared_ptr<engine::EngineHost>& engineHost() const noexcept { return m_engineHost; }
    const std::shared_ptr<DownloadMonitor>& monitor() const noexcept { return m_monitor; }
    // The executor of the services' thread pool.
    asio::any_io_executor serviceExecutor() const { return m_pool->get_executor(); }
    // Keeps the pool (its threads joined once the container has gone) for what outlives the
    // container with services built on it.
    std::shared_ptr<void> servicePool() const { return m_pool; }

    // ---- services built on first use (none until then, never cleared) ----
    std::shared_ptr<engine::DownloadManager> downloads() const { return m_engineHost->downloads(); }
    std::shared_ptr<engine::ReleaseAutomation> automation() const { return m_engineHost->automation(); }
    std::shared_ptr<engine::PlayPipeline> pipeline() const { return m_engineHost->pipeline(); }
    const std::shared_ptr<engine::DemoSwarm>& demoSwarm() const noexcept { return m_demoSwarm; }

    // ---- state set by others ----
    // The running streamed playbacks.
    std::vector<std::shared_ptr<ActivePlayback>> activePlaybacks;
    // The player window's presenter (not owned; it outlives the container); nothing is shown
    // while none is set.
    PlayerPresenting* presenter = nullptr;
    // The clock of playback's pauses (Qt timers on the main thread; virtual time in tests).
    std::shared_ptr<base::Clock> playbackClock;
    // Tests: starts the playbacks' runs in place of the play pipeline.
    std::shared_ptr<PlayStarting> playStarter;
    // The application model's callbacks; both do nothing until it installs its own.
    Announce announce = [](const QString&, const std::optional<QString>&, const QString&) {};
    std::function<void()> libraryDidChange = [] {};
    // The calendar's events and the discover screen's snapshot; neither is observed.
    std::optional<Cached<std::vector<CalendarEvent>>> calendarCache;
    std::optional<Cached<DiscoverSnapshot>> catalogueCache;

    // ---- observable values ----
    int indexerCount() const noexcept { return m_indexerCount; }
    bool hasMetadataKey() const noexcept { return m_hasMetadataKey; }
    int libraryRevision() const noexcept { return m_libraryRevision; }

    // ---- library ----
    // Moves the library revision on, drops the two caches and calls `libraryDidChange`.
    void noteLibraryChanged();
    // Marks a movie, or every episode of season 1 and later of a series, watched or unwatched.
    // Never fails; does not signal a library change.
    asio::awaitable<void> setWatched(base::Uuid titleID, bool watched);

    // ---- folders and presets ----
    // The "downloadFolder" preference when it is set and not empty, else "Pellora" in the videos folder.
    static std::filesystem::path downloadFolder();
    static bool usesDefaultDownloadFolder();
    // The folder this container downloads into: the demo "downloads" folder in demo mode.
    std::filesystem::path downloadFolderURL() const { return downloadFolderURL(m_isDemo); }
    static std::filesystem::path downloadFolderURL(bool isDemo);
    // The importer's library root: "Library" in the demo folder or in the download folder.
    static std::filesystem::path libraryRootURL(bool isDemo);
    // "Pellora/DemoSwarm" in the cache folder.
    static std::filesystem::path demoFolder();
    // The preset named exactly by "defaultQualityPreset", else Balanced.
    static core::QualityProfileConfig defaultQualityPreset();
    // Stores the preset's name under "defaultQualityPreset".
    static void rememberQualityPreset(const core::QualityProfileConfig& preset);

    // ---- builders ----
    // The metadata client for the stored credential (the fixture client in fixture mode); none
    // without a credential. Never fails.
    std::shared_ptr<core::TMDBClient> tmdbClient();
    // The single torrent session, created on first use off the caller's thread (a start blocks while
    // libtorrent sets up); throws its construction error.
    asio::awaitable<std::shared_ptr<torrent::TorrentSession>> torrentSession();
    // The started download manager; throws the session's, the folder's or the start's error, and
    // keeps nothing then.
    asio::awaitable<std::shared_ptr<engine::DownloadManager>> downloadManager();
    // Builds and starts the release automation once an indexer is enabled.
    asio::awaitable<void> startAutomationIfNeeded(TargetsProvider targets);
    asio::awaitable<std::shared_ptr<engine::PlayPipeline>> playPipeline();
    // What each stream controller is configured with, the save path read at the call.
    static engine::StreamControllerConfiguration streamControllerConfiguration(std::filesystem::path savePath);

    // ---- start-up, readiness, shutdown ----
    asio::awaitable<void> start();
    // Start-up's first step, run once whoever asks first (`start` asks too): the database's
    // opening, then in demo mode the demo's titles, which need no swarm. Returns when it has ended;
    // never fails (`start` announces what failed).
    asio::awaitable<void> fillLibrary();
    // In demo mode, start-up's second step, run once whoever asks first (`start`, and a play, which
    // needs the demo's indexer): the demo swarm, its indexer and their rows. Returns when it has
    // ended; never fails (a failure is announced once).
    asio::awaitable<void> startDemoContent();
    // Reads the indexer rows again: the search coordinator gets their definitions, and the indexer
    // count follows the enabled ones.
    asio::awaitable<void> refreshIndexers();
    asio::awaitable<void> migrateLegacySecrets();
    // refreshIndexers, then whether a metadata key is stored.
    asio::awaitable<void> refreshReadiness();
    // Stops the automation, the download manager, the engine host and the demo swarm in that order
    // on the service pool, blocking the main thread for at most `kShutdownSeconds`. Runs once.
    void shutdownOnTerminate();
    static constexpr double kShutdownSeconds = 3.0;

    // ---- settings ----
    // Stores the key trimmed (a blank one removes it) off the main thread; throws the store's error
    // and then changes nothing else.
    asio::awaitable<void> saveMetadataKey(std::string key);
    // A stored connection's new address and key: the key under the row's account, then only the
    // address and the enabled flag of the stored row (the row itself when it is not stored yet). A
    // refused write puts the account's former key back.
    asio::awaitable<void> addIndexer(core::Indexer row, base::Url baseURL, std::string apiKey);
    // A new row and its key (stored as given, also when empty): the key under `credentialRef`, then
    // the row; a refused row takes its key away again and the error is passed on.
    asio::awaitable<void> addNewIndexer(core::Indexer row, std::string apiKey);
    asio::awaitable<void> setIndexerEnabled(base::Uuid id, bool enabled);
    // Changes only the row's challenge-solver column, so counts that searches wrote meanwhile stay.
    asio::awaitable<void> setFlareSolverrURL(std::optional<base::Url> url, core::Indexer row);
    // Removes the row and every secret of its id.
    asio::awaitable<void> deleteIndexer(core::Indexer row);
    // The connection tests touch neither the database nor the container; any executor.
    static asio::awaitable<ConnectionResult> testMetadataKey(std::string key);
    static asio::awaitable<ConnectionResult> testIndexer(base::Url baseURL, std::string apiKey,
                                                         std::optional<base::Url> flareSolverrURL);
    static asio::awaitable<ConnectionResult> testProwlarr(base::Url baseURL, std::string apiKey);
    static asio::awaitable<ConnectionResult> testBuiltInProvider(core::Indexer row, std::string apiKey);
    static std::string presetDescription(const core::QualityProfileConfig& profile);
    // A test's latency in whole milliseconds, rounded half away from zero.
    static std::int64_t latencyMilliseconds(double seconds);
    // Bytes available on the volume of the folder (its nearest existing ancestor), or none.
    static std::optional<std::int64_t> availableCapacity(const std::filesystem::path& folder);

    // ---- playback ----
    using PlayContext = app::PlayContext;
    // Plays the target: its imported file, or a stream shown again, joined or begun. Never fails:
    // every failure becomes a "Couldn't start playback" notice.
    asio::awaitable<void> play(PlayTarget target);
    // The title, episode, scope and start position of a target; throws LibraryError::notFound
    // for a title not in the library and PlayPipelineError::noResults when no episode fits.
    asio::awaitable<PlayContext> resolve(PlayTarget target);
    // Presents the imported file with the callbacks that keep its watch progress.
    void playLocalFile(const PlayContext& context, const std::filesystem::path& file);
    // Shows a running playback of the same content again, or creates one that joins a running
    // download or begins a pipeline run. Throws only when the play pipeline cannot be built.
    asio::awaitable<void> streamPlayback(PlayContext context);
    asio::awaitable<engine::PlayRequest> makePlayRequest(PlayContext context);
    // The download monitor's oldest entry of the same movie or episode.
    asio::awaitable<std::optional<DownloadMonitor::Entry>> existingDownload(PlayContext context);

    // ---- catalogue ----
    // The clock and calendar the catalogue reads.
    base::Date now() const { return m_seams.now ? m_seams.now() : base::currentDate(); }
    base::Calendar calendar() const;
    // How many catalogue requests of one operation run at once (seasons, films).
    static constexpr std::size_t kCatalogueConcurrency = 6;
    static constexpr double kCatalogueCacheSeconds = 900;
    static constexpr double kCalendarCacheSeconds = 300;

    asio::awaitable<QSet<QString>> libraryCatalogueIDs();
    asio::awaitable<std::vector<BrowseHit>> browseSearch(std::string query);
    asio::awaitable<std::vector<CatalogueResult>> catalogueSearch(std::string query);
    // Makes sure the preset profiles exist, fetches the record (a series with every season, a few at
    // a time), stores the title with its seasons in one transaction, appends "titleAdded" and
    // notes a library change.
    asio::awaitable<core::Title> addToLibrary(CatalogueResult result, core::QualityProfileConfig preset);
    asio::awaitable<core::Title> addPosterItemToLibrary(ui::PosterItem item);
    asio::awaitable<std::optional<core::Title>> libraryTitleForCatalogueID(std::string id);
    // The cached snapshot while it is younger than 15 minutes, else a new one.
    asio::awaitable<DiscoverSnapshot> discoverSnapshot();
    asio::awaitable<DiscoverSnapshot> buildDiscoverSnapshot();
    asio::awaitable<std::vector<ui::PosterItem>> filteredPicks(std::optional<std::int64_t> genre,
                                                               std::optional<std::int64_t> provider);
    // The cached events while they are younger than five minutes, else new ones.
    asio::awaitable<std::vector<CalendarEvent>> calendarEvents(base::Date start, std::int64_t days);
    asio::awaitable<std::vector<CalendarEvent>> buildCalendarEvents(base::Date start, std::int64_t days);
    asio::awaitable<std::optional<BrowseDetails>> browseDetails(std::string id);
    asio::awaitable<Filmography> personFilmography(std::int64_t id);
    asio::awaitable<std::vector<core::Grab>> grabsForTitle(std::string id);

    // ---- search now ----
    asio::awaitable<engine::AutomationRunResult> searchNow(base::Uuid titleID);
    asio::awaitable<void> monitorTitle(base::Uuid id);
    asio::awaitable<std::vector<engine::AutomationTarget>> automationTargets(std::optional<base::Uuid> titleID);
    // The targets function the release automation is given: every monitored title's targets while
    // the container lives, none after. Callable from any executor.
    TargetsProvider automationTargetsProvider();

Q_SIGNALS:
    void indexerCountChanged();
    void hasMetadataKeyChanged();
    void libraryRevisionChanged();

private:
    asio::awaitable<std::vector<core::Title>> liveTitles();
    asio::awaitable<std::vector<core::SeasonDraft>> fetchSeasonDrafts(core::SeriesDetails series,
                                                                      std::shared_ptr<core::TMDBClient> client);

    void announcePlaybackFailure(std::exception_ptr failure);

    struct MetadataClientEntry {
        std::string key;
        std::shared_ptr<core::TMDBClient> client;
    };

    AppServices(bool isDemo, bool usesTMDBFixtures, Seams seams);
    void build(std::optional<core::AppDatabase> database, std::shared_ptr<core::SecretStore> secrets);

    void setIndexerCount(int value);
    void setHasMetadataKey(bool value);
    void bumpLibraryRevision();
    // The body of `fillLibrary`'s one run.
    asio::awaitable<void> fillLibraryOnce();
    // The body of `startDemoContent`'s one run.
    asio::awaitable<void> startDemoContentOnce();
    // Runs blocking secret-store work on the services' pool.
    asio::awaitable<void> onSecretsThread(std::function<void(core::SecretStore&)> work);
    // Stores the key under the row's account, then the row; a refused row puts the account back as
    // it was. `keepsRuntimeColumns` first tries to change only the address of a stored row.
    asio::awaitable<void> storeIndexerWithKey(core::Indexer row, std::string apiKey, bool keepsRuntimeColumns);
    // A function that runs `refreshIndexers` on the main thread while the container lives.
    std::function<asio::awaitable<void>()> refreshIndexersFromAnyExecutor();

    asio::awaitable<std::shared_ptr<engine::DownloadManager>> buildDownloadManager();
    asio::awaitable<void> buildAutomation(TargetsProvider targets);
    asio::awaitable<std::shared_ptr<engine::PlayPipeline>> buildPlayPipeline();
    // Creates the download folder (and its parents) off the main thread.
    asio::awaitable<void> createDownloadFolder(std::filesystem::path folder);

    static asio::awaitable<void> importEventLoop(std::weak_ptr<AppServices> weak,
                                                 std::shared_ptr<engine::ImportCoordinator> importer);

    // The services' threads; stopped and joined first when the container goes, unless a shutdown
    // gave up waiting for them.
    std::shared_ptr<asio::thread_pool> m_pool;
    asio::any_io_executor m_main;
    Seams m_seams;
    const bool m_isDemo;
    const bool m_usesTMDBFixtures;

    // The HTTP client, the coordinator, the stream server, the torrent session, the play pipeline,
    // the download manager and the automation.
    std::shared_ptr<engine::EngineHost> m_engineHost;
    std::optional<core::AppDatabase> m_database;
    std::shared_ptr<core::SecretStore> m_secrets;
    std::shared_ptr<core::FileSecretStore> m_ownedSecrets;
    std::shared_ptr<core::SqlLibraryRepository> m_library;
    std::shared_ptr<core::SqlWatchStateRepository> m_watchStates;
    std::shared_ptr<core::SqlHistoryRepository> m_history;
    std::shared_ptr<core::SqlIndexerRepository> m_indexerRecords;
    std::shared_ptr<core::SqlBlocklistRepository> m_blocklist;
    std::shared_ptr<core::SqlGrabRepository> m_grabs;
    std::shared_ptr<core::SqlTorrentRepository> m_torrents;
    std::shared_ptr<core::SqlHealthIssueRepository> m_health;
    std::shared_ptr<engine::ImportCoordinator> m_importCoordinator;
    std::shared_ptr<core::LocalMediaResolver> m_localMediaResolver;
    std::shared_ptr<DownloadMonitor> m_monitor;

    std::optional<MetadataClientEntry> m_tmdbClient;
    // Builds in flight: a caller arriving meanwhile waits for the same build.
    base::SharedLoad<std::shared_ptr<engine::DownloadManager>> m_downloadsBuild;
    base::SharedLoad<void> m_automationBuild;
    base::SharedLoad<std::shared_ptr<engine::PlayPipeline>> m_pipelineBuild;
    std::shared_ptr<engine::DemoSwarm> m_demoSwarm;

    QMetaObject::Connection m_terminationObserver;
    std::optional<base::Task<void>> m_importEventTask;
    bool m_shutDown = false;
    // `fillLibrary`'s one run, and what failed in it.
    base::SharedTask<void> m_libraryFill;
    std::exception_ptr m_databaseFailure;
    std::exception_ptr m_demoTitlesFailure;
    // `startDemoContent`'s one run.
    base::SharedTask<void> m_demoContent;
    // The shutdown gave up waiting: the pool's threads may still be busy and are left to the exit.
    bool m_abandonedShutdown = false;

    int m_indexerCount = 0;
    bool m_hasMetadataKey = false;
    int m_libraryRevision = 0;
};

}  // namespace pellora::app
