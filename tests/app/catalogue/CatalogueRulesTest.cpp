// Catalogue ids, the placeholder seed, posters from metadata records, the hits offered for adding,
// genres and providers, the title a record becomes, and calendar events placed on the local day.
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "app/catalogue/CatalogueIDs.hpp"
#include "app/catalogue/CatalogueRules.hpp"
#include "app/display/TitleArtwork.hpp"
#include "core/decisions/QualityProfilePresets.hpp"

using namespace pellora;
using namespace std::chrono_literals;
using app::CalendarEvent;
using app::CatalogueID;
using app::parseCatalogueID;
using core::TitleKind;

namespace {

// Gives the instant at which a UTC day starts, which is how the records below carry their release
// and air dates.
base::Date utcDay(int y, unsigned m, unsigned d) { return base::startOfDay(base::CalendarDay{y, m, d}); }

TEST(CatalogueRulesTest, CatalogueIdsReadBackOnlyAsMoviesAndSeries) {
    // Empty pieces between colons are dropped, so "movie::603" and "movie:603:" still read as
    // movie 603, while "movie:6:03" leaves three pieces and is refused. The number may carry a
    // sign but no spaces or trailing letters, and one too long for the integer type yields nullopt
    // instead of wrapping. The prefix is case-sensitive.
    const std::pair<const char*, std::optional<CatalogueID>> cases[] = {
        {"movie:603", CatalogueID{TitleKind::movie, 603}},
        {"tv:1399", CatalogueID{TitleKind::series, 1399}},
        {"movie::603", CatalogueID{TitleKind::movie, 603}},
        {":movie:603", CatalogueID{TitleKind::movie, 603}},
        {"movie:603:", CatalogueID{TitleKind::movie, 603}},
        {"tv:+7", CatalogueID{TitleKind::series, 7}},
        {"tv:-7", CatalogueID{TitleKind::series, -7}},
        {"movie:6:03", std::nullopt},
        {"movie:", std::nullopt},
        {"movie", std::nullopt},
        {"", std::nullopt},
        {":", std::nullopt},
        {"Movie:603", std::nullopt},
        {"film:603", std::nullopt},
        {"person:287", std::nullopt},
        {"tv:7a", std::nullopt},
        {"tv: 7", std::nullopt},
        {"tv:99999999999999999999", std::nullopt},
        {"8F0C5E3A-35D8-4C65-8A49-000000000001", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parseCatalogueID(text), expected) << text;
    EXPECT_EQ(app::catalogueIDText(TitleKind::series, -5), "tv:-5");
    // Person ids are written in the same form, yet parseCatalogueID refuses them, as the
    // "person:287" row above shows.
    EXPECT_EQ(app::personCatalogueIDText(287), "person:287");
}

TEST(CatalogueRulesTest, ThePlaceholderSeedWalksUnicodeScalars) {
    // The second argument is the starting value. 806 is what (seed * 31 + scalar) mod 997 gives
    // from 7: 314 after 'a', 9832 mod 997 = 859 after 'b', 26728 mod 997 = 806 after 'c'.
    EXPECT_EQ(app::placeholderArtSeed("abc", 7), 806);
    EXPECT_EQ(app::placeholderArtSeed("", 7), 7);
    // Both strings display as the same accented letter, but one is a single scalar and the other
    // is two. The text is not normalised first, so the seeds differ.
    EXPECT_NE(app::placeholderArtSeed("\u00E9", 7), app::placeholderArtSeed("e\u0301", 7));
}

TEST(CatalogueRulesTest, APosterTakesItsYearAndAvailabilityFromTheRecordsDay) {
    // Mid-afternoon on 10 March: the release dates set below fall on either side of it and decide
    // between missing and unaired.
    const base::Date now = utcDay(2026, 3, 10) + 15h;
    core::MovieSummary movie{.id = 603, .title = "abc"};
    movie.posterPath = core::ImagePath("/p.jpg");
    movie.releaseDate = utcDay(2026, 3, 9);
    const ui::PosterItem released = app::posterItemForSummary(movie, now);
    EXPECT_EQ(released.id, "movie:603");
    EXPECT_EQ(released.subtitle, "2026");
    EXPECT_EQ(released.year, 2026);
    EXPECT_EQ(released.availability, ui::Availability::missing);
    EXPECT_EQ(released.poster.url()->toString(), "https://image.tmdb.org/t/p/w342/p.jpg");
    // The record has no backdrop path, so the poster's path is reused at the larger width.
    EXPECT_EQ(released.backdrop.url()->toString(), "https://image.tmdb.org/t/p/w1280/p.jpg");
    // The placeholder's first value is the title's seed as a fraction of 997, using the 806 worked
    // out for "abc" above. The backdrop shares it but carries no symbol.
    EXPECT_EQ(released.poster.placeholder(), (ui::PlaceholderArt{806.0 / 997.0, "film", 0}));
    EXPECT_EQ(released.backdrop.placeholder(), (ui::PlaceholderArt{806.0 / 997.0, "", 0}));
    // The title is not in the library, so addedAt holds a date in year 1 instead of the current
    // time.
    EXPECT_EQ(released.addedAt.date().year(), 1);
    EXPECT_FALSE(released.isInLibrary);

    // The same record is changed step by step from here on. One week after now is still ahead, so
    // the title counts as unaired.
    movie.releaseDate = utcDay(2026, 3, 17);
    EXPECT_EQ(app::posterItemForSummary(movie, now).availability, ui::Availability::unaired);
    // A 1 January release is that year's everywhere, also where the day begins before UTC's.
    movie.releaseDate = utcDay(2027, 1, 1);
    EXPECT_EQ(app::posterItemForSummary(movie, now).year, 2027);
    // Without a date the year is 0 and the subtitle is empty, and the title counts as missing, not
    // unaired. Clearing the poster path also removes the backdrop, which was borrowed from it.
    movie.releaseDate.reset();
    movie.posterPath.reset();
    const ui::PosterItem undated = app::posterItemForSummary(movie, now);
    EXPECT_EQ(undated.year, 0);
    EXPECT_EQ(undated.subtitle, "");
    EXPECT_EQ(undated.availability, ui::Availability::missing);
    EXPECT_FALSE(undated.poster.isRemote());
    EXPECT_FALSE(undated.backdrop.isRemote());

    core::SeriesDetails show{.id = 1399, .name = "Thrones"};
    show.genres = {{18, "Drama"}, {10765, "Sci-Fi & Fantasy"}};
    const ui::PosterItem series = app::posterItemForSeriesDetails(show, now);
    EXPECT_EQ(series.id, "tv:1399");
    EXPECT_EQ(series.kind, ui::MediaKind::series);
    EXPECT_EQ(series.poster.placeholder().symbol, "tv");
    EXPECT_EQ(series.genres, (std::vector<QString>{"Drama", "Sci-Fi & Fantasy"}));

    // A credit without a date follows the same rule as an undated film: year 0 and missing.
    core::PersonCredit credit{.media = core::PersonCredit::Media::tv, .titleID = 1399, .title = "Thrones"};
    const ui::PosterItem creditItem = app::posterItemForCredit(credit, now);
    EXPECT_EQ(creditItem.id, "tv:1399");
    EXPECT_EQ(creditItem.year, 0);
    EXPECT_EQ(creditItem.availability, ui::Availability::missing);
}

TEST(CatalogueRulesTest, SearchHitsBecomeResultsMarkedWithTheLibraryTitle) {
    // The film and the series share the number 5 on purpose. The library holds just the film, so a
    // match on the number alone would wrongly mark the series as existing too.
    core::MovieSummary movie{.id = 5, .title = "Five"};
    core::SeriesSummary series{.id = 5, .name = "Five Series"};
    series.overview = "Told in five parts.";
    series.firstAirDate = utcDay(2020, 1, 1);
    const core::Title held = core::Title::make({.id = base::Uuid::random(), .kind = TitleKind::movie, .tmdbId = 5});
    const std::vector<core::Title> library{held};

    const auto movieHit = app::catalogueResult(core::SearchResult::movie(movie), library);
    ASSERT_TRUE(movieHit);
    EXPECT_EQ(movieHit->id(), "movie-5");
    EXPECT_EQ(movieHit->existing, held.id);
    EXPECT_EQ(movieHit->year, std::nullopt);
    EXPECT_EQ(movieHit->overview, "");
    EXPECT_EQ(movieHit->posterURL, std::nullopt);
    const auto seriesHit = app::catalogueResult(core::SearchResult::series(series), library);
    EXPECT_EQ(seriesHit->id(), "series-5");
    EXPECT_EQ(seriesHit->existing, std::nullopt);
    EXPECT_EQ(seriesHit->year, 2020);
    // A person cannot be added as a title, so no result is made, but the browse list still shows
    // the person under its own id.
    EXPECT_EQ(app::catalogueResult(core::SearchResult::person({.id = 5, .name = "P"}), library), std::nullopt);
    EXPECT_EQ(app::browseHitForResult(core::SearchResult::person({.id = 5, .name = "P"}), {}).id(), "person:5");

    // Goes the other way: kind and number are recovered from a poster, and the result must equal
    // one built by hand, with its unset fields left at their defaults.
    auto poster = app::posterItemForSummary(core::SeriesSummary{.id = 1399, .name = "Thrones"}, {});
    const auto fromPoster = app::catalogueResultForPoster(poster);
    EXPECT_EQ(fromPoster, (app::CatalogueResult{.kind = TitleKind::series, .tmdbID = 1399, .title = "Thrones"}));
    // Just the id changes while the poster's kind stays series, which shows that the id text
    // decides whether a poster can be added.
    poster.id = "person:287";
    EXPECT_EQ(app::catalogueResultForPoster(poster), std::nullopt);

    const core::Title series5 = core::Title::make({.id = base::Uuid::random(), .kind = TitleKind::series, .tmdbId = 5});
    const core::Title untracked = core::Title::make({.id = base::Uuid::random(), .kind = TitleKind::movie});
    // The title without a TMDB number contributes nothing, so three titles give two ids.
    EXPECT_EQ(app::libraryCatalogueIDs({held, series5, untracked}), (QSet<QString>{"movie:5", "tv:5"}));
}

TEST(CatalogueRulesTest, GenresAndProvidersKeepTheirFirstEntry) {
    // Genre 18 appears in both lists and keeps the name from the first, "drama". Genre 99 has a
    // similar name but another id, so it stays separate: four entries become three, sorted by
    // name.
    const auto genres = app::mergedGenres({{28, "Action"}, {18, "drama"}}, {{18, "Drama (TV)"}, {99, "Drama"}});
    ASSERT_EQ(genres.size(), 3u);
    EXPECT_EQ(genres[0].name, "Action");
    EXPECT_EQ(genres[1].name, "Drama");  // upper case sorts before lower case
    EXPECT_EQ(genres[2].name, "drama");

    core::RegionProviders region;
    // Six offers name four providers. A is both streamed and rented, D both rented and bought;
    // each is kept where it first appears, so streaming comes before free, and free before rental.
    region.flatrate = {{1, "A"}, {2, "B"}};
    region.free = {{3, "C"}};
    region.rent = {{1, "A"}, {4, "D"}};
    region.buy = {{4, "D"}};
    std::vector<std::string> names;
    for (const auto& provider : app::uniqueWatchProviders(app::flattenRegionProviders(region))) {
        names.push_back(provider.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C", "D"}));
}

TEST(CatalogueRulesTest, ANewTitleIsMonitoredWithThePreset) {
    core::MovieDetails matrix{.id = 603, .title = "The Matrix"};
    matrix.releaseDate = utcDay(1999, 1, 1);
    matrix.externalIDs.imdbID = "tt0133093";
    const auto& best = core::QualityProfilePresets::best();
    const base::Date now = utcDay(2026, 1, 1);
    const core::Title movie = app::titleForMovie(matrix, best, now);
    // The sort title drops the leading article and is lower case.
    EXPECT_EQ(movie.sortTitle, "matrix");
    EXPECT_EQ(movie.monitorMode, core::MonitorMode::movieOnly);
    // Series type belongs to series, so a film leaves it unset. The minimum availability is left
    // unset as well instead of being given a default.
    EXPECT_EQ(movie.seriesType, std::nullopt);
    EXPECT_EQ(movie.minimumAvailability, std::nullopt);
    EXPECT_EQ(movie.qualityProfileId, best.id);
    EXPECT_EQ(movie.year, 1999);
    EXPECT_TRUE(movie.monitored);
    const core::HistoryEvent event = app::titleAddedEvent(movie, best, now);
    EXPECT_EQ(event.type, core::HistoryEventType::titleAdded);
    // The event refers to the title by its id in upper-case text, so code that looks up a title's
    // history must use the same form.
    EXPECT_EQ(event.entityId, movie.id.upperText());
    EXPECT_EQ(event.payload.encode(), R"({"preset":"Best"})");

    core::SeriesDetails show{.id = 1399, .name = "Thrones"};
    show.externalIDs.tvdbID = 121361;
    const core::Title series = app::titleForSeries(show, best, now);
    EXPECT_EQ(series.monitorMode, core::MonitorMode::all);
    EXPECT_EQ(series.seriesType, core::SeriesType::standard);
    EXPECT_EQ(series.tvdbId, 121361);

    EXPECT_EQ(app::presetNamed("Best").name, "Best");
    // The lookup is case-sensitive, and an unknown or absent name falls back to Balanced instead
    // of failing.
    EXPECT_EQ(app::presetNamed("best").name, "Balanced");
    EXPECT_EQ(app::presetNamed(std::nullopt).name, "Balanced");
}

TEST(CatalogueRulesTest, CalendarEventsLandOnTheirLocalDayInEveryZone) {
    const core::Title show =
        core::Title::make({.id = base::Uuid::random(), .kind = TitleKind::series, .title = "Show", .monitored = true});
    const core::Title film = core::Title::make(
        {.id = base::Uuid::random(), .kind = TitleKind::movie, .tmdbId = 1, .title = "Film", .monitored = true});
    core::Episode today{.id = base::Uuid::random(), .titleId = show.id, .seasonNumber = 2, .episodeNumber = 5};
    today.airDate = utcDay(2026, 3, 10);
    // The other episodes are copies of this one, so each needs a fresh id, and whatever is not
    // overwritten stays the same.
    core::Episode last = today;
    last.id = base::Uuid::random();
    last.episodeNumber = 6;
    // An empty title differs from an absent one: the absent title reads "New episode", while the
    // empty one leaves the subtitle ending in its separator.
    last.title = "";
    last.airDate = utcDay(2026, 3, 20);
    core::Episode later = today;
    later.id = base::Uuid::random();
    // One day past a ten-day window that starts on 10 March, so this episode must be left out.
    later.airDate = utcDay(2026, 3, 21);
    core::Episode orphan = today;
    orphan.id = base::Uuid::random();
    // This id matches no title passed in, so the episode has no show to appear under and is
    // dropped.
    orphan.titleId = base::Uuid::random();
    const std::map<base::Uuid, base::Date> releases{{film.id, utcDay(2026, 3, 10)}};

    // One zone behind UTC, one ahead and UTC itself. Read as a plain instant, UTC midnight of 10
    // March is still 9 March in New York, so the calendar day has to be carried over, not the
    // instant.
    for (const char* zone : {"America/New_York", "Asia/Tokyo", "UTC"}) {
        const base::Calendar calendar = base::Calendar::gregorian(zone, 1);
        // Late in the evening of 10 March, local time.
        const base::Date evening = *calendar.startOfDay(base::CalendarDay{2026, 3, 10}) + 22h;
        // The evening is rounded back to the start of its local day; otherwise the events of 10
        // March would already lie before the window.
        const auto window = app::calendarWindow(evening, 10, calendar);
        const auto events = app::calendarEvents({film, show}, {today, last, later, orphan}, releases, window, calendar);
        // Five candidates go in, and the late episode and the orphan drop out. The assertion stops
        // the test before the indexing below could run past the end.
        ASSERT_EQ(events.size(), 3u) << zone;
        EXPECT_EQ(events[0].subtitle, "S2 \u00B7 E5 \u00B7 New episode");
        EXPECT_EQ(events[0].kind, CalendarEvent::Kind::episode);
        EXPECT_EQ(events[1].kind, CalendarEvent::Kind::movie);
        EXPECT_EQ(events[1].subtitle, "Movie release");
        EXPECT_EQ(events[2].subtitle, "S2 \u00B7 E6 \u00B7 ");
        EXPECT_EQ(calendar.localDay(events[0].date), (base::CalendarDay{2026, 3, 10})) << zone;
        EXPECT_EQ(events[0].date, calendar.startOfDay(evening)) << zone;
        // The window's end is the start of 20 March, and an event exactly on it is still included.
        EXPECT_EQ(events[2].date, window.end) << zone;
    }
}

TEST(CatalogueRulesTest, FixtureEventsStartFromTheDayOfTheWindow) {
    const base::Calendar calendar = base::Calendar::gregorian("America/New_York", 1);
    const base::Date start = *calendar.startOfDay(base::CalendarDay{2026, 3, 7}) + 13h;
    const auto events = app::fixtureCalendarEvents(start, calendar);
    ASSERT_EQ(events.size(), 3u);
    const char* ids[] = {"fixture-1", "fixture-4", "fixture-9"};
    // The days lie 1, 4 and 9 after the 7th, matching the numbers in the ids. 8 March has 23 hours
    // in New York, so adding 96 hours to midnight of the 7th would give 01:00 on the 11th; the
    // steps must be calendar days.
    const unsigned days[] = {8, 11, 16};  // across the change to summer time on 8 March
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(events[i].id, ids[i]);
        EXPECT_EQ(events[i].titleID, "tv:1396");
        EXPECT_EQ(events[i].date, calendar.startOfDay(base::CalendarDay{2026, 3, days[i]}));
    }
    EXPECT_EQ(events[1].subtitle, "S2 \u00B7 E4 \u00B7 A new chapter");
}

}  // namespace

namespace {

TEST(CatalogueRulesTest, ACacheServesUntilItsLifetimeHasPassed) {
    const base::Date stored = utcDay(2026, 1, 1);
    // Just under 900 seconds is fresh and exactly 900 is not. A stored time ahead of now, as after
    // the clock is set back, also counts as fresh.
    EXPECT_TRUE(app::isCacheFresh(stored, stored + 899900ms, 900));
    EXPECT_FALSE(app::isCacheFresh(stored, stored + 900s, 900));
    EXPECT_TRUE(app::isCacheFresh(stored, stored - 60s, 900));
}

}  // namespace
