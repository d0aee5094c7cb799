// The catalogue operations: library catalogue ids, catalogue search, adding a catalogue title, the
// discover snapshot and filtered picks, the calendar's events and a catalogue title's details.
// They run on the main thread; the requests of one operation that may overlap run as child tasks on
// the service pool, awaited together, and a cancelled caller cancels them.
#include <algorithm>
#include <exception>
#include <map>
#include <utility>

#include <QLocale>

#include "app/catalogue/CatalogueIDs.hpp"
#include "app/catalogue/CatalogueRules.hpp"
#include "app/services/AppServices.hpp"
#include "base/Error.hpp"
#include "base/Preferences.hpp"
#include "base/async/Cancellation.hpp"
#include "base/async/TaskGroup.hpp"
#include "core/browse/BrowseDataShaping.hpp"
#include "core/decisions/PresetProfileSeeding.hpp"
#include "core/library/LibraryFilter.hpp"
#include "core/library/SqlLibraryRepository.hpp"
#include "core/library/SqlWatchStateRepository.hpp"
#include "core/metadata/MetadataError.hpp"
#include "core/records/SqlGrabRepository.hpp"
#include "core/records/SqlHistoryRepository.hpp"
#include "core/tmdb/TMDBClient.hpp"
#include "ui/Localized.hpp"
#include "ui/TextConversion.hpp"
#include "ui/diagnostics/PerfLog.hpp"

namespace pellora::app {

namespace {

// The common starting point for library reads here: deleted titles are left out and the order is
// by sort title. buildCalendarEvents narrows it further to monitored titles.
core::LibraryFilter liveTitlesFilter() {
    core::LibraryFilter filter;
    filter.deleted = core::LibraryFilter::Deleted::exclude;
    filter.sort = core::LibrarySort::sortTitle;
    return filter;
}

// --- Children awaited together --------------------------------------------------------------------

struct Ended {
    // The child's position in the list given to runTogether. The group reports children as they
    // finish, so this is what ties a result back to its required flag.
    std::size_t index = 0;
    // Null when the child succeeded.
    std::exception_ptr error;
};

// Turns a child's exception, cancellation included, into an ordinary value. One failing child
// therefore doesn't throw out of group.next() in runTogether, which can go on collecting the
// others and weigh the failures by position.
asio::awaitable<Ended> guarded(std::size_t index, asio::awaitable<void> child) {
    try {
        co_await std::move(child);
    } catch (...) {
        co_return Ended{index, std::current_exception()};
    }
    co_return Ended{index, nullptr};
}

// Runs the children together on `executor` until every one has ended. The required ones decide the
// outcome in their order, as if awaited one after another: the failure of the first required child
// that failed while every earlier required child succeeded; once that is known the children still
// running are cancelled. Other children's failures stay theirs.
asio::awaitable<std::exception_ptr> runTogether(asio::any_io_executor executor,
                                                std::vector<asio::awaitable<void>> children,
                                                std::vector<bool> required) {
    // The two lists must have the same length, since required is indexed by the child's position.
    base::TaskGroup<Ended> group(std::move(executor));
    const std::size_t count = children.size();
    for (std::size_t index = 0; index < count; ++index) group.spawn(guarded(index, std::move(children[index])));
    // Three states per child: an empty optional means still running, a held null pointer means
    // succeeded, and a held exception means failed.
    std::vector<std::optional<std::exception_ptr>> ended(count);
    std::exception_ptr decided;
    bool done = false;
    // The loop drains the group even after the outcome is known, so no child is still writing to
    // its slot when the caller goes on.
    while (const auto next = co_await group.next()) {
        ended[next->index] = next->error;
        // Once decided, later endings are recorded but can't change the outcome; otherwise the
        // cancellations caused by cancelAll could replace the real failure.
        if (done) continue;
        // Rescans from the first child after each ending. Say children 0 and 1 are required and 1
        // fails first: child 0 is still running, so the scan stops there undecided. If 0 then
        // succeeds, the scan passes it, finds the failure of 1 and cancels the rest. If 0 fails
        // instead, its error is the one returned.
        for (std::size_t index = 0; index < count; ++index) {
            // An optional child neither holds up the decision nor supplies the error; its caller
            // sees the failure as an empty slot.
            if (!required[index]) continue;
            if (!ended[index]) break;
            if (*ended[index]) {
                decided = *ended[index];
                done = true;
                group.cancelAll();
                break;
            }
        }
    }
    // Null when every required child succeeded, which is what allows callers to dereference the
    // required slots without a check.
    co_return decided;
}

// Adapts a request of any result type to awaitable<void>, so that different requests fit in one
// list for runTogether. The slot is shared between this coroutine and the caller, and it is filled
// on success alone: a request that throws leaves it empty.
template <class T>
asio::awaitable<void> storeInto(std::shared_ptr<std::optional<T>> slot, asio::awaitable<T> request) {
    *slot = co_await std::move(request);
}

template <class T>
std::shared_ptr<std::optional<T>> makeSlot() {
    return std::make_shared<std::optional<T>>();
}

// One season's record, or none when its request fails.
asio::awaitable<std::optional<core::SeasonDetails>> seasonOrNone(std::shared_ptr<core::TMDBClient> client,
                                                                 std::int64_t series, std::int64_t season) {
    try {
        co_return co_await client->seasonDetails(series, season);
    } catch (...) {
        // A cancellation must go on upwards. Turned into "none", it would look like a season
        // without a record, and the cancelled caller would carry on working.
        if (base::isCancellation(std::current_exception())) throw;
        co_return std::nullopt;
    }
}

// Every listed season's record (none for a failed one), a few requests at a time, in finishing order.
asio::awaitable<std::vector<std::pair<core::SeasonSummary, std::optional<core::SeasonDetails>>>> fetchSeasons(
    asio::any_io_executor executor, std::shared_ptr<core::TMDBClient> client, std::int64_t series,
    std::vector<core::SeasonSummary> seasons) {
    using Fetched = std::pair<core::SeasonSummary, std::optional<core::SeasonDetails>>;
    // The second argument limits how many requests run at once, so a series with many seasons
    // doesn't send them all together.
    base::TaskGroup<Fetched> group(std::move(executor), AppServices::kCatalogueConcurrency);
    for (core::SeasonSummary& summary : seasons) {
        // The lambda captures nothing and takes all it needs as parameters. The lambda object is a
        // temporary that ends with this statement, while the coroutine's parameters live in its
        // own frame.
        group.spawn([](std::shared_ptr<core::TMDBClient> c, std::int64_t id,
                       core::SeasonSummary s) -> asio::awaitable<Fetched> {
            // The season number is read from the summary here, before the summary is moved into
            // the result on the next line.
            auto details = co_await seasonOrNone(std::move(c), id, s.seasonNumber);
            co_return Fetched{std::move(s), std::move(details)};
        }(client, series, std::move(summary)));
    }
    std::vector<Fetched> fetched;
    while (auto next = co_await group.next()) fetched.push_back(std::move(*next));
    // Callers that need season order must sort: fetchSeasonDrafts and browseDetails both do.
    co_return fetched;
}

// A film's release date, or none when its request fails.
asio::awaitable<std::pair<base::Uuid, std::optional<base::Date>>> releaseDateOf(
    std::shared_ptr<core::TMDBClient> client, base::Uuid title, std::int64_t tmdbID) {
    try {
        const core::MovieDetails details = co_await client->movieDetails(tmdbID);
        // The title's id travels with the date because results arrive in finishing order. The date
        // itself may be absent even when the request succeeds.
        co_return std::pair{title, details.releaseDate};
    } catch (...) {
        if (base::isCancellation(std::current_exception())) throw;
        co_return std::pair{title, std::optional<base::Date>()};
    }
}

// Operations that can't go on without a client throw this, so a missing credential is reported in
// the same way as an invalid one.
core::MetadataError noClient() { return core::MetadataError::invalidAPIKey(); }

// The whole-day bound `days` from `now`, sent as the local calendar day it falls on.
base::Date dayBound(const base::Calendar& calendar, base::Date now, std::int64_t days) {
    // If the calendar can't do the addition, the bound falls back to now instead of failing the
    // whole request.
    const base::Date moved = calendar.adding(base::Calendar::Unit::day, days, now).value_or(now);
    return base::startOfDay(calendar.localDay(moved));
}

std::vector<ui::PosterItem> movies(const std::vector<core::MovieSummary>& results, base::Date now) {
    std::vector<ui::PosterItem> items;
    items.reserve(results.size());
    for (const auto& summary : results) items.push_back(posterItemForSummary(summary, now));
    return items;
}

std::vector<ui::PosterItem> series(const std::vector<core::SeriesSummary>& results, base::Date now) {
    std::vector<ui::PosterItem> items;
    items.reserve(results.size());
    for (const auto& summary : results) items.push_back(posterItemForSummary(summary, now));
    return items;
}

}  // namespace

base::Calendar AppServices::calendar() const {
    // The seam takes precedence. Without it the calendar is built on each call from Qt's default
    // locale, so it isn't tied to the locale of an earlier call.
    if (m_seams.calendar) return m_seams.calendar();
    return base::Calendar::current(ui::utf8(QLocale().bcp47Name()));
}

asio::awaitable<std::vector<core::Title>> AppServices::liveTitles() {
    co_return co_await m_library->titles(liveTitlesFilter());
}

// --- Identifiers and search -----------------------------------------------------------------------

asio::awaitable<QSet<QString>> AppServices::libraryCatalogueIDs() {
    const auto self = shared_from_this();
    try {
        // The app:: qualifier picks the free function that turns titles into ids; unqualified, the
        // name would find this member.
        co_return app::libraryCatalogueIDs(co_await liveTitles());
    } catch (...) {
        if (base::isCancellation(std::current_exception())) throw;
        // A library that can't be read gives an empty set. Posters then appear without their
        // library mark, and the search or shelf that asked still succeeds.
        co_return QSet<QString>{};
    }
}

asio::awaitable<std::vector<BrowseHit>> AppServices::browseSearch(std::string query) {
    const auto self = shared_from_this();
    const std::shared_ptr<core::TMDBClient> client = tmdbClient();
    if (!client) throw noClient();
    const core::Page<core::SearchResult> page = co_await client->search(std::move(query), 1, false);
    // One instant is used for all hits, so two results of the same search aren't judged against
    // different times.
    const base::Date moment = now();
    std::vector<BrowseHit> hits;
    hits.reserve(page.results.size());
    for (const core::SearchResult& result : page.results) hits.push_back(browseHitForResult(result, moment));
    const QSet<QString> ids = co_await libraryCatalogueIDs();
    for (BrowseHit& hit : hits) {
        // Hits with another kind of payload have no library mark and pass through unchanged.
        if (auto* poster = std::get_if<ui::PosterItem>(&hit.payload)) poster->isInLibrary = ids.contains(poster->id);
    }
    co_return hits;
}

asio::awaitable<std::vector<CatalogueResult>> AppServices::catalogueSearch(std::string query) {
    const auto self = shared_from_this();
    const std::shared_ptr<core::TMDBClient> client = tmdbClient();
    if (!client) throw noClient();
    const core::Page<core::SearchResult> page = co_await client->search(std::move(query), 1, false);
    // A library failure ends this search, unlike browseSearch, where it costs just the marks: here
    // every hit is matched against the titles.
    const std::vector<core::Title> titles = co_await liveTitles();
    std::vector<CatalogueResult> results;
    for (const core::SearchResult& hit : page.results) {
        // Hits that give no catalogue result are dropped, so the list can be shorter than the
        // page.
        if (auto result = catalogueResult(hit, titles)) results.push_back(std::move(*result));
    }
    co_return results;
}

// --- Adding ---------------------------------------------------------------------------------------

asio::awaitable<std::vector<core::SeasonDraft>> AppServices::fetchSeasonDrafts(
    core::SeriesDetails details, std::shared_ptr<core::TMDBClient> client) {
    auto fetched = co_await fetchSeasons(m_pool->get_executor(), std::move(client), details.id, details.seasons);
    std::vector<core::SeasonDraft> drafts;
    drafts.reserve(fetched.size());
    // A season whose request failed still gets a draft, made from its summary with no details, so
    // it isn't lost from the added series.
    for (const auto& [summary, season] : fetched) drafts.push_back(seasonDraft(summary, season));
    // The fetch returns seasons in finishing order; this restores season order. For example, 2, 0,
    // 1 becomes 0, 1, 2.
    std::stable_sort(drafts.begin(), drafts.end(), [](const core::SeasonDraft& a, const core::SeasonDraft& b) {
        return a.seasonNumber < b.seasonNumber;
    });
    co_return drafts;
}

// Fetches the title's details, and for a series its seasons, before storing anything. A missing
// client or a failed details request therefore leaves no partly added title. The history row comes
// after the title and isn't required for success.
asio::awaitable<core::Title> AppServices::addToLibrary(CatalogueResult result, core::QualityProfileConfig preset) {
    const auto self = shared_from_this();
    const std::shared_ptr<core::TMDBClient> client = tmdbClient();
    if (!client) throw noClient();
    // A failure here ends the operation before any catalogue request is sent.
    co_await core::ensurePresetProfiles(*m_database);

    core::Title title;
    std::vector<core::SeasonDraft> drafts;
    if (result.kind == core::TitleKind::movie) {
        const core::MovieDetails details = co_await client->movieDetails(result.tmdbID);
        title = titleForMovie(details, preset, now());
    } else {
        core::SeriesDetails details = co_await client->seriesDetails(result.tmdbID);
        title = titleForSeries(details, preset, now());
        // The details are moved away here, so the title has to be built from them first.
        drafts = co_await fetchSeasonDrafts(std::move(details), client);
    }
    // For a film the drafts are empty.
    const core::Title stored = co_await m_library->add(std::move(title), std::move(drafts));
    try {
        co_await m_history->append(titleAddedEvent(stored, preset, now()));
    } catch (...) {
        if (base::isCancellation(std::current_exception())) throw;
        // The title is stored; a missing history row costs nothing else.
    }
    // Reached only after the title has been stored, so whoever reacts to the change can find it in
    // the library.
    noteLibraryChanged();
    co_return stored;
}

asio::awaitable<core::Title> AppServices::addPosterItemToLibrary(ui::PosterItem item) {
    const auto self = shared_from_this();
    std::optional<CatalogueResult> result = catalogueResultForPoster(item);
    if (!result) {
        throw base::Error(ui::utf8(ui::localized("This title isn't from the catalogue, so it can't be added.")));
    }
    // Errors from adding itself reach the caller; the try block below covers the automation and
    // nothing before it.
    const core::Title stored = co_await addToLibrary(std::move(*result), defaultQualityPreset());
    try {
        TargetsProvider targets = automationTargetsProvider();
        // Adding a title may be what first gives the automation something to do, so it is started
        // here if it isn't running. A failure to start is swallowed because the title is already
        // stored and the caller still gets it.
        co_await startAutomationIfNeeded(std::move(targets));
    } catch (...) {
        if (base::isCancellation(std::current_exception())) throw;
    }
    co_return stored;
}

asio::awaitable<std::optional<core::Title>> AppServices::libraryTitleForCatalogueID(std::string id) {
    const auto self = shared_from_this();
    const auto parsed = parseCatalogueID(id);
    if (!parsed) co_return std::nullopt;
    std::vector<core::Title> titles;
    try {
        titles = co_await liveTitles();
    } catch (...) {
        if (base::isCancellation(std::current_exception())) throw;
        co_return std::nullopt;
    }
    for (core::Title& title : titles) {
        // Kind and number are compared together because TMDB numbers films and series separately,
        // so film 100 and series 100 are different titles. A title without a TMDB id matches
        // nothing, since an empty optional doesn't equal a number.
        if (title.kind == parsed->kind && title.tmdbId == parsed->tmdbID) co_return std::move(title);
    }
    co_return std::nullopt;
}

// --- Discover -------------------------------------------------------------------------------------

asio::awaitable<DiscoverSnapshot> AppServices::discoverSnapshot() {
    const auto self = shared_from_this();
    if (catalogueCache && isCacheFresh(catalogueCache->at, now(), kCatalogueCacheSeconds)) {
        ui::PerfLog::mark("discoverSnapshot cached");
        co_return catalogueCache->value;
    }
    DiscoverSnapshot snapshot = co_await ui::PerfLog::measure("discoverSnapshot", buildDiscoverSnapshot());
    // The time is taken after the build, so the entry's age counts from when the data was
    // complete. A build that throws doesn't get this far, and the earlier entry is left as it was.
    catalogueCache = Cached<DiscoverSnapshot>{snapshot, now()};
    co_return snapshot;
}

asio::awaitable<DiscoverSnapshot> AppServices::buildDiscoverSnapshot() {
    const auto self = shared_from_this();
    const std::shared_ptr<core::TMDBClient> client = tmdbClient();
    if (!client) throw noClient();

    const base::Calendar days = calendar();
    // Both windows are measured from this one instant, so they can't disagree about which day is
    // today.
    const base::Date start = now();
    core::DiscoverFilter recent;
    // The two windows meet without overlapping: recent ends today and coming starts tomorrow. On 1
    // July 2024, recent runs from 2 April to 1 July and coming from 2 July to 28 December.
    recent.releasedAfter = dayBound(days, start, -90);
    recent.releasedBefore = dayBound(days, start, 0);
    recent.sortBy = core::DiscoverSort::releaseDateDesc;
    core::DiscoverFilter coming;
    coming.releasedAfter = dayBound(days, start, 1);
    coming.releasedBefore = dayBound(days, start, 180);
    coming.sortBy = core::DiscoverSort::releaseDateAsc;

    // The slots, the children pushed below and the required flags share one order; a new request
    // has to be added at the same position in the children and the flags.
    auto trending = makeSlot<core::Page<core::SearchResult>>();
    auto popularMovies = makeSlot<core::Page<core::MovieSummary>>();
    auto popularSeries = makeSlot<core::Page<core::SeriesSummary>>();
    auto movieGenres = makeSlot<std::vector<core::Genre>>();
    auto seriesGenres = makeSlot<std::vector<core::Genre>>();
    auto providers = makeSlot<std::vector<core::WatchProvider>>();
    auto newReleases = makeSlot<core::Page<core::MovieSummary>>();
    auto upcoming = makeSlot<core::Page<core::MovieSummary>>();

    // A storeInto coroutine starts suspended, so filling this list runs none of them; they begin
    // when runTogether spawns them.
    std::vector<asio::awaitable<void>> children;
    children.push_back(storeInto(trending, client->trending(core::TrendingMedia::all, core::TrendingWindow::week, 1)));
    children.push_back(storeInto(popularMovies, client->popularMovies(1)));
    children.push_back(storeInto(popularSeries, client->popularSeries(1)));
    children.push_back(storeInto(movieGenres, client->movieGenres()));
    children.push_back(storeInto(seriesGenres, client->seriesGenres()));
    children.push_back(storeInto(providers, client->watchProviders(currentRegion(), core::TrendingMedia::movie)));
    children.push_back(storeInto(newReleases, client->discoverMovies(recent)));
    children.push_back(storeInto(upcoming, client->discoverMovies(coming)));
    // The three false entries are the film genres, the series genres and the watch providers:
    // without them the page merely offers fewer filters. The variable shares its name with the
    // namespace, but a name before :: is looked up among namespaces and types, so
    // core::SearchResult below still resolves.
    const std::vector<bool> core{true, true, true, false, false, false, true, true};
    if (const std::exception_ptr failure = co_await runTogether(m_pool->get_executor(), std::move(children), core)) {
        std::rethrow_exception(failure);
    }

    const base::Date moment = now();
    DiscoverSnapshot snapshot;
    // Reached only when every required child succeeded, so the trending, popular, new and upcoming
    // slots are all filled.
    for (const core::SearchResult& result : (*trending)->results) {
        std::optional<ui::PosterItem> item;
        if (const auto* movie = result.asMovie()) item = posterItemForSummary(*movie, moment);
        if (const auto* show = result.asSeries()) item = posterItemForSummary(*show, moment);
        // The featured item comes from the first result alone; if that one is neither a film nor a
        // series, nothing is featured. The item is copied here because the next line moves it into
        // the shelf. An empty page never enters the loop, so front() isn't called on it.
        if (&result == &(*trending)->results.front() && item) snapshot.featured = item;
        if (item) snapshot.trending.push_back(std::move(*item));
    }
    snapshot.popularMovies = movies((*popularMovies)->results, moment);
    snapshot.popularSeries = series((*popularSeries)->results, moment);
    snapshot.newReleases = movies((*newReleases)->results, moment);
    snapshot.upcoming = movies((*upcoming)->results, moment);
    // An optional request that failed left its slot empty, and it counts as an empty list here.
    snapshot.genres = mergedGenres(movieGenres->value_or(std::vector<core::Genre>{}),
                                   seriesGenres->value_or(std::vector<core::Genre>{}));
    snapshot.providers = providers->value_or(std::vector<core::WatchProvider>{});

    try {
        // Recommendations are based on a single title, the one continueWatching returns first.
        // Nothing being watched, a title no longer found or one without a TMDB id leaves the shelf
        // empty and isn't an error.
        const std::vector<core::WatchState> watching = co_await m_watchStates->continueWatching(1);
        std::optional<core::Title> title;
        if (!watching.empty()) title = co_await m_library->title(watching.front().titleId);
        if (title && title->tmdbId) {
            if (title->kind == core::TitleKind::series) {
                const core::SeriesDetails details = co_await client->seriesDetails(*title->tmdbId);
                snapshot.recommendations = series(details.recommendations, moment);
            } else {
                const core::MovieDetails details = co_await client->movieDetails(*title->tmdbId);
                snapshot.recommendations = movies(details.recommendations, moment);
            }
        }
    } catch (...) {
        if (base::isCancellation(std::current_exception())) throw;
        // Any failure in this part, whether from the library or the catalogue, costs this one
        // shelf and keeps the rest of the snapshot.
        snapshot.recommendations.clear();
    }

    // Read after the catalogue requests, so a title added while they ran is still marked.
    const QSet<QString> ids = co_await libraryCatalogueIDs();
    // The list holds pointers, so each marked copy is written back into the snapshot and not into
    // a temporary.
    for (auto* shelf : {&snapshot.trending, &snapshot.popularMovies, &snapshot.popularSeries, &snapshot.newReleases,
                        &snapshot.upcoming, &snapshot.recommendations}) {
        *shelf = markLibraryPosters(*shelf, ids);
    }
    co_return snapshot;
}

asio::awaitable<std::vector<ui::PosterItem>> AppServices::filteredPicks(std::optional<std::int64_t> genre,
                                                                        std::optional<std::int64_t> provider) {
    const auto self = shared_from_this();
    const std::shared_ptr<core::TMDBClient> client = tmdbClient();
    if (!client) throw noClient();
    core::DiscoverFilter filter;
    // A filter that isn't chosen stays unset; with neither chosen, both requests run without
    // restriction.
    if (genre) filter.genres = {*genre};
    if (provider) {
        filter.watchProviders = {*provider};
        // TMDB applies a watch provider filter together with a region, so the two are set as a
        // pair.
        filter.watchRegion = currentRegion();
    }
    auto moviePage = makeSlot<core::Page<core::MovieSummary>>();
    auto seriesPage = makeSlot<core::Page<core::SeriesSummary>>();
    std::vector<asio::awaitable<void>> children;
    children.push_back(storeInto(moviePage, client->discoverMovies(filter)));
    children.push_back(storeInto(seriesPage, client->discoverSeries(filter)));
    // Named: GCC 12 cannot keep a braced list alive across the co_await.
    std::vector<bool> required{true, true};
    if (const std::exception_ptr failure =
            co_await runTogether(m_pool->get_executor(), std::move(children), std::move(required))) {
        std::rethrow_exception(failure);
    }
    const QSet<QString> ids = co_await libraryCatalogueIDs();
    const base::Date moment = now();
    // Films come first and series follow, each in the order of its own page; the two lists aren't
    // interleaved.
    std::vector<ui::PosterItem> picks = movies((*moviePage)->results, moment);
    std::vector<ui::PosterItem> shows = series((*seriesPage)->results, moment);
    picks.insert(picks.end(), std::make_move_iterator(shows.begin()), std::make_move_iterator(shows.end()));
    co_return markLibraryPosters(picks, ids);
}

// --- Calendar -------------------------------------------------------------------------------------

asio::awaitable<std::vector<CalendarEvent>> AppServices::calendarEvents(base::Date start, std::int64_t days) {
    const auto self = shared_from_this();
    if (calendarCache && isCacheFresh(calendarCache->at, now(), kCalendarCacheSeconds)) {
        ui::PerfLog::mark("calendarEvents cached");
        co_return calendarCache->value;
    }
    std::vector<CalendarEvent> events =
        co_await ui::PerfLog::measure("calendarEvents", buildCalendarEvents(start, days));
    calendarCache = Cached<std::vector<CalendarEvent>>{events, now()};
    co_return events;
}

asio::awaitable<std::vector<CalendarEvent>> AppServices::buildCalendarEvents(base::Date start, std::int64_t days) {
    const auto self = shared_from_this();
    core::LibraryFilter filter = liveTitlesFilter();
    filter.monitored = true;
    // A failed library read here ends the build, as there is nothing to show without titles; a
    // failed release date further down does not.
    const std::vector<core::Title> titles = co_await m_library->titles(filter);

    const base::Calendar userCalendar = calendar();
    const CalendarWindow window = calendarWindow(start, days, userCalendar);
    // Air dates are UTC days: a margin wider than any zone's offset, then the window on local days.
    constexpr auto margin = std::chrono::hours(48);
    // West of UTC the margin matters at the start: at UTC-8 the local 10 May begins at 08:00 UTC,
    // so an episode dated 10 May, 00:00 UTC, lies before the window and would be missed. The wider
    // read may bring in episodes outside the window, which is why the window itself is passed on
    // to app::calendarEvents.
    const std::vector<core::Episode> episodes =
        co_await m_library->monitoredEpisodes(window.start - margin, window.end + margin);

    // Holds just the films whose date is known; a failed request or a film without a date leaves
    // no entry.
    std::map<base::Uuid, base::Date> releases;
    {
        base::TaskGroup<std::pair<base::Uuid, std::optional<base::Date>>> group(m_pool->get_executor(),
                                                                                kCatalogueConcurrency);
        for (const core::Title& title : titles) {
            // Series get their dates from the episodes read above, and a film without a TMDB id
            // can't be looked up.
            if (title.kind != core::TitleKind::movie || !title.tmdbId) continue;
            std::shared_ptr<core::TMDBClient> client = tmdbClient();
            // Without a client the film is passed over and no error is thrown, so the calendar
            // still shows the episodes from the library.
            if (!client) continue;
            group.spawn(releaseDateOf(std::move(client), title.id, *title.tmdbId));
        }
        while (const auto next = co_await group.next()) {
            if (next->second) releases.emplace(next->first, *next->second);
        }
    }

    std::vector<CalendarEvent> events = app::calendarEvents(titles, episodes, releases, window, userCalendar);
    // With fixtures in use, an empty calendar is filled with sample events counted from the
    // requested start.
    if (m_usesTMDBFixtures && events.empty()) events = fixtureCalendarEvents(start, userCalendar);
    co_return events;
}

// --- Details --------------------------------------------------------------------------------------

asio::awaitable<std::optional<BrowseDetails>> AppServices::browseDetails(std::string id) {
    const auto self = shared_from_this();
    const auto parsed = parseCatalogueID(id);
    // An id that can't be parsed and a missing client both give none, while a failed details
    // request throws, so the caller can tell the two apart.
    if (!parsed) co_return std::nullopt;
    const std::shared_ptr<core::TMDBClient> client = tmdbClient();
    if (!client) co_return std::nullopt;
    const std::string region = currentRegion();

    BrowseDetails result;
    if (parsed->kind == core::TitleKind::movie) {
        const core::MovieDetails details = co_await client->movieDetails(parsed->tmdbID);
        const auto providers = details.watchProviders.providers(region);
        if (details.collection) {
            try {
                // The collection is an extra on the film's page: if its request fails, the details
                // are returned without it.
                result.collection = co_await client->collection(details.collection->id);
            } catch (...) {
                if (base::isCancellation(std::current_exception())) throw;
                result.collection.reset();
            }
        }
        const base::Date moment = now();
        result.item = posterItemForMovieDetails(details, moment);
        // The mark is looked up by the item's own id, so the item has to be filled in first.
        result.item.isInLibrary = (co_await libraryCatalogueIDs()).contains(result.item.id);
        result.tagline = details.tagline;
        result.overview = details.overview.value_or(std::string());
        result.runtime = details.runtime;
        for (const core::Genre& genre : details.genres) result.genres.push_back(genre.name);
        result.score = details.voteAverage;
        result.imdbID = details.externalIDs.imdbID;
        result.certification = details.releaseDates(region).certification;
        result.cast = details.credits.cast;
        result.crew = details.credits.crew;
        result.trailers = details.trailers();
        if (providers) result.providers = uniqueWatchProviders(flattenRegionProviders(*providers));
        result.recommendations = movies(details.recommendations, moment);
        co_return result;
    }

    const core::SeriesDetails details = co_await client->seriesDetails(parsed->tmdbID);
    std::vector<core::SeasonSummary> listed;
    for (const core::SeasonSummary& season : details.seasons) {
        // Season 0, which TMDB uses for specials, is kept; negative numbers are left out.
        if (season.seasonNumber >= 0) listed.push_back(season);
    }
    const auto fetched = co_await fetchSeasons(m_pool->get_executor(), client, details.id, std::move(listed));
    for (const auto& [summary, season] : fetched) {
        // A season whose request failed is left out of the page, in contrast to fetchSeasonDrafts,
        // which keeps it with its summary.
        if (season) result.seasons.push_back(*season);
    }
    // Needed because the seasons were collected as their requests finished.
    std::stable_sort(
        result.seasons.begin(), result.seasons.end(),
        [](const core::SeasonDetails& a, const core::SeasonDetails& b) { return a.seasonNumber < b.seasonNumber; });
    const auto providers = details.watchProviders.providers(region);
    const base::Date moment = now();
    result.item = posterItemForSeriesDetails(details, moment);
    result.item.isInLibrary = (co_await libraryCatalogueIDs()).contains(result.item.id);
    result.tagline = details.tagline;
    result.overview = details.overview.value_or(std::string());
    // A series can list several episode lengths; the first is shown, and an empty list leaves the
    // runtime unset.
    if (!details.episodeRunTime.empty()) result.runtime = details.episodeRunTime.front();
    for (const core::Genre& genre : details.genres) result.genres.push_back(genre.name);
    result.score = details.voteAverage;
    result.imdbID = details.externalIDs.imdbID;
    result.cast = details.credits.cast;
    result.crew = details.credits.crew;
    result.trailers = details.trailers();
    if (providers) result.providers = uniqueWatchProviders(flattenRegionProviders(*providers));
    result.recommendations = series(details.recommendations, moment);
    co_return result;
}

asio::awaitable<Filmography> AppServices::personFilmography(std::int64_t id) {
    const auto self = shared_from_this();
    const std::shared_ptr<core::TMDBClient> client = tmdbClient();
    if (!client) throw noClient();
    auto person = makeSlot<core::PersonDetails>();
    auto credits = makeSlot<core::PersonCredits>();
    std::vector<asio::awaitable<void>> children;
    children.push_back(storeInto(person, client->person(id)));
    children.push_back(storeInto(credits, client->personCredits(id)));
    // Named: GCC 12 cannot keep a braced list alive across the co_await.
    std::vector<bool> required{true, true};
    // Both requests are required, so a failure of either one is thrown and a half-filled
    // filmography isn't returned.
    if (const std::exception_ptr failure =
            co_await runTogether(m_pool->get_executor(), std::move(children), std::move(required))) {
        std::rethrow_exception(failure);
    }
    // The first dereference goes through the shared pointer and the second through the optional,
    // which the check above has shown to be filled.
    co_return Filmography{std::move(**person), std::move(**credits)};
}

asio::awaitable<std::vector<core::Grab>> AppServices::grabsForTitle(std::string id) {
    const auto self = shared_from_this();
    const auto uuid = base::Uuid::parse(id);
    // An id that isn't a UUID has no grabs to look up and gives an empty list.
    if (!uuid) co_return std::vector<core::Grab>{};
    try {
        // Asks for at most 12 grabs. A failed read gives an empty list as well, so the caller
        // can't distinguish it from a title without grabs.
        co_return co_await m_grabs->grabs(*uuid, 12);
    } catch (...) {
        if (base::isCancellation(std::current_exception())) throw;
        co_return std::vector<core::Grab>{};
    }
}

}  // namespace pellora::app
