#pragma once
// The pure rules of the catalogue operations: posters from metadata records, search hits, the hits
// offered for adding, library marks, genres and providers, the title a catalogue record becomes, and
// the calendar's events from library rows. Metadata dates are calendar days held as the start of the
// day in UTC: their year and day are read in UTC, and on the calendar a day is placed at the start
// of the same day in the user's time zone. Pure functions; any thread.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QSet>
#include <QString>

#include "app/catalogue/CatalogueValues.hpp"
#include "base/Calendar.hpp"
#include "base/Date.hpp"
#include "base/Uuid.hpp"
#include "core/library/Episode.hpp"
#include "core/library/SeasonDraft.hpp"
#include "core/library/Title.hpp"
#include "core/metadata/MovieRecords.hpp"
#include "core/metadata/PersonRecords.hpp"
#include "core/metadata/SearchRecords.hpp"
#include "core/metadata/SeriesRecords.hpp"
#include "core/records/HistoryEvent.hpp"
#include "core/release/QualityProfileConfig.hpp"
#include "ui/models/DisplayModels.hpp"

namespace pellora::base {
class Preferences;
}

namespace pellora::app {

// --- Dates ----------------------------------------------------------------------------------------

// The year of a metadata date: the year of its UTC calendar day.
std::optional<std::int64_t> catalogueYear(const std::optional<base::Date>& date);
// A metadata date on the local calendar: the start of the same calendar day in the calendar's zone.
base::Date localDayOfMetadataDate(base::Date date, const base::Calendar& calendar);

// The region of the user's locale ("GB"), "US" when the locale names none.
std::string currentRegion();

// A cached value stored at `storedAt` still serves at `now`: younger than the lifetime (a time
// stamp in the future counts as fresh).
bool isCacheFresh(base::Date storedAt, base::Date now, double lifetimeSeconds);

// --- Posters --------------------------------------------------------------------------------------

// A catalogue record as a poster: id "movie:…" or "tv:…", the year of its date, remote artwork over a
// placeholder coloured by the title, `unaired` when the date lies after `now`, never in the library.
ui::PosterItem posterItemForSummary(const core::MovieSummary& summary, base::Date now);
ui::PosterItem posterItemForSummary(const core::SeriesSummary& summary, base::Date now);
ui::PosterItem posterItemForMovieDetails(const core::MovieDetails& details, base::Date now);
ui::PosterItem posterItemForSeriesDetails(const core::SeriesDetails& details, base::Date now);
ui::PosterItem posterItemForCredit(const core::PersonCredit& credit, base::Date now);

// The catalogue ids of the library's live titles that have a TMDB id.
QSet<QString> libraryCatalogueIDs(const std::vector<core::Title>& titles);
// The first poster of each id, at most 200, each marked by the id set.
std::vector<ui::PosterItem> markLibraryPosters(const std::vector<ui::PosterItem>& items, const QSet<QString>& ids);

// --- Search ---------------------------------------------------------------------------------------

BrowseHit browseHitForResult(const core::SearchResult& result, base::Date now);
// The id of the first title of that kind and TMDB id, in the order given.
std::optional<base::Uuid> existingTitleID(core::TitleKind kind, std::int64_t tmdbID,
                                          const std::vector<core::Title>& titles);
// A movie or series hit offered for adding; none for a person.
std::optional<CatalogueResult> catalogueResult(const core::SearchResult& result,
                                               const std::vector<core::Title>& libraryTitles);
// A poster with a catalogue id offered for adding (no overview, poster or existing id); none for any
// other id.
std::optional<CatalogueResult> catalogueResultForPoster(const ui::PosterItem& item);

// --- Discover and details -------------------------------------------------------------------------

// Movie genres, then series genres, one per id (the first name wins), by name in code-point order.
std::vector<core::Genre> mergedGenres(const std::vector<core::Genre>& movie, const std::vector<core::Genre>& series);
// Subscription, free, with ads, rent, buy; then each provider once, where it first appears.
std::vector<core::WatchProvider> flattenRegionProviders(const core::RegionProviders& region);
std::vector<core::WatchProvider> uniqueWatchProviders(const std::vector<core::WatchProvider>& providers);

// --- Adding ---------------------------------------------------------------------------------------

// The library title a catalogue record becomes: monitored, the preset as its profile, added now.
core::Title titleForMovie(const core::MovieDetails& details, const core::QualityProfileConfig& preset, base::Date now);
core::Title titleForSeries(const core::SeriesDetails& details, const core::QualityProfileConfig& preset,
                           base::Date now);
// The "titleAdded" event of a stored title, naming the preset.
core::HistoryEvent titleAddedEvent(const core::Title& title, const core::QualityProfileConfig& preset, base::Date now);
// A fetched season as a draft: its episodes in order, each monitored when the season is numbered
// above 0; the season monitored as given.
core::SeasonDraft seasonDraftFromDetails(const core::SeasonDetails& details, bool monitored);
// The draft of a listed season: fetched, or (its request failed) empty; monitored when numbered above 0.
core::SeasonDraft seasonDraft(const core::SeasonSummary& summary, const std::optional<core::SeasonDetails>& details);

// --- Quality presets ------------------------------------------------------------------------------

// The preset named exactly by the text, else Balanced.
core::QualityProfileConfig presetNamed(const std::optional<std::string>& name);
// The preset's one-line description; empty for another name.
std::string presetDescription(const core::QualityProfileConfig& preset);

// --- Download folder ------------------------------------------------------------------------------

// The "downloadFolder" preference when it is set and not empty, else "Pellora" in the videos folder.
std::filesystem::path chosenDownloadFolder(const base::Preferences& preferences);
bool usesDefaultDownloadFolder(const base::Preferences& preferences);

// --- Calendar -------------------------------------------------------------------------------------

// "S2 · E5 · " and the title, or "New episode" without one.
std::string episodeSubtitle(std::int64_t season, std::int64_t episode, const std::optional<std::string>& title);

struct CalendarWindow {
    base::Date start;
    base::Date end;
};
// The window from the start of the day that holds `start` to `days` days later; a window of that
// one instant when the calendar cannot add the days.
CalendarWindow calendarWindow(base::Date start, std::int64_t days, const base::Calendar& calendar);

// The events of monitored titles' episodes, then of films with a release date, inside the window
// (both ends included) once placed on the local calendar; sorted by date, stably.
std::vector<CalendarEvent> calendarEvents(const std::vector<core::Title>& monitoredTitles,
                                          const std::vector<core::Episode>& episodes,
                                          const std::map<base::Uuid, base::Date>& releaseDates,
                                          const CalendarWindow& window, const base::Calendar& calendar);
// The three sample events of fixture mode: the start of the day of `start` plus 1, 4 and 9 days.
std::vector<CalendarEvent> fixtureCalendarEvents(base::Date start, const base::Calendar& calendar);

}  // namespace pellora::app
