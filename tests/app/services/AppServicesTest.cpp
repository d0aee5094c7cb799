/*
 * Checks the service container from construction to library changes, against sandboxed folders and
 * mostly an in-memory database. The construction tests plant files first and then look at what
 * creating the container removed, kept or opened. The library tests share a fixture that swaps in
 * a fixed media probe and counts the change callback, so a test can tell a write to the library
 * from a change that was announced. Work on the container is awaited through runOnMain, and import
 * results reach it by its event loop, so those tests give the loop another turn before they read
 * the revision.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/services/AppServices.hpp"
#include "app/services/DownloadMonitor.hpp"
#include "core/import/CompletedDownload.hpp"
#include "core/import/MediaProbe.hpp"
#include "core/library/SqlLibraryRepository.hpp"
#include "core/library/SqlWatchStateRepository.hpp"
#include "core/records/FileSecretStore.hpp"
#include "engine/import/ImportCoordinator.hpp"
#include "support/ServicesTestSupport.hpp"

namespace fs = std::filesystem;
using namespace pellora;
using app::AppServices;
using pellora::test::runOnMain;
using namespace std::chrono_literals;

namespace {

// A probe that finds a long H.264 film in any file.
class FilmProbe final : public core::MediaProbing {
public:
    // Neither argument is looked at, so the three-byte files written by these tests pass as a film
    // of 6000 seconds, or 100 minutes.
    asio::awaitable<core::MediaInfo> probe(std::filesystem::path, std::chrono::milliseconds) override {
        core::MediaInfo info;
        info.durationSeconds = 6000;
        info.container = "mkv";
        info.videoCodec = "h264";
        info.width = 1280;
        info.height = 720;
        co_return info;
    }
};

// A container over an in-memory database with its library-change callback counted.
struct Library {
    Library() {
        AppServices::Seams seams;
        seams.mediaProbe = std::make_shared<FilmProbe>();
        services = AppServices::create(false, false, core::AppDatabase::inMemory(),
                                       std::make_shared<core::InMemorySecretStore>(), std::move(seams));
        // The callback captures this, so the fixture has to stay where it was built while the
        // container may call it.
        services->libraryDidChange = [this] {
            ++changes;
            // The revision is copied inside the callback, which lets a test prove that it had
            // already moved when the callback ran.
            revisionAtChange = services->libraryRevision();
        };
    }
    // Writes through the repository and not through the container, so adding a title here neither
    // calls the change callback nor moves the revision.
    core::Title add(core::TitleKind kind, std::vector<core::SeasonDraft> seasons = {}) {
        const base::Date now = base::currentDate();
        return runOnMain(services->library()->add(core::Title::make({.id = base::Uuid::random(),
                                                                     .kind = kind,
                                                                     .title = "Pellora Test Pattern",
                                                                     .addedAt = now,
                                                                     .createdAt = now,
                                                                     .updatedAt = now}),
                                                  std::move(seasons)));
    }
    std::vector<core::WatchState> states(const core::Title& title) {
        return runOnMain(services->watchStates()->states(title.id));
    }

    // Declared before the container so that the folders exist when it is built and outlive the
    // fixture's reference to it.
    pellora::test::ServicesSandbox sandbox;
    std::shared_ptr<AppServices> services;
    int changes = 0;
    // A revision starts at 0, so -1 means that the callback has not run.
    int revisionAtChange = -1;
};

// Episodes count from 1, so season(0, 2) holds episodes 1 and 2 of season 0.
core::SeasonDraft season(std::int64_t number, int episodes) {
    core::SeasonDraft draft{.seasonNumber = number, .monitored = true, .episodes = {}};
    for (int episode = 1; episode <= episodes; ++episode) draft.episodes.push_back({.episodeNumber = episode});
    return draft;
}

void writeFile(const fs::path& path) {
    fs::create_directories(path.parent_path());
    // The text is three bytes long; tests below compare file sizes with that 3. The temporary
    // stream closes at the end of the statement, so the file is complete on return.
    std::ofstream(path) << "old";
}

}  // namespace

TEST(AppServicesConstruction, DemoLaunchStartsFromAnEmptyDemoDatabaseAndKeepsTheSwarm) {
    pellora::test::ServicesSandbox sandbox;
    const fs::path demo = sandbox.folders().pelloraCache() / "DemoSwarm";
    // The main file with SQLite's write-ahead log and shared-memory file. A log left from an
    // earlier database must not sit beside a new one, so the three are planted together.
    for (const char* name : {"pellora-demo.sqlite", "pellora-demo.sqlite-wal", "pellora-demo.sqlite-shm"}) {
        writeFile(demo / name);
    }
    writeFile(demo / "downloads" / "partial.mkv");
    writeFile(demo / "Library" / "Show" / "episode.mkv");
    writeFile(demo / "swarm" / "clips" / "clip.mp4");

    const auto services = AppServices::create(true, false);
    // The clearing and the opening happen on the database's thread.
    runOnMain(services->database().opened());

    EXPECT_FALSE(fs::exists(demo / "downloads"));
    EXPECT_FALSE(fs::exists(demo / "Library"));
    // The swarm folder is the one part of the demo folder that survives a launch.
    EXPECT_TRUE(fs::exists(demo / "swarm" / "clips" / "clip.mp4"));
    // The database file is the fresh one the container opened, not the old text.
    EXPECT_GT(fs::file_size(demo / "pellora-demo.sqlite"), 3u);
    const auto titles = runOnMain(services->library()->titles({}));
    EXPECT_TRUE(titles.empty());
    EXPECT_EQ(services->ownedSecrets(), nullptr);
    // The path is still reported after the folder itself was cleared away, so having a path does
    // not mean that the folder exists.
    EXPECT_EQ(services->downloadFolderURL(), demo / "downloads");
    EXPECT_EQ(AppServices::libraryRootURL(true), demo / "Library");
}

TEST(AppServicesConstruction, AHandedInDatabaseRemovesNoDemoFile) {
    pellora::test::ServicesSandbox sandbox;
    const fs::path demo = sandbox.folders().pelloraCache() / "DemoSwarm";
    writeFile(demo / "pellora-demo.sqlite");
    writeFile(demo / "downloads" / "partial.mkv");

    // Same demo flag as above, but with a database passed in, which is what turns the clearing
    // off.
    const auto services =
        AppServices::create(true, false, core::AppDatabase::inMemory(), std::make_shared<core::InMemorySecretStore>());

    EXPECT_TRUE(fs::exists(demo / "pellora-demo.sqlite"));
    EXPECT_TRUE(fs::exists(demo / "downloads" / "partial.mkv"));
    EXPECT_EQ(services->ownedSecrets(), nullptr);
}

TEST(AppServicesConstruction, LiveModeOpensTheDefaultDatabaseAndSecretsFile) {
    pellora::test::ServicesSandbox sandbox;
    const auto services = AppServices::create(false, false);
    runOnMain(services->database().opened());
    EXPECT_TRUE(fs::exists(sandbox.folders().pelloraData() / "pellora.sqlite"));
    ASSERT_NE(services->ownedSecrets(), nullptr);
    // The container exposes one store under two types; the cast makes the pointers comparable and
    // shows that it is the same object.
    EXPECT_EQ(services->secrets(), std::static_pointer_cast<core::SecretStore>(services->ownedSecrets()));
    EXPECT_EQ(services->indexerCount(), 0);
    EXPECT_FALSE(services->hasMetadataKey());
    EXPECT_EQ(services->libraryRevision(), 0);
    // Sampling never creates the torrent session.
    EXPECT_TRUE(runOnMain(services->monitor()->samples()).empty());
    // Asked after the sampling above, so it also covers a session created as a side effect.
    EXPECT_EQ(services->engineHost()->currentSession(), nullptr);
}

TEST(AppServicesLibrary, WatchedMarksTheMovieOrEveryRegularEpisode) {
    Library f;
    const core::Title movie = f.add(core::TitleKind::movie);
    runOnMain(f.services->setWatched(movie.id, true));
    const auto movieStates = f.states(movie);
    // A movie has a single state, stored under the title's own id, where a series has one per
    // episode.
    ASSERT_EQ(movieStates.size(), 1u);
    EXPECT_EQ(movieStates[0].id, movie.id);
    EXPECT_TRUE(movieStates[0].watched);

    // Six episodes in all, two of them specials in season 0. Marking the series touches 3 + 1 = 4.
    const core::Title series = f.add(core::TitleKind::series, {season(0, 2), season(1, 3), season(2, 1)});
    runOnMain(f.services->setWatched(series.id, true));
    const auto episodes = runOnMain(f.services->library()->episodes(series.id));
    const auto seriesStates = f.states(series);
    EXPECT_EQ(seriesStates.size(), 4u);
    for (const auto& state : seriesStates) {
        EXPECT_TRUE(state.watched);
        // States carry an episode id but no season number, so the episode is looked up to prove
        // that it is not a special.
        const auto episode =
            std::find_if(episodes.begin(), episodes.end(), [&](const auto& e) { return e.id == state.id; });
        ASSERT_NE(episode, episodes.end());
        EXPECT_GE(episode->seasonNumber, 1);
    }
    runOnMain(f.services->setWatched(series.id, false));
    for (const auto& state : f.states(series)) EXPECT_FALSE(state.watched);

    const core::Title specialsOnly = f.add(core::TitleKind::series, {season(0, 2)});
    runOnMain(f.services->setWatched(specialsOnly.id, true));
    // A series with nothing but season 0 has no regular episode to mark, and the call succeeds
    // without writing a state.
    EXPECT_TRUE(f.states(specialsOnly).empty());
    EXPECT_EQ(f.changes, 0);  // its callers signal the change
}

TEST(AppServicesLibrary, ALibraryChangeMovesTheRevisionFirstAndDropsTheCaches) {
    Library f;
    int notified = 0;
    QObject::connect(f.services.get(), &AppServices::libraryRevisionChanged, f.services.get(), [&] { ++notified; });
    // Both caches are given a value first, since an empty one could not show that it was dropped.
    f.services->calendarCache = AppServices::Cached<std::vector<app::CalendarEvent>>{};
    f.services->catalogueCache = AppServices::Cached<app::DiscoverSnapshot>{};
    f.services->noteLibraryChanged();
    EXPECT_EQ(f.services->libraryRevision(), 1);
    // The callback saw 1 and not 0: the revision moves before listeners are told, so one that
    // reads it gets the new number.
    EXPECT_EQ(f.revisionAtChange, 1);
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(f.services->calendarCache);
    EXPECT_FALSE(f.services->catalogueCache);
}

TEST(AppServicesLibrary, EveryImportedFileIsALibraryChange) {
    Library f;
    const core::Title movie = f.add(core::TitleKind::movie);
    const fs::path downloads = f.sandbox.root() / "downloads";
    const std::string name = "Pellora.Demo.Reel.2026.720p.WEB-DL.H264-DEMO.mkv";
    writeFile(downloads / name);
    f.services->calendarCache = AppServices::Cached<std::vector<app::CalendarEvent>>{};
    core::CompletedDownload download;
    download.infoHash = base::InfoHash::from("0123456789abcdef0123456789abcdef01234567");
    download.savePath = downloads.string();
    download.releaseName = "Pellora.Demo.Reel.2026.720p.WEB-DL.H264-DEMO";
    // The path is relative to savePath, and the size of 3 matches the bytes that writeFile put
    // there.
    download.files.push_back(core::CompletedFile{
        .path = name, .fileIndex = base::FileIndex{0}, .size = 3, .target = core::ImportTarget::movie(movie.id)});
    const auto events = runOnMain(f.services->importCoordinator()->process(download));
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0].kind, engine::ImportCoordinatorEvent::Kind::imported) << events[0].reason;
    // An empty task gives the event loop one more turn, so the container handles the import event
    // before its counters are read.
    runOnMain([]() -> asio::awaitable<void> { co_return; }());
    EXPECT_EQ(f.services->libraryRevision(), 1);
    EXPECT_EQ(f.changes, 1);
    EXPECT_FALSE(f.services->calendarCache);
    EXPECT_TRUE(fs::exists(AppServices::libraryRootURL(false)));
}

TEST(AppServicesLibrary, ImportsThatFailOrAreSkippedChangeNothing) {
    Library f;
    const core::Title movie = f.add(core::TitleKind::movie);
    core::CompletedDownload download;
    download.infoHash = base::InfoHash::from("0123456789abcdef0123456789abcdef01234567");
    // This folder is never created, so the file named below cannot be found.
    download.savePath = (f.sandbox.root() / "downloads").string();
    download.releaseName = "Pellora.Demo.Reel.2026.720p.WEB-DL.H264-DEMO";
    download.files.push_back(core::CompletedFile{.path = "missing.mkv",
                                                 .fileIndex = base::FileIndex{0},
                                                 .size = 1000,
                                                 .target = core::ImportTarget::movie(movie.id)});
    const auto events = runOnMain(f.services->importCoordinator()->process(download));
    ASSERT_EQ(events.size(), 1u);
    // Failed and skipped are both accepted; what matters is that the file was not imported.
    EXPECT_NE(events[0].kind, engine::ImportCoordinatorEvent::Kind::imported);
    // Let the container's event loop see the event.
    runOnMain([]() -> asio::awaitable<void> { co_return; }());
    EXPECT_EQ(f.services->libraryRevision(), 0);
    EXPECT_EQ(f.changes, 0);
}
