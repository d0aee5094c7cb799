/*
 * Turns metadata records and library titles into the values shown while browsing, searching,
 * adding titles and viewing the calendar. Movie, series and credit records all pass through one
 * poster builder, whose ids share their text form with the set of library ids; that shared form is
 * what lets a poster be marked as already in the library. Adding goes from details to a title,
 * season drafts and a history event, which are returned to the caller and not stored here. The
 * current time arrives as an argument, while image configuration, locale and download folder
 * settings are read when needed.
 */
#include "app/catalogue/CatalogueRules.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <QUrl>

#include "app/catalogue/CatalogueIDs.hpp"
#include "app/display/TitleArtwork.hpp"
#include "base/JSONValue.hpp"
#include "base/Preferences.hpp"
#include "base/SettingKeys.hpp"
#include "base/XdgFolders.hpp"
#include "core/browse/BrowseDataShaping.hpp"
#include "core/decisions/QualityProfilePresets.hpp"
#include "core/metadata/ImageConfiguration.hpp"
#include "core/metadata/ImagePath.hpp"
#include "ui/TextConversion.hpp"

namespace pellora::app {

namespace {

// Stands in as the added date of posters for titles that were never added, so they compare older
// than anything with a later date. Built once, on first use.
const QDateTime& distantPast() {
    static const QDateTime date(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
    return date;
}

// None covers both a missing path and a path that yields no URL, so buildPoster needs a single
// test before it falls back to generated artwork.
std::optional<QUrl> imageURL(const std::optional<core::ImagePath>& path, const core::ImageSize& size,
                             const core::ImageConfiguration& configuration) {
    if (!path) return std::nullopt;
    const auto url = path->url(size, configuration);
    if (!url) return std::nullopt;
    return QUrl(ui::qtext(url->toString()));
}

// What the four record kinds and a person's credit share on their way to a poster.
struct PosterSource {
    // The members below that are references point into the caller's record, so a source must not
    // outlive it. Only the genres are owned, because genreNames builds them fresh.
    ui::MediaKind kind;
    std::int64_t tmdbID;
    const std::string& title;
    const std::optional<base::Date>& date;
    const std::optional<core::ImagePath>& posterPath;
    const std::optional<core::ImagePath>& backdropPath;
    std::vector<QString> genres;
};

ui::PosterItem buildPoster(const PosterSource& source, base::Date now) {
    const bool movie = source.kind == ui::MediaKind::movie;
    const QString title = ui::qtext(source.title);
    // One hue taken from the title serves both placeholders, so a generated poster and backdrop
    // match in colour.
    const double hue = static_cast<double>(placeholderArtSeed(source.title, 7)) / 997.0;
    const ui::PlaceholderArt posterArt{hue, movie ? QStringLiteral("film") : QStringLiteral("tv"), 0};
    const ui::PlaceholderArt backdropArt{hue, QString(), 0};
    const core::ImageConfiguration configuration = core::ImageConfiguration::current();

    const auto posterURL = imageURL(source.posterPath, core::ImageSize::w342, configuration);
    // A title without a backdrop shows its poster image in the wide slot. The test is on the path,
    // so a backdrop path that yields no URL leads to generated art and not to the poster.
    const auto& wide = source.backdropPath ? source.backdropPath : source.posterPath;
    const auto backdropURL = imageURL(wide, core::ImageSize::w1280, configuration);
    const auto year = catalogueYear(source.date);

    // Year 0 with an empty subtitle means the year is unknown; catalogueResultForPoster relies on
    // that 0. A date strictly after now gives unaired, while a past, present or absent date gives
    // missing. The library flag starts false and is settled by markLibraryPosters.
    return ui::PosterItem({
        .id = ui::qtext(catalogueIDText(movie ? core::TitleKind::movie : core::TitleKind::series, source.tmdbID)),
        .kind = source.kind,
        .title = title,
        .subtitle = year ? QString::number(*year) : QString(),
        .year = year.value_or(0),
        .addedAt = distantPast(),
        .poster = posterURL ? ui::Artwork::remote(*posterURL, posterArt) : ui::Artwork::generated(posterArt),
        .backdrop = backdropURL ? ui::Artwork::remote(*backdropURL, backdropArt) : ui::Artwork::generated(backdropArt),
        .watch = ui::WatchState::unwatched(),
        .availability = source.date && *source.date > now ? ui::Availability::unaired : ui::Availability::missing,
        .downloadFraction = std::nullopt,
        .quality = std::nullopt,
        .genres = source.genres,
        .isInLibrary = false,
    });
}

// Keeps the order of the record's genres and drops none.
std::vector<QString> genreNames(const std::vector<core::Genre>& genres) {
    std::vector<QString> names;
    names.reserve(genres.size());
    for (const core::Genre& genre : genres) names.push_back(ui::qtext(genre.name));
    return names;
}

}  // namespace

// --- Dates ----------------------------------------------------------------------------------------

std::optional<std::int64_t> catalogueYear(const std::optional<base::Date>& date) {
    if (!date) return std::nullopt;
    // The year is read in UTC because metadata dates are treated as UTC days. A release at
    // 2000-01-01 00:00 UTC read in New York time would fall on 31 December and give 1999.
    return base::utcCalendarDay(*date).year;
}

// Carries the calendar day over, not the instant. An air date of 2024-03-10 00:00 UTC becomes
// midnight on 10 March in the given calendar; converting the instant to New York time would show 9
// March. If the calendar has no start for that day, the date is returned unchanged.
base::Date localDayOfMetadataDate(base::Date date, const base::Calendar& calendar) {
    return calendar.startOfDay(base::utcCalendarDay(date)).value_or(date);
}

// The limit is exclusive: with a lifetime of 60 seconds, an entry aged 59 is fresh and one aged
// exactly 60 is not. A lifetime of 0 makes an entry stale the moment it is stored.
bool isCacheFresh(base::Date storedAt, base::Date now, double lifetimeSeconds) {
    return base::secondsBetween(storedAt, now) < lifetimeSeconds;
}

std::string currentRegion() {
    const QString name = QLocale().name();  // "en_GB"; "C" has no region
    const auto separator = name.indexOf(u'_');
    // "US" is the fallback for a locale with no region part as well as for one whose region has an
    // unusual length.
    if (separator < 0) return "US";
    const QString region = name.mid(separator + 1);
    // Three characters are allowed so that numeric area codes such as the 419 in "es_419" pass
    // beside two-letter ones.
    if (region.size() != 2 && region.size() != 3) return "US";
    return ui::utf8(region.toUpper());
}

// --- Posters --------------------------------------------------------------------------------------

ui::PosterItem posterItemForSummary(const core::MovieSummary& summary, base::Date now) {
    // Summaries are given no genre names, so the list stays empty; the details overloads below
    // fill it. The braced source is a temporary that lives until buildPoster returns, which is
    // long enough for its references.
    return buildPoster({ui::MediaKind::movie,
                        summary.id,
                        summary.title,
                        summary.releaseDate,
                        summary.posterPath,
                        summary.backdropPath,
                        {}},
                       now);
}

ui::PosterItem posterItemForSummary(const core::SeriesSummary& summary, base::Date now) {
    // A series supplies its name and first air date where a movie supplies its title and release
    // date; the rest of the path is shared.
    return buildPoster({ui::MediaKind::series,
                        summary.id,
                        summary.name,
                        summary.firstAirDate,
                        summary.posterPath,
                        summary.backdropPath,
                        {}},
                       now);
}

ui::PosterItem posterItemForMovieDetails(const core::MovieDetails& details, base::Date now) {
    // The genre names are a temporary moved into the source, while the other members still refer
    // to the details record.
    return buildPoster({ui::MediaKind::movie, details.id, details.title, details.releaseDate, details.posterPath,
                        details.backdropPath, genreNames(details.genres)},
                       now);
}

ui::PosterItem posterItemForSeriesDetails(const core::SeriesDetails& details, base::Date now) {
    return buildPoster({ui::MediaKind::series, details.id, details.name, details.firstAirDate, details.posterPath,
                        details.backdropPath, genreNames(details.genres)},
                       now);
}

ui::PosterItem posterItemForCredit(const core::PersonCredit& credit, base::Date now) {
    // Any credit that is not a movie is treated as a series.
    const auto kind = credit.media == core::PersonCredit::Media::movie ? ui::MediaKind::movie : ui::MediaKind::series;
    return buildPoster({kind, credit.titleID, credit.title, credit.date, credit.posterPath, credit.backdropPath, {}},
                       now);
}

// Builds each id with the same function buildPoster uses, so a library movie with number 603 and
// its catalogue poster both give "movie:603". A change to one form without the other would stop
// posters from matching.
QSet<QString> libraryCatalogueIDs(const std::vector<core::Title>& titles) {
    QSet<QString> ids;
    for (const core::Title& title : titles) {
        // A title without a catalogue number cannot match a poster, and a deleted one must no
        // longer count as being in the library.
        if (!title.tmdbId || title.deletedAt) continue;
        ids.insert(ui::qtext(catalogueIDText(title.kind, *title.tmdbId)));
    }
    return ids;
}

std::vector<ui::PosterItem> markLibraryPosters(const std::vector<ui::PosterItem>& items, const QSet<QString>& ids) {
    // Items are compared by id text, so a movie and a series with the same number stay separate
    // entries.
    std::vector<ui::PosterItem> kept =
        core::BrowseDataShaping::unique(items, 200, [](const ui::PosterItem& item) { return item.id; });
    // The flag is assigned, not merged: an item that came in marked loses the mark when its id is
    // not in the set.
    for (ui::PosterItem& item : kept) item.isInLibrary = ids.contains(item.id);
    return kept;
}

// --- Search ---------------------------------------------------------------------------------------

QString BrowseHit::id() const {
    // A payload that is not a poster must be a person, otherwise std::get throws. The "person:"
    // prefix keeps a person and a title with the same number apart in one list.
    if (const auto* poster = title()) return poster->id;
    return ui::qtext(personCatalogueIDText(std::get<core::PersonSummary>(payload).id));
}

// This hyphenated form, such as "series-1399", is separate from the catalogue id "tv:1399".
// parseCatalogueID rejects it, so the two must not be interchanged.
std::string CatalogueResult::id() const {
    return (kind == core::TitleKind::movie ? "movie-" : "series-") + std::to_string(tmdbID);
}

BrowseHit browseHitForResult(const core::SearchResult& result, base::Date now) {
    if (const auto* movie = result.asMovie()) return BrowseHit{posterItemForSummary(*movie, now)};
    if (const auto* series = result.asSeries()) return BrowseHit{posterItemForSummary(*series, now)};
    // Dereferenced without a test because a result is taken to be a movie, a series or a person. A
    // further kind would need its own branch above.
    return BrowseHit{*result.asPerson()};
}

// Kind and number must both agree, since movies and series are numbered separately and the same
// number can name one of each. The first match in list order wins; titles without a number are
// passed over.
std::optional<base::Uuid> existingTitleID(core::TitleKind kind, std::int64_t tmdbID,
                                          const std::vector<core::Title>& titles) {
    for (const core::Title& title : titles) {
        if (title.kind == kind && title.tmdbId && *title.tmdbId == tmdbID) return title.id;
    }
    return std::nullopt;
}

std::optional<CatalogueResult> catalogueResult(const core::SearchResult& result,
                                               const std::vector<core::Title>& libraryTitles) {
    CatalogueResult hit;
    // These two point at the optionals inside the matched record, so the shared steps below need
    // no second branch. They are null only until a branch sets them, and a person returns before
    // they are read.
    const std::optional<std::string>* overview = nullptr;
    const std::optional<core::ImagePath>* poster = nullptr;
    if (const auto* movie = result.asMovie()) {
        hit.kind = core::TitleKind::movie;
        hit.tmdbID = movie->id;
        hit.title = movie->title;
        hit.year = catalogueYear(movie->releaseDate);
        overview = &movie->overview;
        poster = &movie->posterPath;
    } else if (const auto* series = result.asSeries()) {
        hit.kind = core::TitleKind::series;
        hit.tmdbID = series->id;
        hit.title = series->name;
        hit.year = catalogueYear(series->firstAirDate);
        overview = &series->overview;
        poster = &series->posterPath;
    } else {
        return std::nullopt;
    }
    hit.overview = overview->value_or(std::string());
    // The outer dereference reaches the optional and the inner one the path, so a record without a
    // poster leaves the URL at its default.
    if (*poster) hit.posterURL = (*poster)->url(core::ImageSize::w185, core::ImageConfiguration::current());
    hit.existing = existingTitleID(hit.kind, hit.tmdbID, libraryTitles);
    return hit;
}

// Works backwards from a poster when no search result is at hand. A library poster whose id is
// UUID text has no colon and so gives none. Overview, poster URL and existing title keep their
// defaults, so a caller needing them must fill them in.
std::optional<CatalogueResult> catalogueResultForPoster(const ui::PosterItem& item) {
    const auto id = parseCatalogueID(ui::utf8(item.id));
    if (!id) return std::nullopt;
    CatalogueResult result;
    result.kind = id->kind;
    result.tmdbID = id->tmdbID;
    result.title = ui::utf8(item.title);
    // Undoes buildPoster's use of 0 for an unknown year.
    if (item.year != 0) result.year = item.year;
    return result;
}

// --- Discover and details -------------------------------------------------------------------------

std::vector<core::Genre> mergedGenres(const std::vector<core::Genre>& movie, const std::vector<core::Genre>& series) {
    std::vector<core::Genre> genres;
    std::unordered_set<std::int64_t> seen;
    // Movie genres go first, so when both lists hold the same id, the movie list's name is the one
    // kept. With 16 in both lists, the result has a single entry for 16.
    for (const auto* list : {&movie, &series}) {
        for (const core::Genre& genre : *list) {
            if (seen.insert(genre.id).second) genres.push_back(genre);
        }
    }
    // UTF-8 byte order is code-point order.
    std::stable_sort(genres.begin(), genres.end(),
                     [](const core::Genre& a, const core::Genre& b) { return a.name < b.name; });
    return genres;
}

std::vector<core::WatchProvider> flattenRegionProviders(const core::RegionProviders& region) {
    std::vector<core::WatchProvider> all;
    // The order of the lists sets precedence, with subscription offers ahead of free,
    // ad-supported, rental and purchase ones. A provider that both rents and sells appears twice
    // here; uniqueWatchProviders then keeps the earlier entry.
    for (const auto* list : {&region.flatrate, &region.free, &region.ads, &region.rent, &region.buy}) {
        all.insert(all.end(), list->begin(), list->end());
    }
    return all;
}

std::vector<core::WatchProvider> uniqueWatchProviders(const std::vector<core::WatchProvider>& providers) {
    std::vector<core::WatchProvider> kept;
    std::unordered_set<std::int64_t> seen;
    for (const core::WatchProvider& provider : providers) {
        // The insert reports whether the id is new, so the first entry for each provider stays and
        // the input order is preserved.
        if (seen.insert(provider.id).second) kept.push_back(provider);
    }
    return kept;
}

// --- Adding ---------------------------------------------------------------------------------------

namespace {

// Keeps the path itself, with no image size or configuration applied, unlike imageURL.
std::optional<std::string> pathText(const std::optional<core::ImagePath>& path) {
    if (!path) return std::nullopt;
    return path->path();
}

// A title the user adds from the catalogue: a new identity, monitored, on the chosen preset, every
// date now.
core::Title addedTitle(core::Title::Fields fields, const core::QualityProfileConfig& preset, base::Date now) {
    // These assignments replace whatever the caller put in the same fields, so the builders below
    // leave them out. One value of now fills all three dates, which makes them exactly equal on a
    // new title.
    fields.id = base::Uuid::random();
    fields.monitored = true;
    fields.qualityProfileId = preset.id;
    fields.addedAt = now;
    fields.createdAt = now;
    fields.updatedAt = now;
    return core::Title::make(std::move(fields));
}

}  // namespace

// Two calls for one movie give titles with different ids, because addedTitle draws a random one
// each time. Use existingTitleID to find a title that is already held.
core::Title titleForMovie(const core::MovieDetails& details, const core::QualityProfileConfig& preset, base::Date now) {
    return addedTitle({.kind = core::TitleKind::movie,
                       .tmdbId = details.id,
                       .tvdbId = std::nullopt,
                       .imdbId = details.externalIDs.imdbID,
                       .title = details.title,
                       .year = catalogueYear(details.releaseDate),
                       .overview = details.overview,
                       .status = details.status,
                       .posterPath = pathText(details.posterPath),
                       .backdropPath = pathText(details.backdropPath)},
                      preset, now);
}

core::Title titleForSeries(const core::SeriesDetails& details, const core::QualityProfileConfig& preset,
                           base::Date now) {
    // Unlike a movie, a series carries over its TVDB id as well.
    return addedTitle({.kind = core::TitleKind::series,
                       .tmdbId = details.id,
                       .tvdbId = details.externalIDs.tvdbID,
                       .imdbId = details.externalIDs.imdbID,
                       .title = details.name,
                       .year = catalogueYear(details.firstAirDate),
                       .overview = details.overview,
                       .status = details.status,
                       .posterPath = pathText(details.posterPath),
                       .backdropPath = pathText(details.backdropPath)},
                      preset, now);
}

core::HistoryEvent titleAddedEvent(const core::Title& title, const core::QualityProfileConfig& preset, base::Date now) {
    // The title's id is passed twice because the entity the event concerns is the title itself.
    // The preset is recorded by name, so the entry stays readable without looking up the profile.
    return core::HistoryEvent::about(core::HistoryEventType::titleAdded, core::HistoryEntityType::title, title.id,
                                     title.id, base::JSONValue::object({{"preset", base::JSONValue(preset.name)}}),
                                     now);
}

// The monitored argument applies to the season alone. The flag on each episode comes from the
// season number, so episodes of season 0, which holds specials, get false even when the argument
// is true.
core::SeasonDraft seasonDraftFromDetails(const core::SeasonDetails& details, bool monitored) {
    core::SeasonDraft draft{details.seasonNumber, monitored, {}};
    draft.episodes.reserve(details.episodes.size());
    for (const core::EpisodeInfo& info : details.episodes) {
        draft.episodes.push_back(core::EpisodeDraft{info.episodeNumber, std::nullopt, info.airDate, info.name,
                                                    info.runtime, std::nullopt, details.seasonNumber > 0});
    }
    return draft;
}

// Specials in season 0 start unmonitored and numbered seasons monitored, with or without details.
// When there are no details, the draft has the right number but an empty episode list.
core::SeasonDraft seasonDraft(const core::SeasonSummary& summary, const std::optional<core::SeasonDetails>& details) {
    const bool monitored = summary.seasonNumber > 0;
    if (details) return seasonDraftFromDetails(*details, monitored);
    return core::SeasonDraft{summary.seasonNumber, monitored, {}};
}

// --- Quality presets ------------------------------------------------------------------------------

core::QualityProfileConfig presetNamed(const std::optional<std::string>& name) {
    // Names are compared exactly, including case. A missing name and an unknown one both end at
    // the balanced preset, so the caller always gets a usable profile.
    if (name) {
        for (const core::QualityProfileConfig& preset : core::QualityProfilePresets::all()) {
            if (preset.name == *name) return preset;
        }
    }
    return core::QualityProfilePresets::balanced();
}

// The texts are keyed by preset name, so renaming a preset without changing it here leaves its
// description empty.
std::string presetDescription(const core::QualityProfileConfig& preset) {
    if (preset.name == "Efficient") return "720p to 1080p, small files. Best for slower connections.";
    if (preset.name == "Balanced") return "720p to 1080p from web and disc sources. The sensible default.";
    if (preset.name == "Best") return "2160p HDR with lossless audio when it exists, 1080p otherwise.";
    if (preset.name == "Anime") return "Fansub and BD releases, dual audio preferred.";
    if (preset.name == "Remux") return "Untouched disc remuxes only. Very large files.";
    return {};
}

// --- Calendar -------------------------------------------------------------------------------------

std::string episodeSubtitle(std::int64_t season, std::int64_t episode, const std::optional<std::string>& title) {
    // Numbers are not padded: season 2, episode 5 without a title gives "S2 · E5 · New episode".
    // The fallback covers an absent title only; an empty one is kept as it is.
    return "S" + std::to_string(season) + " \u00B7 E" + std::to_string(episode) + " \u00B7 " +
           title.value_or("New episode");
}

// Adds calendar days, not blocks of 24 hours, so the end stays on a day boundary across a clock
// change. Starting at 15:00 on 1 March with 7 days gives midnight on 1 March to midnight on 8
// March. If the end cannot be computed, the window shrinks to its first day.
CalendarWindow calendarWindow(base::Date start, std::int64_t days, const base::Calendar& calendar) {
    const base::Date first = calendar.startOfDay(start);
    const auto end = calendar.adding(base::Calendar::Unit::day, days, first);
    return {first, end.value_or(first)};
}

std::vector<CalendarEvent> calendarEvents(const std::vector<core::Title>& monitoredTitles,
                                          const std::vector<core::Episode>& episodes,
                                          const std::map<base::Uuid, base::Date>& releaseDates,
                                          const CalendarWindow& window, const base::Calendar& calendar) {
    std::unordered_map<base::Uuid, const core::Title*> byID;
    // The map points into monitoredTitles and is used only during this call, while that vector
    // stays unchanged.
    for (const core::Title& title : monitoredTitles) byID.emplace(title.id, &title);
    // Both ends count, so an event on the day that begins at window.end is included. Events are
    // moved to local midnight first, hence the window should be built with the same calendar.
    const auto inside = [&](base::Date day) { return window.start <= day && day <= window.end; };

    std::vector<CalendarEvent> events;
    for (const core::Episode& episode : episodes) {
        // Episodes without an air date, or whose title is not among the monitored ones, have no
        // place on the calendar and are skipped.
        if (!episode.airDate) continue;
        const auto title = byID.find(episode.titleId);
        if (title == byID.end()) continue;
        const base::Date day = localDayOfMetadataDate(*episode.airDate, calendar);
        if (!inside(day)) continue;
        events.push_back({episode.id.upperText(), title->second->id.upperText(), title->second->title,
                          episodeSubtitle(episode.seasonNumber, episode.episodeNumber, episode.title), day,
                          CalendarEvent::Kind::episode});
    }
    for (const core::Title& title : monitoredTitles) {
        // Series are left out here because their episodes were handled above.
        if (title.kind != core::TitleKind::movie) continue;
        const auto release = releaseDates.find(title.id);
        if (release == releaseDates.end()) continue;
        const base::Date day = localDayOfMetadataDate(release->second, calendar);
        if (!inside(day)) continue;
        // A movie has no episode to name, so its title id serves as the event id too.
        events.push_back({title.id.upperText(), title.id.upperText(), title.title, "Movie release", day,
                          CalendarEvent::Kind::movie});
    }
    // Stability matters for events on the same day: episodes stay ahead of movies, and each group
    // keeps its input order.
    std::stable_sort(events.begin(), events.end(),
                     [](const CalendarEvent& a, const CalendarEvent& b) { return a.date < b.date; });
    return events;
}

std::vector<CalendarEvent> fixtureCalendarEvents(base::Date start, const base::Calendar& calendar) {
    std::vector<CalendarEvent> events;
    const base::Date first = calendar.startOfDay(start);
    // Each offset is used as day, episode number and id suffix. A start on 1 March gives events on
    // 2, 5 and 10 March, already in date order, so no sort is needed.
    for (const int offset : {1, 4, 9}) {
        const auto date = calendar.adding(base::Calendar::Unit::day, offset, first);
        if (!date) continue;
        events.push_back({"fixture-" + std::to_string(offset), "tv:1396", "Fixture Series",
                          "S2 \u00B7 E" + std::to_string(offset) + " \u00B7 A new chapter", *date,
                          CalendarEvent::Kind::episode});
    }
    return events;
}

std::filesystem::path chosenDownloadFolder(const base::Preferences& preferences) {
    // An empty setting counts as unset, otherwise it would become an empty path. The folder is
    // returned as written, without checking that it exists.
    if (auto folder = preferences.value(base::SettingKeys::downloadFolder); folder && !folder->empty()) {
        return std::filesystem::path(*folder);
    }
    return base::currentXdgFolders().defaultDownloadFolder();
}

// Must apply the same test as chosenDownloadFolder, or the answer would disagree with the folder
// actually used. A setting that spells out the default path still counts as chosen.
bool usesDefaultDownloadFolder(const base::Preferences& preferences) {
    const auto folder = preferences.value(base::SettingKeys::downloadFolder);
    return !folder || folder->empty();
}

}  // namespace pellora::app
