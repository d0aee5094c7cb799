/*
 * Drives the application services over an in-memory database, an in-memory secret store and a fake
 * torrent session, to check how a request to search a title becomes stored monitoring flags, then
 * wanted targets, then indexer queries. A test fills the library through the repository or the
 * database writer and then asks the services what they make of it. Awaitable calls go through
 * runOnMain, so their results are ready on the next line. Monitoring comes before the target list,
 * because an unmonitored title yields no targets.
 */
#include <chrono>

#include <gtest/gtest.h>

#include "app/services/AppServices.hpp"
#include "app/services/support/TorznabTestServer.hpp"
#include "base/SettingKeys.hpp"
#include "core/decisions/QualityProfilePresets.hpp"
#include "core/library/LibraryError.hpp"
#include "core/library/MediaFile.hpp"
#include "core/library/SqlLibraryRepository.hpp"
#include "core/records/Indexer.hpp"
#include "core/records/QualityProfile.hpp"
#include "core/records/SecretStore.hpp"
#include "core/records/db/Record.hpp"
#include "support/FakeTorrentSession.hpp"
#include "support/ServicesTestSupport.hpp"

using namespace pellora;
using namespace std::chrono_literals;
using app::AppServices;
using pellora::test::runOnMain;

namespace {

// The sandbox and the fake session are declared before the services, so they exist when the
// constructor body runs and outlive the fixture's own reference to the container. The change
// callback holds this object's address, so the fixture must not be copied or moved.
struct SearchNowFixture {
    SearchNowFixture() {
        AppServices::Seams seams;
        seams.makeSession = [session = session](const torrent::SessionConfiguration&) {
            return std::static_pointer_cast<torrent::TorrentSession>(session);
        };
        services = AppServices::create(false, false, core::AppDatabase::inMemory(),
                                       std::make_shared<core::InMemorySecretStore>(), std::move(seams));
        services->libraryDidChange = [this] { ++libraryChanges; };
    }

    // The release date lies thirty days back, so the film is already out. The monitor mode starts
    // as none, which lets a test see it change. Without a profile the film falls under the default
    // preset.
    core::Title addMovie(bool monitored, std::optional<base::Uuid> profile = std::nullopt) {
        const base::Date now = base::currentDate();
        return runOnMain(services->library()->add(core::Title::make({.id = base::Uuid::random(),
                                                                     .kind = core::TitleKind::movie,
                                                                     .title = "Pellora Demo Reel",
                                                                     .year = 2026,
                                                                     .monitored = monitored,
                                                                     .monitorMode = core::MonitorMode::none,
                                                                     .qualityProfileId = profile,
                                                                     .addedAt = now,
                                                                     .createdAt = now,
                                                                     .updatedAt = now,
                                                                     .releaseDate = now - 24h * 30}),
                                                  {}));
    }

    // A series with specials and three aired episodes of season 1, none monitored yet unless asked.
    core::Title addSeries(bool monitored) {
        const base::Date now = base::currentDate();
        // The argument sets the title's flag alone; the two season drafts carry the same flags
        // whatever is passed.
        core::SeasonDraft specials{
            .seasonNumber = 0, .monitored = false, .episodes = {{.episodeNumber = 1, .airDate = now - 24h * 60}}};
        core::SeasonDraft first{.seasonNumber = 1, .monitored = true, .episodes = {}};
        // Ten days less the number keeps the air dates past and in order: episode 1 aired 9 days
        // ago, episode 2 8 days ago, episode 3 7 days ago.
        for (int number = 1; number <= 3; ++number) {
            first.episodes.push_back(
                {.episodeNumber = number, .airDate = now - 24h * (10 - number), .monitored = true});
        }
        return runOnMain(services->library()->add(core::Title::make({.id = base::Uuid::random(),
                                                                     .kind = core::TitleKind::series,
                                                                     .title = "Pellora Test Pattern",
                                                                     .monitored = monitored,
                                                                     .addedAt = now,
                                                                     .createdAt = now,
                                                                     .updatedAt = now}),
                                                  {specials, first}));
    }

    // Records a held file in the database without creating one on disk. Name, resolution and
    // source are stored as given, so a test can make them disagree. An empty episode list ties the
    // file to the title alone, as for a film.
    void addFile(const core::Title& title, std::vector<base::Uuid> episodes, std::string qualityName,
                 std::optional<std::int64_t> resolution, std::optional<std::string> source,
                 std::optional<std::int64_t> formatScore = std::nullopt) {
        core::MediaFile file;
        file.id = base::Uuid::random();
        file.titleId = title.id;
        file.path = "/library/" + file.id.lowerText() + ".mkv";
        file.size = 1000;
        file.qualityName = std::move(qualityName);
        file.resolution = resolution;
        file.source = std::move(source);
        file.customFormatScore = formatScore;
        file.importedAt = file.createdAt = file.updatedAt = base::currentDate();
        // The file row goes in first because the link rows refer to its id. The lambda borrows
        // locals by reference, so it has to run before this call returns.
        services->database().writer()->writeNow([&](core::SqlConnection& connection) {
            core::insertRecord(connection, file);
            for (const base::Uuid& episode : episodes) {
                core::insertRecord(connection, core::MediaFileEpisode{file.id, episode});
            }
        });
    }

    pellora::test::ServicesSandbox sandbox;
    std::shared_ptr<pellora::test::FakeTorrentSession> session = pellora::test::FakeTorrentSession::create();
    std::shared_ptr<AppServices> services;
    int libraryChanges = 0;
};

}  // namespace

TEST(SearchNow, AnUnmonitoredMovieIsMonitoredAndWithoutIndexersNothingIsSearched) {
    SearchNowFixture f;
    const core::Title movie = f.addMovie(false);
    const auto result = runOnMain(f.services->searchNow(movie.id));
    EXPECT_EQ(result, engine::AutomationRunResult{});
    const auto stored = runOnMain(f.services->library()->title(movie.id));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->monitored);
    EXPECT_EQ(stored->monitorMode, core::MonitorMode::movieOnly);
    // The count covers the add above as well as the search: together they may announce one change,
    // and the revision has to match it.
    EXPECT_EQ(f.libraryChanges, 1);
    EXPECT_EQ(f.services->libraryRevision(), 1);
    EXPECT_EQ(f.services->automation(), nullptr);
    // Its one target is the missing film.
    const auto targets = runOnMain(f.services->automationTargets(movie.id));
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].wanted.reason, core::WantedTarget::Reason::missing);
    EXPECT_EQ(targets[0].profile.name, "Balanced");
    EXPECT_EQ(targets[0].minimumSeeders, 1);
    EXPECT_FALSE(targets[0].delayProfile);
    EXPECT_EQ(targets[0].savePath, f.services->downloadFolderURL());
}

TEST(SearchNow, AnUnknownTitleIsNotFound) {
    SearchNowFixture f;
    EXPECT_THROW(runOnMain(f.services->searchNow(base::Uuid::random())), core::LibraryError);
    EXPECT_THROW(runOnMain(f.services->monitorTitle(base::Uuid::random())), core::LibraryError);
    EXPECT_EQ(f.libraryChanges, 0);
}

// The title and its specials season both start unmonitored, so a true flag on season 0 shows that
// the call reached the specials too.
TEST(SearchNow, MonitoringASeriesMonitorsEverySeasonAndEpisodeSpecialsIncluded) {
    SearchNowFixture f;
    const core::Title series = f.addSeries(false);
    runOnMain(f.services->monitorTitle(series.id));
    EXPECT_EQ(runOnMain(f.services->library()->title(series.id))->monitorMode, core::MonitorMode::all);
    for (const auto& season : runOnMain(f.services->library()->seasons(series.id))) EXPECT_TRUE(season.monitored);
    const auto episodes = runOnMain(f.services->library()->episodes(series.id));
    ASSERT_EQ(episodes.size(), 4u);
    for (const auto& episode : episodes) EXPECT_TRUE(episode.monitored) << "S" << episode.seasonNumber;
}

// Four episodes are monitored but three targets are expected: the missing episodes 1 and 3, then
// episode 2 with its file below the cutoff. Passing no title id asks for the whole library.
TEST(SearchNow, TargetsListMissingEpisodesFirstThenFilesBelowTheCutoff) {
    SearchNowFixture f;
    const core::Title series = f.addSeries(true);
    runOnMain(f.services->monitorTitle(series.id));
    const auto episodes = runOnMain(f.services->library()->episodes(series.id));
    // Index 2 below means episode 2 of season 1, which holds while the list runs special, 1, 2, 3.
    ASSERT_EQ(episodes.size(), 4u);
    // Episode 2 is held twice; the file read later decides its tier.
    f.addFile(series, {episodes[2].id}, "Pellora.Test.Pattern.S01E02.1080p.BluRay.x264", 1080, "bluRay");
    // The 1080p disc file went in first. If the better file decided, the target would not show the
    // 720p web tier expected below.
    f.addFile(series, {episodes[2].id}, "Pellora.Test.Pattern.S01E02.720p.WEB-DL.H264", 720, "webDL");

    const auto targets = runOnMain(f.services->automationTargets(std::nullopt));
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_EQ(targets[0].wanted.reason, core::WantedTarget::Reason::missing);
    EXPECT_EQ(targets[0].wanted.episode->episodeNumber, 1);
    EXPECT_EQ(targets[1].wanted.episode->episodeNumber, 3);
    EXPECT_EQ(targets[2].wanted.reason, core::WantedTarget::Reason::cutoffUnmet);
    EXPECT_EQ(targets[2].wanted.episode->episodeNumber, 2);
    EXPECT_EQ(targets[2].wanted.currentFile->tier, core::QualityTier::webDL720p);
}

// The name says 720p WEB-DL in all three cases. With 1080 and "bluray" the resolution column
// counts but the source, not spelled exactly, does not, which leaves 1080p WEB-DL. With "bluRay"
// both columns count and the score of 60 clears the required 50, so no target remains. With 1000
// and no source the result is 720p WEB-DL, the tier the name gives.
TEST(SearchNow, AHeldFilesTierTrustsItsMeasuredColumnsOverItsName) {
    struct Case {
        std::optional<std::int64_t> resolution;
        std::optional<std::string> source;
        std::optional<core::QualityTier> wantedTier;  // none: the file meets the cutoff
    };
    // Balanced stops upgrading at a 1080p Blu-ray with a format score of 50.
    for (const Case& c : {Case{1080, "bluray", core::QualityTier::webDL1080p}, Case{1080, "bluRay", std::nullopt},
                          Case{1000, std::nullopt, core::QualityTier::webDL720p}}) {
        SearchNowFixture f;
        const core::Title movie = f.addMovie(true);
        f.addFile(movie, {}, "Pellora.Demo.Reel.2026.720p.WEB-DL.H264-DEMO", c.resolution, c.source, 60);
        const auto targets = runOnMain(f.services->automationTargets(movie.id));
        if (!c.wantedTier) {
            EXPECT_TRUE(targets.empty());
            continue;
        }
        ASSERT_EQ(targets.size(), 1u);
        EXPECT_EQ(targets[0].wanted.reason, core::WantedTarget::Reason::cutoffUnmet);
        EXPECT_EQ(targets[0].wanted.currentFile->tier, *c.wantedTier);
    }
}

TEST(SearchNow, SoftDeletedOrUnmonitoredTitlesHaveNoTargets) {
    SearchNowFixture f;
    const core::Title gone = f.addMovie(true);
    runOnMain(f.services->library()->softDelete(gone.id));
    f.addMovie(false);
    EXPECT_TRUE(runOnMain(f.services->automationTargets(std::nullopt)).empty());
    // A soft-deleted title gives an empty result, whereas an id that was never stored throws.
    EXPECT_EQ(runOnMain(f.services->searchNow(gone.id)), engine::AutomationRunResult{});
    EXPECT_EQ(f.services->automation(), nullptr);
}

TEST(SearchNow, ATitlesStoredProfileWinsOverTheDefaultPreset) {
    SearchNowFixture f;
    // Set after the container was built, so it takes effect only if the preference is read later
    // than construction.
    f.sandbox.preferences().set(base::SettingKeys::defaultQualityPreset, std::string("Efficient"));
    const core::Title plain = f.addMovie(true);
    const core::QualityProfile best =
        core::qualityProfileRecord(core::QualityProfilePresets::best(), base::currentDate(), base::currentDate());
    f.services->database().writer()->writeNow(
        [&](core::SqlConnection& connection) { core::insertRecord(connection, best); });
    const core::Title chosen = f.addMovie(true, best.id);

    const auto plainTargets = runOnMain(f.services->automationTargets(plain.id));
    ASSERT_EQ(plainTargets.size(), 1u);
    EXPECT_EQ(plainTargets[0].profile.name, "Efficient");
    const auto chosenTargets = runOnMain(f.services->automationTargets(chosen.id));
    ASSERT_EQ(chosenTargets.size(), 1u);
    EXPECT_EQ(chosenTargets[0].profile.name, "Best");
}

// The provider must not keep the container alive. If it owned a reference, the second call would
// still find the film after the fixture has let go of the services.
TEST(SearchNow, TheAutomationsTargetsProviderReturnsNothingOnceTheContainerIsGone) {
    SearchNowFixture f;
    f.addMovie(true);
    const auto provider = f.services->automationTargetsProvider();
    EXPECT_EQ(runOnMain(provider()).size(), 1u);
    f.services.reset();
    EXPECT_TRUE(runOnMain(provider()).empty());
}

TEST(SearchNow, OnlyTheFirstOfSeveralWantedEpisodesIsSearched) {
    SearchNowFixture f;
    pellora::test::TorznabServer indexer("<tv-search available='yes' supportedParams='q,season,ep'/>");
    const core::Indexer row =
        core::Indexer::torznab("Loopback", indexer.url(), 25, 0, std::nullopt, base::Uuid::random());
    runOnMain(f.services->addIndexer(row, indexer.url(), "key"));
    ASSERT_NE(f.services->automation(), nullptr);
    const core::Title series = f.addSeries(true);
    runOnMain(f.services->monitorTitle(series.id));
    ASSERT_EQ(runOnMain(f.services->automationTargets(series.id)).size(), 3u);

    const auto result = runOnMain(f.services->searchNow(series.id));
    EXPECT_EQ(result.grabbed, 0);
    const auto searches = indexer.searches();
    // One episode may cause several queries, so no count is fixed. Without this check an empty
    // list would let the loop pass with nothing compared.
    ASSERT_FALSE(searches.empty());
    for (const std::string& search : searches) {
        EXPECT_NE(search.find("ep=1"), std::string::npos) << search;
    }
}
