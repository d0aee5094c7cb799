// The container's catalogue operations over a scripted metadata service and a real SQLite library:
// search, adding (seasons, refusals, history), the discover snapshot and its cache, filtered picks,
// the calendar's events and a catalogue title's details.
#include <map>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "app/catalogue/CatalogueRules.hpp"
#include "app/services/AppServices.hpp"
#include "app/services/FixtureMetadataTransport.hpp"
#include "base/SettingKeys.hpp"
#include "core/library/LibraryError.hpp"
#include "core/library/SqlLibraryRepository.hpp"
#include "core/library/SqlWatchStateRepository.hpp"
#include "core/metadata/MetadataError.hpp"
#include "core/records/FileSecretStore.hpp"
#include "core/records/QualityProfile.hpp"
#include "core/records/SqlHistoryRepository.hpp"
#include "core/records/db/Record.hpp"
#include "support/ServicesTestSupport.hpp"
#include "support/TMDBTestSupport.hpp"

using namespace pellora;
using namespace std::chrono_literals;
using app::AppServices;
using pellora::test::runOnMain;

namespace {

// Midnight UTC of a calendar day, the form in which air dates are stored in these tests.
base::Date utcDay(int y, unsigned m, unsigned d) { return base::startOfDay(base::CalendarDay{y, m, d}); }

// A metadata service answering documents by path ("movie/603"); any other path is a 404.
class CatalogueRig {
public:
    explicit CatalogueRig(bool withClient = true) {
        // The transport calls back into this rig, as do the clock seam and the document map behind
        // it, so the rig must not move while the services live.
        transport = std::make_shared<pellora::test::FakeMetadataTransport>(
            [this](const core::MetadataHTTPRequest& request) { return answer(request); });
        AppServices::Seams seams;
        // Hands out the same transport each time, so the requests the services make are the ones
        // counted below.
        seams.fixtureTransport = [t = transport] { return t; };
        seams.now = [this] {
            std::lock_guard lock(mutex);
            return clock;
        };
        // A fixed zone west of UTC keeps the results independent of the machine and makes UTC
        // midnight fall on the previous local day, where day arithmetic goes wrong most easily.
        seams.calendar = [] { return base::Calendar::gregorian("America/New_York", 1); };
        services = AppServices::create(false, withClient, core::AppDatabase::inMemory(),
                                       std::make_shared<core::InMemorySecretStore>(), std::move(seams));
    }

    // Serving a path again replaces its document, which is how tests turn a working request into a
    // 500 halfway through.
    void serve(const std::string& path, std::string body, std::int64_t status = 200) {
        std::lock_guard lock(mutex);
        documents[path] = {status, std::move(body)};
    }
    std::size_t requests() const { return transport->count(); }
    std::size_t requestsFor(const std::string& path) const {
        std::size_t count = 0;
        for (const auto& request : transport->sent()) count += pathOf(request) == path ? 1 : 0;
        return count;
    }
    void advance(std::chrono::microseconds step) {
        std::lock_guard lock(mutex);
        clock += step;
    }
    // Writes straight to the repository and announces no change, so cached snapshots and the
    // library revision stay as they were. Tests rely on this to tell an expired cache from a
    // dropped one.
    core::Title addTitle(core::TitleKind kind, std::int64_t tmdbID, std::string name,
                         std::vector<core::SeasonDraft> seasons = {}) {
        const base::Date now = base::currentDate();
        return runOnMain(services->library()->add(core::Title::make({.id = base::Uuid::random(),
                                                                     .kind = kind,
                                                                     .tmdbId = tmdbID,
                                                                     .title = std::move(name),
                                                                     .addedAt = now,
                                                                     .createdAt = now,
                                                                     .updatedAt = now}),
                                                  std::move(seasons)));
    }

    pellora::test::ServicesSandbox sandbox;
    std::shared_ptr<pellora::test::FakeMetadataTransport> transport;
    std::shared_ptr<AppServices> services;
    // Guards the documents and the clock, which the seams may read on another thread while a test
    // changes them.
    mutable std::mutex mutex;
    // New York is already on summer time on 10 March 2026, four hours behind UTC, so 15:00 UTC is
    // 11:00 there.
    base::Date clock = utcDay(2026, 3, 10) + 15h;  // 11:00 in New York

private:
    static std::string pathOf(const core::MetadataHTTPRequest& request) {
        std::string path = request.url.decodedPath();
        // Drops the API version: "/3/movie/603" becomes "movie/603". The query is no part of the
        // key, so one document answers a path whatever its parameters.
        if (path.rfind("/3/", 0) == 0) path = path.substr(3);
        return path;
    }
    core::MetadataHTTPResponse answer(const core::MetadataHTTPRequest& request) {
        std::lock_guard lock(mutex);
        const auto it = documents.find(pathOf(request));
        // Tests use this to make one request fail: they leave its document out.
        if (it == documents.end()) return pellora::test::respond(404, R"({"status_message":"missing"})");
        return pellora::test::respond(it->second.first, it->second.second);
    }

    std::map<std::string, std::pair<std::int64_t, std::string>> documents;
};

// Runs the work and hands back its metadata error for inspection. If nothing is thrown the test is
// marked failed but goes on, with an error of kind unknown that the caller's own check will not
// match. Other exception types pass through.
template <class T>
core::MetadataError metadataFailure(asio::awaitable<T> work) {
    try {
        (void)runOnMain(std::move(work));
    } catch (const core::MetadataError& error) {
        return error;
    }
    ADD_FAILURE() << "expected a metadata error";
    return core::MetadataError::unknown("none");
}

// A movie and a series share the number 5, a person stands between them and the movie comes twice,
// so one page covers id clashes, filtering and repeats.
const char* kMixedPage = R"({"page":1,"results":[
    {"id":5,"media_type":"movie","title":"Five","release_date":"2027-01-01","overview":"A film."},
    {"id":287,"media_type":"person","name":"Someone"},
    {"id":5,"media_type":"tv","name":"Five","first_air_date":"2020-05-01"},
    {"id":5,"media_type":"movie","title":"Five","release_date":"2027-01-01","overview":"A film."}]})";

TEST(CatalogueOperations, WithoutAClientNothingIsAskedAndNothingWritten) {
    CatalogueRig rig(false);
    EXPECT_EQ(metadataFailure(rig.services->catalogueSearch("dune")).kind(), core::MetadataError::Kind::invalidAPIKey);
    EXPECT_EQ(metadataFailure(rig.services->browseSearch("dune")).kind(), core::MetadataError::Kind::invalidAPIKey);
    EXPECT_EQ(metadataFailure(rig.services->addToLibrary({.kind = core::TitleKind::movie, .tmdbID = 603},
                                                         AppServices::defaultQualityPreset()))
                  .errorDescription(),
              "TMDB rejected your API key. Check the key in Settings and try again.");
    EXPECT_EQ(metadataFailure(rig.services->discoverSnapshot()).kind(), core::MetadataError::Kind::invalidAPIKey);
    EXPECT_EQ(metadataFailure(rig.services->filteredPicks(18, std::nullopt)).kind(),
              core::MetadataError::Kind::invalidAPIKey);
    EXPECT_EQ(metadataFailure(rig.services->personFilmography(287)).kind(), core::MetadataError::Kind::invalidAPIKey);
    // Details answer with nothing where the calls above throw.
    EXPECT_FALSE(runOnMain(rig.services->browseDetails("movie:603")).has_value());
    EXPECT_EQ(rig.requests(), 0u);
    auto countProfiles = [](core::SqlConnection& connection) {
        return core::fetchRecords<core::QualityProfile>(connection).size();
    };
    // Adding a title also involves a quality profile, so an empty table shows that the refusal
    // came before any write.
    EXPECT_EQ(runOnMain(rig.services->database().writer()->read(countProfiles)), 0u);
}

TEST(CatalogueOperations, SearchKeepsTheServicesOrderAndMarksLibraryTitles) {
    CatalogueRig rig;
    rig.serve("search/multi", kMixedPage);
    const core::Title movie = rig.addTitle(core::TitleKind::movie, 5, "Five");

    const auto results = runOnMain(rig.services->catalogueSearch("five"));
    // The person is left out, while the repeated movie stays: 4 - 1 = 3.
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].id(), "movie-5");
    EXPECT_EQ(results[0].existing, movie.id);
    EXPECT_EQ(results[0].year, 2027);  // a 1 January release keeps its year west of UTC
    EXPECT_EQ(results[0].overview, "A film.");
    // Same number as the held movie but another kind, so it is not marked; matching takes both
    // kind and number.
    EXPECT_EQ(results[1].id(), "series-5");
    EXPECT_EQ(results[1].existing, std::nullopt);

    const auto hits = runOnMain(rig.services->browseSearch("five"));
    // Browsing keeps the person, so all four results come through in the service's order. Its ids
    // use a colon ("movie:5") where the search above uses a hyphen ("movie-5").
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_EQ(hits[0].id(), "movie:5");
    EXPECT_TRUE(hits[0].title()->isInLibrary);
    EXPECT_EQ(hits[1].id(), "person:287");
    EXPECT_EQ(hits[2].id(), "tv:5");
    EXPECT_FALSE(hits[2].title()->isInLibrary);

    // A softly deleted title stops counting as held, both as a mark on search results and in the
    // list of catalogue ids.
    runOnMain(rig.services->library()->softDelete(movie.id));
    EXPECT_EQ(runOnMain(rig.services->catalogueSearch("five"))[0].existing, std::nullopt);
    EXPECT_TRUE(runOnMain(rig.services->libraryCatalogueIDs()).empty());
}

TEST(CatalogueOperations, AddingASeriesStoresEverySeasonInOrderAndRefusesItTwice) {
    CatalogueRig rig;
    // The seasons are listed as 2, 0, 1 so that their stored order cannot come from the reply by
    // luck.
    rig.serve("tv/1399", R"({"id":1399,"name":"The Thrones","status":"Ended","first_air_date":"2011-04-17",
        "external_ids":{"tvdb_id":121361},
        "seasons":[{"id":12,"season_number":2},{"id":10,"season_number":0},{"id":11,"season_number":1}]})");
    rig.serve("tv/1399/season/0",
              R"({"id":10,"season_number":0,"episodes":[{"id":100,"episode_number":1,"name":"Special"}]})");
    rig.serve(
        "tv/1399/season/1",
        R"({"id":11,"season_number":1,"episodes":[{"id":110,"episode_number":1,"name":"One","air_date":"2011-04-17"},
                                                   {"id":111,"episode_number":2,"name":"Two","runtime":55}]})");
    // Season 2's request fails.
    int changes = 0;
    rig.services->libraryDidChange = [&] { ++changes; };
    const core::QualityProfileConfig& preset = AppServices::defaultQualityPreset();

    const core::Title added =
        runOnMain(rig.services->addToLibrary({.kind = core::TitleKind::series, .tmdbID = 1399}, preset));
    EXPECT_EQ(added.title, "The Thrones");
    // The sort title is in lower case and without the leading article: "The Thrones" becomes
    // "thrones".
    EXPECT_EQ(added.sortTitle, "thrones");
    EXPECT_EQ(added.monitorMode, core::MonitorMode::all);
    EXPECT_EQ(added.seriesType, core::SeriesType::standard);
    EXPECT_EQ(added.tvdbId, 121361);
    EXPECT_EQ(added.qualityProfileId, preset.id);
    // One announcement for the whole series, not one for each season or episode.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(rig.services->libraryRevision(), 1);

    const auto seasons = runOnMain(rig.services->library()->seasons(added.id));
    ASSERT_EQ(seasons.size(), 3u);
    std::map<std::int64_t, bool> monitored;
    for (const auto& season : seasons) monitored[season.seasonNumber] = season.monitored;
    // Season 2 is stored although its request failed, but without episodes and unmonitored. Season
    // 0 is unmonitored because it holds the specials, even with monitor mode all.
    EXPECT_EQ(monitored, (std::map<std::int64_t, bool>{{0, false}, {1, true}, {2, false}}));
    const auto episodes = runOnMain(rig.services->library()->episodes(added.id));
    // One special and two from season 1; season 2 brought none.
    ASSERT_EQ(episodes.size(), 3u);
    // Episodes follow the same rule as their seasons: specials are stored but not monitored.
    for (const auto& episode : episodes) EXPECT_EQ(episode.monitored, episode.seasonNumber > 0);

    const auto history = runOnMain(rig.services->history()->events(added.id, 10));
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].type, core::HistoryEventType::titleAdded);
    EXPECT_EQ(history[0].payload.encode(), R"({"preset":"Balanced"})");

    try {
        runOnMain(rig.services->addToLibrary({.kind = core::TitleKind::series, .tmdbID = 1399}, preset));
        ADD_FAILURE() << "added twice";
    } catch (const core::LibraryError& error) {
        EXPECT_EQ(error.kind(), core::LibraryError::Kind::alreadyInLibrary);
        // The refusal carries the id of the title already held, so a caller can lead the user to
        // it.
        EXPECT_EQ(error.titleId(), added.id);
    }
    // The refused attempt left no second history entry, and the revision below has not moved
    // either.
    EXPECT_EQ(runOnMain(rig.services->history()->events(added.id, 10)).size(), 1u);
    EXPECT_EQ(rig.services->libraryRevision(), 1);
    EXPECT_EQ(runOnMain(rig.services->libraryTitleForCatalogueID("tv:1399"))->id, added.id);
    // The number exists as a series, so the same number asked for as a movie finds nothing.
    EXPECT_EQ(runOnMain(rig.services->libraryTitleForCatalogueID("movie:1399")), std::nullopt);
}

TEST(CatalogueOperations, APosterIsAddedWithTheDefaultPresetOrRefusedBeforeAnyRequest) {
    CatalogueRig rig;
    rig.serve("movie/603", R"({"id":603,"title":"The Matrix","release_date":"1999-03-30"})");
    // A person and a library id: neither names a movie or series in the catalogue, so both are
    // refused from the id alone, as the request count below confirms.
    for (const char* id : {"person:287", "8F0C5E3A-35D8-4C65-8A49-000000000001"}) {
        const ui::PosterItem item({.id = QString::fromUtf8(id), .title = "Someone"});
        EXPECT_THROW(runOnMain(rig.services->addPosterItemToLibrary(item)), base::Error) << id;
    }
    EXPECT_EQ(rig.requests(), 0u);

    // The preference is stored by the preset's name and read when the poster is added, since the
    // container already exists at this point.
    rig.sandbox.preferences().set(base::SettingKeys::defaultQualityPreset, std::string("Best"));
    const ui::PosterItem matrix({.id = "movie:603", .title = "The Matrix"});
    const core::Title added = runOnMain(rig.services->addPosterItemToLibrary(matrix));
    // A movie gets its own monitor mode, where the series above got all.
    EXPECT_EQ(added.monitorMode, core::MonitorMode::movieOnly);
    EXPECT_EQ(added.year, 1999);
    EXPECT_EQ(runOnMain(rig.services->history()->events(added.id, 10))[0].payload.encode(), R"({"preset":"Best"})");
    // No indexer is enabled, so no automation is built.
    EXPECT_EQ(rig.services->automation(), nullptr);
}

std::string pageOf(const std::string& results) { return R"({"page":1,"results":[)" + results + "]}"; }

// Fills what a snapshot asks for, with small traps: a person among the trending titles, a repeated
// movie and a genre named differently in the two lists. Tests then replace single documents to
// make one part fail.
void serveDiscover(CatalogueRig& rig) {
    rig.serve("trending/all/week", pageOf(R"({"id":1,"media_type":"movie","title":"Lead"},
        {"id":2,"media_type":"person","name":"Actor"},{"id":3,"media_type":"tv","name":"Show"})"));
    rig.serve("movie/popular",
              pageOf(R"({"id":5,"title":"Five"},{"id":5,"title":"Five again"},{"id":1,"title":"Lead"})"));
    rig.serve("tv/popular", pageOf(R"({"id":5,"name":"Five Series"})"));
    // Genre 18 is also in the series list below as "Drama (TV)". Merged by id, the lists give 18,
    // 28 and 99, and the movie list's name is kept for 18.
    rig.serve("genre/movie/list", R"({"genres":[{"id":18,"name":"drama"},{"id":28,"name":"Action"}]})");
    rig.serve("genre/tv/list", R"json({"genres":[{"id":18,"name":"Drama (TV)"},{"id":99,"name":"Documentary"}]})json");
    rig.serve("watch/providers/movie", R"({"results":[{"provider_id":8,"provider_name":"Streamer"}]})");
    // Keyed by path alone, this answers both the new-releases query and the filtered picks.
    rig.serve("discover/movie", pageOf(R"({"id":7,"title":"Fresh","release_date":"2026-03-01"})"));
    rig.serve("discover/tv", pageOf(R"({"id":9,"name":"Picked Series"})"));
}

TEST(CatalogueOperations, TheSnapshotServesForFifteenMinutesAndMarksTheLibrary) {
    CatalogueRig rig;
    serveDiscover(rig);
    const app::DiscoverSnapshot first = runOnMain(rig.services->discoverSnapshot());
    ASSERT_TRUE(first.featured);
    // The first trending title becomes the featured one.
    EXPECT_EQ(first.featured->id, "movie:1");
    // Three results less the person.
    ASSERT_EQ(first.trending.size(), 2u);
    EXPECT_EQ(first.trending[1].id, "tv:3");
    ASSERT_EQ(first.popularMovies.size(), 2u);  // the repeated id is dropped
    EXPECT_FALSE(first.popularMovies[0].isInLibrary);
    ASSERT_EQ(first.genres.size(), 3u);
    EXPECT_EQ(first.genres[0].name, "Action");
    EXPECT_EQ(first.genres[1].name, "Documentary");
    // Names sort without regard to case; by byte value "drama" would also come last, but its place
    // after "Documentary" holds either way.
    EXPECT_EQ(first.genres[2].name, "drama");
    EXPECT_EQ(first.providers.size(), 1u);
    EXPECT_EQ(first.newReleases.size(), 1u);
    EXPECT_TRUE(first.recommendations.empty());
    // New releases run from 90 days back to today, as New York days.
    bool sawBounds = false;
    for (const auto& request : rig.transport->sent()) {
        const std::string url = request.url.toString();
        // Counting back from 10 March: 10 days in March, 28 in February, 31 in January and 21 in
        // December make 90, which lands on 10 December.
        if (url.find("primary_release_date.gte=2025-12-10") != std::string::npos &&
            url.find("primary_release_date.lte=2026-03-10") != std::string::npos) {
            sawBounds = true;
        }
    }
    EXPECT_TRUE(sawBounds);

    // The library gains the film without a change being noted: the snapshot stays as it was...
    const core::Title held = rig.addTitle(core::TitleKind::movie, 5, "Five");
    // 899.9 seconds, just short of the limit. The stale mark shows that the cached copy was
    // returned.
    rig.advance(899900ms);
    EXPECT_FALSE(runOnMain(rig.services->discoverSnapshot()).popularMovies[0].isInLibrary);
    // ...until it is 900 seconds old.
    rig.advance(100ms);
    // The clock is now exactly 900 seconds on, so the limit itself already counts as expired.
    const app::DiscoverSnapshot rebuilt = runOnMain(rig.services->discoverSnapshot());
    EXPECT_TRUE(rebuilt.popularMovies[0].isInLibrary);
    // The featured title is movie 1, which was never added.
    EXPECT_FALSE(rebuilt.featured->isInLibrary);

    // A change drops it at once; recommendations follow the title last watched part-way.
    rig.serve("movie/5", R"({"id":5,"title":"Five","recommendations":{"results":[{"id":11,"title":"Eleven"}]}})");
    // A position of 120 against 3600 is the part-way viewing that recommendations look for. The
    // new document for movie 5 has to be served before the rebuild, which reads its
    // recommendations.
    runOnMain(rig.services->watchStates()->recordProgress(held.id, held.id, 120, 3600.0, 0.9));
    rig.services->noteLibraryChanged();
    const app::DiscoverSnapshot after = runOnMain(rig.services->discoverSnapshot());
    ASSERT_EQ(after.recommendations.size(), 1u);
    EXPECT_EQ(after.recommendations[0].id, "movie:11");
}

TEST(CatalogueOperations, ACoreShelfFailsTheSnapshotWhileGenresOnlyThin) {
    {
        CatalogueRig rig;
        serveDiscover(rig);
        rig.serve("genre/tv/list", "{}", 500);
        const app::DiscoverSnapshot snapshot = runOnMain(rig.services->discoverSnapshot());
        // Just the movie list is left, so genres 18 and 28 remain and the snapshot still succeeds.
        ASSERT_EQ(snapshot.genres.size(), 2u);
        EXPECT_EQ(snapshot.genres[0].name, "Action");
    }
    {
        CatalogueRig rig;
        serveDiscover(rig);
        rig.serve("tv/popular", "{}", 500);
        EXPECT_EQ(metadataFailure(rig.services->discoverSnapshot()).kind(), core::MetadataError::Kind::server);
        // A failed snapshot is not cached, so the next call starts over instead of repeating a
        // partial result.
        EXPECT_FALSE(rig.services->catalogueCache);
    }
}

TEST(CatalogueOperations, FilteredPicksListMoviesThenSeries) {
    CatalogueRig rig;
    serveDiscover(rig);
    const auto picks = runOnMain(rig.services->filteredPicks(std::nullopt, 8));
    ASSERT_EQ(picks.size(), 2u);
    EXPECT_EQ(picks[0].id, "movie:7");
    EXPECT_EQ(picks[1].id, "tv:9");
    for (const auto& request : rig.transport->sent()) {
        // Availability depends on the country, so each request made for a provider filter has to
        // name a region.
        EXPECT_NE(request.url.toString().find("watch_region=US"), std::string::npos);
    }
    rig.serve("discover/tv", "{}", 500);
    // The movies could still be fetched, but half a list is not returned: one failing side fails
    // the whole call.
    EXPECT_EQ(metadataFailure(rig.services->filteredPicks(18, std::nullopt)).kind(), core::MetadataError::Kind::server);
}

TEST(CatalogueOperations, TheCalendarListsTodayOnwardsAndKeepsItsEventsForFiveMinutes) {
    CatalogueRig rig;
    core::SeasonDraft season{.seasonNumber = 1, .monitored = true, .episodes = {}};
    // Midnight UTC on 10 March is still the evening of 9 March in New York. Reading the air date
    // as an instant would drop this episode as past.
    season.episodes.push_back({.episodeNumber = 1, .airDate = utcDay(2026, 3, 10), .title = "Today"});
    season.episodes.push_back({.episodeNumber = 2, .airDate = utcDay(2026, 3, 9), .title = "Yesterday"});
    // Day 120 of the window: 21 days left in March, 30 in April, 31 in May, 30 in June and 8 in
    // July. The last day is included, so 9 July is the first one out.
    season.episodes.push_back({.episodeNumber = 3, .airDate = utcDay(2026, 7, 8), .title = "Last day"});
    season.episodes.push_back({.episodeNumber = 4, .airDate = utcDay(2026, 7, 9), .title = "Too late"});
    const core::Title show = rig.addTitle(core::TitleKind::series, 77, "Show", {season});
    const core::Title film = rig.addTitle(core::TitleKind::movie, 603, "Film");
    const core::Title gone = rig.addTitle(core::TitleKind::movie, 604, "Gone");
    rig.serve("movie/603", R"({"id":603,"title":"Film","release_date":"2026-03-12"})");
    // The request for the other film fails; it brings no event.

    const auto events = runOnMain(rig.services->calendarEvents(rig.clock, 120));
    // Today's episode, the film and the episode on the last day; yesterday's, the late one and the
    // film without a document are missing.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].subtitle, "S1 \u00B7 E1 \u00B7 Today");
    EXPECT_EQ(events[0].titleID, show.id.upperText());
    const base::Calendar newYork = base::Calendar::gregorian("America/New_York", 1);
    // The stored UTC day comes back as the start of the same calendar day in New York, not as the
    // same instant.
    EXPECT_EQ(events[0].date, newYork.startOfDay(base::CalendarDay{2026, 3, 10}));
    // The film of 12 March stands between the two episodes, so events from both sources are sorted
    // together by date.
    EXPECT_EQ(events[1].id, film.id.upperText());
    EXPECT_EQ(events[1].kind, app::CalendarEvent::Kind::movie);
    EXPECT_EQ(events[2].subtitle, "S1 \u00B7 E3 \u00B7 Last day");
    // The film was asked for once, so its absence comes from the failed request and not from being
    // passed over, and the failure was not retried.
    EXPECT_EQ(rig.requestsFor("movie/604"), 1u);
    (void)gone;

    // Within five minutes the same list answers any window.
    rig.advance(299s);
    // A window of 0 days would hold today's episode alone, yet all three events return: the cache
    // does not look at the window it was built for.
    EXPECT_EQ(runOnMain(rig.services->calendarEvents(rig.clock, 0)), events);
    rig.advance(1s);
    // At 300 seconds the list is built anew, now with the 0-day window, and just today's episode
    // fits.
    EXPECT_TRUE(runOnMain(rig.services->calendarEvents(rig.clock, 0)).size() == 1);
}

TEST(CatalogueOperations, TheFixtureMetadataFillsAnEmptyCalendarWithSamples) {
    CatalogueRig rig;
    // The library is empty and the window ends before today, so nothing real can match and the
    // events must be the samples.
    const auto events = runOnMain(rig.services->calendarEvents(rig.clock, -3));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].id, "fixture-1");
    EXPECT_EQ(events[2].subtitle, "S2 \u00B7 E9 \u00B7 A new chapter");
}

TEST(CatalogueOperations, DetailsGatherTheTitleWithWhatCouldBeFetched) {
    CatalogueRig rig;
    // Provider 1 appears under both flatrate and rent, and one of the two videos is a clip, so the
    // checks below can show what is merged and what is filtered.
    rig.serve("movie/603",
              R"({"id":603,"title":"The Matrix","runtime":136,"belongs_to_collection":{"id":2344,"name":"C"},
        "release_dates":{"results":[{"iso_3166_1":"US","release_dates":[{"type":3,"certification":"R"}]}]},
        "watch/providers":{"results":{"US":{"flatrate":[{"provider_id":1,"provider_name":"A"}],
                                           "rent":[{"provider_id":1,"provider_name":"A"},{"provider_id":2,"provider_name":"B"}]}}},
        "videos":{"results":[{"id":"v","key":"k","name":"T","site":"YouTube","type":"Trailer"},
                             {"id":"w","key":"k","name":"C","site":"YouTube","type":"Clip"}]}})");
    const core::Title held = rig.addTitle(core::TitleKind::movie, 603, "The Matrix");
    const auto movie = runOnMain(rig.services->browseDetails("movie:603"));
    ASSERT_TRUE(movie);
    EXPECT_TRUE(movie->item.isInLibrary);
    EXPECT_FALSE(movie->collection.has_value());  // its request fails
    // The reply has no overview; it becomes an empty string and not a failure.
    EXPECT_EQ(movie->overview, "");
    EXPECT_EQ(movie->runtime, 136);
    EXPECT_EQ(movie->certification, "R");
    EXPECT_EQ(movie->trailers.size(), 1u);
    // Three entries name two providers: the repeated one is listed once, in order of first
    // appearance.
    ASSERT_EQ(movie->providers.size(), 2u);
    EXPECT_EQ(movie->providers[1].name, "B");
    EXPECT_TRUE(movie->seasons.empty());

    rig.serve("tv/1399", R"({"id":1399,"name":"Thrones","episode_run_time":[45,50],
        "seasons":[{"id":3,"season_number":3},{"id":0,"season_number":0},{"id":1,"season_number":1},
                   {"id":2,"season_number":2}]})");
    // Season 2 gets no document, so its request fails.
    for (int season : {0, 1, 3}) {
        rig.serve("tv/1399/season/" + std::to_string(season), R"({"id":)" + std::to_string(season + 20) +
                                                                  R"(,"season_number":)" + std::to_string(season) +
                                                                  R"(,"episodes":[]})");
    }
    const auto series = runOnMain(rig.services->browseDetails("tv:1399"));
    ASSERT_TRUE(series);
    // A season that could not be fetched is left out here, while adding the series would store it
    // without episodes. The rest are sorted by number, though the reply began with season 3.
    ASSERT_EQ(series->seasons.size(), 3u);
    EXPECT_EQ(series->seasons[0].seasonNumber, 0);
    EXPECT_EQ(series->seasons[1].seasonNumber, 1);
    EXPECT_EQ(series->seasons[2].seasonNumber, 3);
    // Of the several episode run times the first is taken.
    EXPECT_EQ(series->runtime, 45);
    EXPECT_EQ(series->certification, std::nullopt);

    const std::size_t before = rig.requests();
    // A person, a movie id without a number and a library id: each yields nothing, and the
    // unchanged count below shows that they are rejected before any request.
    for (const char* id : {"person:287", "movie:abc", "8F0C5E3A-35D8-4C65-8A49-000000000001"}) {
        EXPECT_FALSE(runOnMain(rig.services->browseDetails(id)).has_value()) << id;
    }
    EXPECT_EQ(rig.requests(), before);
    EXPECT_TRUE(runOnMain(rig.services->grabsForTitle("movie:603")).empty());
    // The lookup takes a catalogue id or a library id; nothing has been grabbed, so both give an
    // empty list and not an error.
    EXPECT_TRUE(runOnMain(rig.services->grabsForTitle(held.id.upperText())).empty());
}

}  // namespace

namespace {

// The shipped fixtures, read through the real metadata client as demo mode reads them.
TEST(CatalogueOperations, TheShippedFixturesFillDiscoverTheCalendarAndTheAddSheet) {
    // No clock or calendar is set here, so these checks run against the machine's own date and
    // hold to loose bounds where the fixtures may grow.
    pellora::test::ServicesSandbox sandbox;
    AppServices::Seams seams;
    seams.fixtureTransport = [] {
        // The fixtures are read from the source tree, whose path the build has to define as
        // PELLORA_SOURCE_DIR.
        return std::make_shared<app::FixtureMetadataTransport>(std::filesystem::path(PELLORA_SOURCE_DIR) /
                                                               "src/app/Resources/TMDB");
    };
    const auto services = AppServices::create(false, true, core::AppDatabase::inMemory(),
                                              std::make_shared<core::InMemorySecretStore>(), std::move(seams));
    const app::DiscoverSnapshot snapshot = runOnMain(services->discoverSnapshot());
    EXPECT_TRUE(snapshot.featured);
    EXPECT_GE(snapshot.trending.size(), 3u);
    EXPECT_FALSE(snapshot.popularMovies.empty());
    EXPECT_FALSE(snapshot.popularSeries.empty());
    EXPECT_FALSE(snapshot.newReleases.empty());
    EXPECT_FALSE(snapshot.genres.empty());
    EXPECT_FALSE(snapshot.providers.empty());
    EXPECT_FALSE(runOnMain(services->filteredPicks(18, std::nullopt)).empty());

    const auto results = runOnMain(services->catalogueSearch("night"));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].title, "Night Signal");
    // A search result can be passed on as it is, which is the path from the search list to the add
    // sheet.
    const core::Title added = runOnMain(services->addToLibrary(results[0], AppServices::defaultQualityPreset()));
    EXPECT_EQ(added.title, "Night Signal");
    EXPECT_EQ(added.tmdbId, 99000005);
    EXPECT_FALSE(runOnMain(services->library()->episodes(added.id)).empty());
    // Each listed film is a title of its own.
    const auto films = runOnMain(services->catalogueSearch("reel"));
    ASSERT_EQ(films.size(), 2u);
    // Were both films answered by the same document, the second add would be refused as already in
    // the library.
    runOnMain(services->addToLibrary(films[0], AppServices::defaultQualityPreset()));
    EXPECT_EQ(runOnMain(services->addToLibrary(films[1], AppServices::defaultQualityPreset())).tmdbId, films[1].tmdbID);

    const auto details = runOnMain(services->browseDetails("tv:99000005"));
    ASSERT_TRUE(details);
    EXPECT_EQ(details->item.title, "Night Signal");
    // Depends on the add above; the mark is looked up when the details are gathered.
    EXPECT_TRUE(details->item.isInLibrary);
    EXPECT_FALSE(details->seasons.empty());
    EXPECT_FALSE(runOnMain(services->calendarEvents(base::currentDate(), 120)).empty());
}

}  // namespace
