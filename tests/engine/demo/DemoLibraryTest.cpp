/*
 * Runs the demo library's installation against an in-memory database and secret store, then reads
 * the result back through the repositories. A fixture holds the shared state, so a test can
 * install, alter the stored rows or the key, install again and compare. Covered are the first
 * contents, what a repeated run keeps or replaces, which existing titles count as the demo's own,
 * and air dates in different time zones. The last test joins the stored indexer and key to a
 * running fixture server, which must start first because its port goes into the installed URL.
 */
#include "engine/demo/DemoLibrary.hpp"

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/decisions/QualityProfilePresets.hpp"
#include "core/decisions/WantedQuery.hpp"
#include "core/indexers/TorznabEndpoint.hpp"
#include "core/library/SqlLibraryRepository.hpp"
#include "core/records/SqlIndexerRepository.hpp"
#include "core/records/db/SqlConnection.hpp"
#include "core/records/db/SqlStatement.hpp"
#include "engine/demo/TorznabFixtureServer.hpp"
#include "support/DemoTestSupport.hpp"

namespace pellora::engine {
namespace {

using core::Title;
using core::TitleKind;

// Tests that install with this default compare only the stored text of the URL. The one that sends
// a request installs a URL with its own port instead.
const base::Url kTorznabURL = *base::Url::parse("http://127.0.0.1:40123/api");
const std::string kKey = "pellora-demo-key";
// Name under which the secret store holds the key. The indexer row's credentialRef must equal it,
// so the database row carries this name and not the key itself.
const std::string kAccount = "indexer.70656c6c-d3ad-4000-8000-000000000001.apikey";

// Sets TZ for the life of the object, and back.
class TimeZoneScope {
public:
    // The old value is copied into a string before setenv(), since the pointer from getenv() may
    // no longer be valid once the variable changes. tzset() then makes the C library take up the
    // new zone. TZ belongs to the whole process, so the change reaches code outside the scope too.
    explicit TimeZoneScope(const char* zone) {
        if (const char* old = std::getenv("TZ")) m_old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZoneScope() {
        if (m_old)
            ::setenv("TZ", m_old->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Empty when TZ was not set at all. That differs from a TZ set to an empty string, so the
    // destructor unsets the variable in the one case and writes it back in the other.
    std::optional<std::string> m_old;
};

// GoogleTest builds a new fixture object for each test, so every test starts with its own database
// and secrets. m_database is declared before the two repositories because their initializers use
// it.
class DemoLibraryTest : public ::testing::Test {
protected:
    DemoLibrary::InstalledTitles install(const base::Url& url = kTorznabURL) {
        return m_pool.await(DemoLibrary::install(m_database, m_secrets, url, kKey));
    }
    // Soft-deleted titles are not in this list, which the counts in the tests below rely on.
    std::vector<Title> liveTitles() { return m_pool.await(m_library.titles(core::LibraryFilter{})); }
    Title add(Title title) { return m_pool.await(m_library.add(std::move(title), {})); }
    // Builds a title that carries a chosen id number under a chosen kind, to place one of the
    // demo's numbers where it must not match.
    static Title other(TitleKind kind, std::optional<std::int64_t> tmdb, std::optional<std::int64_t> tvdb) {
        return Title::make(
            {.id = base::Uuid::random(), .kind = kind, .tmdbId = tmdb, .tvdbId = tvdb, .title = "Other"});
    }

    test::Pool m_pool;
    core::AppDatabase m_database = core::AppDatabase::inMemory();
    core::SqlLibraryRepository m_library{m_database};
    // The repository gets a secret store of its own. Keys written by install() are therefore
    // looked up in m_secrets, not through this object.
    core::SqlIndexerRepository m_indexers{m_database, std::make_shared<core::InMemorySecretStore>()};
    core::InMemorySecretStore m_secrets;
};

TEST_F(DemoLibraryTest, InstallsProfilesTitlesEpisodesIndexerAndKey) {
    const auto installed = install();
    EXPECT_EQ(installed.series.kind, TitleKind::series);
    EXPECT_EQ(installed.series.title, "Pellora Test Pattern");
    EXPECT_EQ(installed.series.sortTitle, "pellora test pattern");
    EXPECT_EQ(installed.series.tvdbId, 99000001);
    EXPECT_EQ(installed.series.tmdbId, std::nullopt);
    EXPECT_EQ(installed.series.year, 2026);
    EXPECT_EQ(installed.series.status, "ended");
    EXPECT_EQ(installed.series.qualityProfileId, core::QualityProfilePresets::balanced().id);
    EXPECT_EQ(installed.movie.kind, TitleKind::movie);
    EXPECT_EQ(installed.movie.title, "Pellora Demo Reel");
    EXPECT_EQ(installed.movie.tmdbId, 99000002);
    EXPECT_EQ(installed.movie.status, "released");
    EXPECT_EQ(installed.movie.qualityProfileId, core::QualityProfilePresets::balanced().id);
    EXPECT_EQ(liveTitles().size(), 2u);
    // The film has no release date, and is wanted all the same: "Download" searches for it.
    EXPECT_EQ(installed.movie.releaseDate, std::nullopt);
    EXPECT_EQ(core::WantedQuery::missing(installed.movie, {}, {}, false, base::currentDate()).size(), 1u);

    const auto episodes = m_pool.await(m_library.episodes(installed.series.id));
    ASSERT_EQ(episodes.size(), 3u);
    EXPECT_EQ(episodes[0].title, "Colour Bars");
    EXPECT_EQ(episodes[1].title, "Sweep");
    EXPECT_EQ(episodes[2].title, "Signal Lock");
    EXPECT_TRUE(m_pool.await(m_library.episodes(installed.movie.id)).empty());

    const auto profiles = m_pool.await(m_database.writer()->read([](core::SqlConnection& connection) {
        auto statement = connection.prepare("SELECT COUNT(*) FROM qualityProfile");
        // COUNT(*) without GROUP BY yields exactly one row, so column 0 can be read without
        // checking what step() returned.
        statement.step();
        return statement.columnInt64(0);
    }));
    EXPECT_EQ(profiles, 5);

    const auto indexer = m_pool.await(m_indexers.indexer(DemoLibrary::indexerID()));
    ASSERT_TRUE(indexer);
    EXPECT_EQ(indexer->name, "Demo indexer (local)");
    EXPECT_EQ(indexer->implementation, "torznab");
    EXPECT_EQ(indexer->baseURL, "http://127.0.0.1:40123/api");
    EXPECT_EQ(indexer->priority, 25);
    EXPECT_EQ(indexer->minimumSeeders, 1);
    EXPECT_TRUE(indexer->enabled);
    EXPECT_EQ(indexer->credentialRef, kAccount);
    EXPECT_EQ(m_secrets.get(kAccount), kKey);
}

TEST_F(DemoLibraryTest, SecondInstallationReusesTheTitlesAndReplacesTheIndexer) {
    const auto first = install();
    // A failed search, a disabled indexer and a stale key are put in place first, so the checks
    // after the second run can tell a replaced indexer from one that was left alone.
    m_pool.await(m_indexers.recordSearchOutcome(DemoLibrary::indexerID(), false, 1, 3600, base::currentDate()));
    m_pool.await(m_indexers.setEnabled(DemoLibrary::indexerID(), false));
    // The value comes first and the account second, whereas get() takes just the account.
    m_secrets.set("stale", kAccount);

    const auto second = install();
    // The stored rows, as read back (the first run returned them as added).
    EXPECT_EQ(second.series, m_pool.await(m_library.title(first.series.id)));
    EXPECT_EQ(second.movie, m_pool.await(m_library.title(first.movie.id)));
    // Still two titles and three episodes: a second run must not add duplicates.
    EXPECT_EQ(liveTitles().size(), 2u);
    EXPECT_EQ(m_pool.await(m_library.episodes(first.series.id)).size(), 3u);
    const auto indexer = m_pool.await(m_indexers.indexer(DemoLibrary::indexerID()));
    ASSERT_TRUE(indexer);
    EXPECT_TRUE(indexer->enabled);
    EXPECT_EQ(indexer->failureCount, 0);
    EXPECT_EQ(indexer->disabledUntil, std::nullopt);
    EXPECT_EQ(m_secrets.get(kAccount), kKey);
}

TEST_F(DemoLibraryTest, ReusesOnlyLiveTitlesOfTheRightKindAndId) {
    const auto first = install();
    m_pool.await(m_library.softDelete(first.series.id));
    // The series' TVDB number on a film, and on the next line the film's TMDB number on a series.
    // Matching by number without the kind would pick up one of these.
    add(other(TitleKind::movie, std::nullopt, 99000001));
    add(other(TitleKind::series, 99000002, std::nullopt));

    const auto second = install();
    EXPECT_NE(second.series.id, first.series.id);
    EXPECT_EQ(second.series.tvdbId, 99000001);
    EXPECT_EQ(second.movie.id, first.movie.id);
    // The kept film, the two decoys and the new series make four; the soft-deleted series is not
    // counted.
    EXPECT_EQ(liveTitles().size(), 4u);
}

TEST_F(DemoLibraryTest, WithOnlyTheFilmPresentAddsOnlyTheSeries) {
    // Shares only the kind and the TMDB number with the demo film. The different title shows that
    // the match is made by id, and that the user's own title survives.
    const Title film = add(Title::make(
        {.id = base::Uuid::random(), .kind = TitleKind::movie, .tmdbId = 99000002, .title = "My Copy Of The Reel"}));
    const auto installed = install();
    // The film is kept, and wanted without a release date once it is monitored.
    EXPECT_EQ(installed.movie.id, film.id);
    EXPECT_EQ(installed.movie.title, film.title);
    EXPECT_EQ(m_pool.await(m_library.title(film.id))->minimumAvailability, core::MinimumAvailability::announced);
    EXPECT_EQ(installed.series.title, "Pellora Test Pattern");
    EXPECT_EQ(liveTitles().size(), 2u);
}

TEST_F(DemoLibraryTest, AirsTheEpisodesAtLocalMidnightAWeekApart) {
    struct Zone {
        const char* name;
        const char* firstAirDate;  // 5 January 2026, midnight there
    };
    // In January Auckland is 13 hours ahead of UTC, so its midnight on 5 January is 11:00 UTC on
    // the 4th. New York is 5 hours behind, so its midnight is 05:00 UTC on the 5th.
    for (const Zone zone :
         {Zone{"Pacific/Auckland", "2026-01-04T11:00:00Z"}, Zone{"America/New_York", "2026-01-05T05:00:00Z"}}) {
        // Must be in place before seriesSeason() runs, because the dates are worked out in the
        // zone then in force. It is undone at the end of each pass.
        const TimeZoneScope scope(zone.name);
        const auto season = DemoLibrary::seriesSeason();
        ASSERT_EQ(season.episodes.size(), 3u);
        const auto first = base::parseIso8601(zone.firstAirDate);
        for (std::size_t i = 0; i < 3; ++i) {
            // Steps of exactly 7 × 24 hours still land on local midnight, since neither zone
            // changes its offset during these weeks in January.
            EXPECT_EQ(season.episodes[i].airDate, *first + std::chrono::days(7 * i)) << zone.name << " " << i;
            EXPECT_TRUE(season.episodes[i].monitored);
        }
    }

    const TimeZoneScope scope("Pacific/Auckland");
    const auto installed = install();
    const auto episodes = m_pool.await(m_library.episodes(installed.series.id));
    ASSERT_EQ(episodes.size(), 3u);
    // The third episode is 14 days after the first: 4 January 11:00 UTC becomes 18 January 11:00
    // UTC, this time after a round trip through the database.
    EXPECT_EQ(episodes[2].airDate, base::parseIso8601("2026-01-18T11:00:00Z"));
}

TEST_F(DemoLibraryTest, TheStoredIndexerAndKeyPassTheFixtureKeyCheck) {
    TorznabFixtureServer fixture(m_pool.executor(), {.apiKey = kKey,
                                                     .seriesTVDBID = DemoLibrary::seriesTVDBID,
                                                     .movieTMDBID = DemoLibrary::movieTMDBID,
                                                     .releases = {},
                                                     .latency = 0,
                                                     .clock = nullptr});
    const auto port = m_pool.await(fixture.server()->start());
    install(*base::Url::parse("http://127.0.0.1:" + std::to_string(port) + "/api"));

    const auto indexer = m_pool.await(m_indexers.indexer(DemoLibrary::indexerID()));
    ASSERT_TRUE(indexer);
    const auto definition = indexer->definition();
    ASSERT_TRUE(definition);
    // Built only from what was installed: the stored definition and the key found under the stored
    // credentialRef. A mismatch between the two stores would show up as a refused request.
    const base::Url url = core::TorznabEndpoint::url(*definition, "caps", {}, m_secrets.get(*indexer->credentialRef));
    const std::string answer =
        test::exchange(port, "GET " + url.path + "?" + url.query.value_or("") + " HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(answer.ends_with(TorznabFixtureServer::capabilitiesDocument()));
    // The server's record of the request leaves the API key out.
    EXPECT_EQ(fixture.requests(), std::vector<std::string>{"t=caps"});
    m_pool.await(fixture.server()->stop());
}

}  // namespace
}  // namespace pellora::engine
