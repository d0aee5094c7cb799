/*
 * Turns database rows, running downloads and TMDB details into the models the views show: posters,
 * home shelves, activity, title pages and a progress stream. The public methods hand a shared
 * `Parts` to free coroutines, so an operation already started keeps its database and services
 * alive even if the library object goes away. Watch states, counts, files and active downloads are
 * gathered once into a `Snapshot`, from which `posterItems` builds each poster without further
 * queries. For a series page the seasons from TMDB are merged into the database before its
 * episodes are read. A failed TMDB request costs only details, not the page.
 */
#include "app/model/RealLibrary.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <string_view>
#include <utility>

#include <QDateTime>
#include <QSet>
#include <QUrl>

#include <asio/this_coro.hpp>

#include "app/catalogue/CatalogueRules.hpp"
#include "app/display/LibraryTexts.hpp"
#include "app/display/TitleArtwork.hpp"
#include "app/model/ViewWork.hpp"
#include "base/async/Offload.hpp"
#include "base/async/Task.hpp"
#include "base/async/TaskGroup.hpp"
#include "core/library/Episode.hpp"
#include "core/metadata/ImageConfiguration.hpp"
#include "core/metadata/ImagePath.hpp"
#include "core/records/Grab.hpp"
#include "core/records/db/Record.hpp"
#include "core/records/db/SqlConnection.hpp"
#include "core/tmdb/TMDBClient.hpp"
#include "ui/Localized.hpp"
#include "ui/MainExecutor.hpp"
#include "ui/Scheduler.hpp"
#include "ui/TextConversion.hpp"
#include "ui/diagnostics/PerfLog.hpp"

namespace pellora::app {

using core::Title;
using ui::ActivityItem;
using ui::ActivityPhase;
using ui::Availability;
using ui::PosterItem;
using ui::WatchState;

// Filled by position in the constructor, so the order of the fields matters. Helpers that take
// `Parts&` rely on their caller holding the shared pointer until they finish. The scheduler may be
// null until `progressUpdates` first needs one.
struct RealLibrary::Parts {
    core::AppDatabase database;
    core::SqlLibraryRepository repo;
    core::SqlWatchStateRepository watchStates;
    core::SqlTorrentRepository torrents;
    std::shared_ptr<StreamedDownloads> downloads;
    MetadataClient tmdb;
    std::shared_ptr<ui::Scheduler> scheduler;
    Now now;
};

namespace {

using Parts = RealLibrary::Parts;
using Snapshot = RealLibrary::Snapshot;

// Rounds to the nearest whole millisecond instead of cutting off, since the source value is
// fractional.
QDateTime qdate(base::Date date) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(base::unixMilliseconds(date))), Qt::UTC);
}

// Null means the id has no entry, which callers treat differently from a stored zero. The pointer
// leads into the map itself, so the map must outlive it and keep the entry.
template <class Map>
const typename Map::mapped_type* entryOf(const Map& map, const base::Uuid& id) {
    const auto found = map.find(id);
    return found == map.end() ? nullptr : &found->second;
}

// How far a partly watched state is, capped short of the end; none when it says nothing.
std::optional<double> watchedFraction(const core::WatchState& state) {
    // 2700 of 3600 seconds gives 0.75, while 3590 of 3600 would be 0.997 and becomes 0.98.
    // Checking that the duration is known and above zero also guards the division.
    if (state.positionSeconds > 0 && state.durationSeconds && *state.durationSeconds > 0)
        return std::min(state.positionSeconds / *state.durationSeconds, 0.98);
    return std::nullopt;
}

// The watched flag wins over any stored position, so a finished title that was started again but
// is still flagged stays watched. A position without a known duration counts as unwatched, because
// no fraction can be formed.
WatchState watchOfState(const core::WatchState* state) {
    if (!state) return WatchState::unwatched();
    if (state->watched) return WatchState::watched();
    if (const auto f = watchedFraction(*state)) return WatchState::inProgress(*f);
    return WatchState::unwatched();
}

// The whole status must match after lower-casing: "In Production" counts, a longer text that
// merely contains it does not. A missing status is not taken as unaired.
bool isUnairedStatus(const std::optional<std::string>& status) {
    if (!status) return false;
    const QString lower = ui::qtext(*status).toLower();
    static const std::array<const char*, 6> kUnaired = {"planned", "in production", "post production",
                                                        "rumored", "announced",     "upcoming"};
    return std::any_of(kUnaired.begin(), kUnaired.end(),
                       [&](const char* text) { return lower == QLatin1String(text); });
}

// Each limit is the lowest line count of its class, so the checks must run from the highest down:
// 1440 lines count as 1080 and 576 as SD.
ui::Quality qualityOfResolution(std::int64_t lines) {
    ui::Quality quality;
    if (lines >= 2160) {
        quality.resolution = ui::Quality::Resolution::uhd;
    } else if (lines >= 1080) {
        quality.resolution = ui::Quality::Resolution::hd1080;
    } else if (lines >= 720) {
        quality.resolution = ui::Quality::Resolution::hd720;
    } else {
        quality.resolution = ui::Quality::Resolution::sd;
    }
    return quality;
}

// Seconds left at the current rate: 5,000,000 still wanted at a rate of 2,000,000 gives 2.5.
std::optional<double> etaOf(const torrent::TorrentStatus& status) {
    // A stalled or crawling download gets no estimate, which also keeps a zero rate out of the
    // division.
    if (status.downloadRate <= 1000) return std::nullopt;
    // Clamped at zero so that a done count above the wanted one cannot give a negative time.
    const std::int64_t left = std::max<std::int64_t>(status.totalWanted - status.totalWantedDone, 0);
    return static_cast<double>(left) / status.downloadRate;
}

// Every live title, in a repository order.
asio::awaitable<std::vector<Title>> liveTitles(Parts& parts, core::LibrarySort sort) {
    // Removed titles are left out here, and that is what drops their shelf cards and activity
    // items later: their ids find no match in the index.
    core::LibraryFilter filter;
    filter.deleted = core::LibraryFilter::Deleted::exclude;
    filter.sort = sort;
    co_return co_await parts.repo.titles(filter);
}

// The titles by id, pointing into the list they came from, which outlives the index: a large
// library has too many titles to copy on the main thread.
using TitleIndex = std::unordered_map<base::Uuid, const Title*>;

// The vector must not grow or be destroyed while the index is in use, as either would leave the
// stored pointers dangling.
TitleIndex byId(const std::vector<Title>& titles) {
    TitleIndex index;
    index.reserve(titles.size());
    for (const Title& title : titles) index.emplace(title.id, &title);
    return index;
}

// Null for an id outside the list, for example that of a removed title. Callers skip such rows.
const Title* titleOf(const TitleIndex& index, const base::Uuid& id) {
    const auto found = index.find(id);
    return found == index.end() ? nullptr : found->second;
}

// A library without a download source behaves as one with nothing downloading, so callers need no
// null check of their own.
asio::awaitable<std::vector<StreamedDownloads::Entry>> activeEntries(Parts& parts) {
    if (!parts.downloads) co_return std::vector<StreamedDownloads::Entry>{};
    co_return co_await parts.downloads->activeEntries();
}

// The active downloads are asked for first and joined in at the end. The three database queries
// share one read call, so the lambda needs nothing from outside its connection.
asio::awaitable<Snapshot> readSnapshot(std::shared_ptr<Parts> parts) {
    std::unordered_set<base::Uuid> downloading;
    for (const auto& entry : co_await activeEntries(*parts)) downloading.insert(entry.titleID);

    Snapshot snapshot = co_await parts->database.writer()->read([](core::SqlConnection& c) {
        Snapshot s;
        // Season 0, where specials are kept, adds neither to the seasons nor to the episodes
        // counted here. Counting distinct season numbers matters because the table has one row per
        // episode: two seasons of ten give 2 and 20.
        auto& episodes = c.cached(
            "SELECT titleId, COUNT(DISTINCT seasonNumber) AS seasons, COUNT(*) AS episodes FROM episode "
            "WHERE seasonNumber > 0 GROUP BY titleId");
        while (episodes.step()) {
            if (episodes.columnIsNull(0)) continue;
            const auto id = episodes.column<base::Uuid>(0);
            if (!episodes.columnIsNull(1)) s.seasonCount[id] = episodes.columnInt64(1);
            if (!episodes.columnIsNull(2)) s.episodeCount[id] = episodes.columnInt64(2);
        }
        // The statement is cached on the connection and will be used again, so it is reset once
        // its rows are read.
        episodes.reset();

        // A series has a state per episode, all carrying the same title id, so the counts and
        // fractions below add up over its episodes.
        for (const core::WatchState& state : core::fetchRecords<core::WatchState>(c)) {
            const base::Uuid t = state.titleId;
            if (state.watched) {
                s.watchedCount[t] += 1;
            } else if (const auto f = watchedFraction(state)) {
                const auto found = s.progress.find(t);
                // The episode watched furthest stands for the series: fractions 0.3, 0.6 and 0.4
                // leave 0.6. Watched episodes do not take part, as they went into the count above.
                if (found == s.progress.end() || !(found->second > *f)) s.progress[t] = *f;
            }
            // For a series the last row read wins, which is of no consequence because this map is
            // looked up for movies only.
            s.movieWatch.insert_or_assign(t, state);
        }

        // The best file speaks for the title. MAX passes over nulls, so files of 720, 1080 and
        // unknown resolution give 1080.
        auto& files = c.cached("SELECT titleId, MAX(resolution) AS res FROM mediaFile GROUP BY titleId");
        while (files.step()) {
            if (files.columnIsNull(0) || files.columnIsNull(1)) continue;
            s.fileResolution[files.column<base::Uuid>(0)] = files.columnInt64(1);
        }
        files.reset();
        return s;
    });
    snapshot.downloading = std::move(downloading);
    co_return snapshot;
}

asio::awaitable<Snapshot> measuredSnapshot(std::shared_ptr<Parts> parts) {
    co_return co_await ui::PerfLog::measure<Snapshot>("RealLibrary.snapshot", readSnapshot(std::move(parts)));
}

asio::awaitable<std::vector<PosterItem>> readLibrary(std::shared_ptr<Parts> parts) {
    auto titles = co_await liveTitles(*parts, core::LibrarySort::sortTitle);
    Snapshot snapshot = co_await measuredSnapshot(parts);
    // Tens of thousands of titles take longer than a frame to become posters.
    auto convert = [titles = std::move(titles), snapshot = std::move(snapshot)] {
        std::vector<PosterItem> items;
        items.reserve(titles.size());
        for (const Title& title : titles) items.push_back(RealLibrary::posterItems(title, snapshot));
        return items;
    };
    // The closure owns its titles and snapshot, so it needs nothing from this coroutine's locals
    // while it runs on the other executor. The items keep the sort-title order of the query.
    co_return co_await base::runOffloaded(viewWorkExecutor(), std::move(convert));
}

// Any error becomes an empty result, so one unreadable episode cannot make the whole set of home
// shelves fail.
asio::awaitable<std::optional<core::Episode>> episodeById(Parts& parts, base::Uuid id) {
    try {
        co_return co_await parts.database.writer()->read(
            [id](core::SqlConnection& c) { return core::fetchRecord<core::Episode>(c, id); });
    } catch (const std::exception&) {
        // Only the episode label is lost.
        co_return std::nullopt;
    }
}

asio::awaitable<std::vector<ui::ShelfModel>> readShelves(std::shared_ptr<Parts> parts) {
    const Snapshot snapshot = co_await measuredSnapshot(parts);
    // The newest-first order serves twice: the downloading shelf inherits it and the recent shelf
    // takes its head.
    const auto titles = co_await liveTitles(*parts, core::LibrarySort::recentlyAdded);
    const auto titleMap = byId(titles);

    std::vector<PosterItem> continueWatching;
    // One card per title. A series with several started episodes shows the one whose state the
    // repository returns first, so 24 states can yield fewer than 24 cards.
    std::unordered_set<base::Uuid> used;
    for (const core::WatchState& state : co_await parts->watchStates.continueWatching(24)) {
        if (used.contains(state.titleId)) continue;
        const Title* title = titleOf(titleMap, state.titleId);
        if (!title) continue;
        used.insert(state.titleId);
        PosterItem item = RealLibrary::posterItems(*title, snapshot);

        // An unknown duration counts as zero, and the clamp then gives zero seconds left instead
        // of a negative number.
        const double left = std::max(state.durationSeconds.value_or(0) - state.positionSeconds, 0.0);
        // Cut down to whole minutes: 870 seconds left become 14. Below one minute the time text
        // stays empty.
        const auto minutes = static_cast<std::int64_t>(left / 60);
        const QString time = minutes >= 1 ? minutesLeftText(minutes) : QString();
        QString subtitle = time;
        if (title->kind == core::TitleKind::series) {
            // For a series the state's id is the id of the episode it belongs to. If the episode
            // cannot be read, the subtitle falls back to the time alone.
            if (const auto episode = co_await episodeById(*parts, state.id)) {
                subtitle = episodeLabel(episode->seasonNumber, episode->episodeNumber);
                if (!time.isEmpty()) subtitle += QStringLiteral(" \u00B7 ") + time;
            }
        }
        item.subtitle = subtitle;
        continueWatching.push_back(std::move(item));
    }

    // Going through the titles, not the set of ids, gives a stable order and leaves out downloads
    // whose title is not in the library.
    std::vector<PosterItem> downloading;
    for (const Title& title : titles)
        if (snapshot.downloading.contains(title.id)) downloading.push_back(RealLibrary::posterItems(title, snapshot));

    std::vector<PosterItem> recent;
    for (std::size_t i = 0; i < titles.size() && i < 14; ++i)
        recent.push_back(RealLibrary::posterItems(titles[i], snapshot));

    // All three shelves are returned in this order even when empty, so an empty one has to be
    // dealt with by whoever shows them.
    std::vector<ui::ShelfModel> shelves;
    shelves.push_back(ui::ShelfModel{QStringLiteral("continue"), ui::localized("Continue Watching"), std::nullopt,
                                     ui::ShelfStyle::wide, std::move(continueWatching), false});
    shelves.push_back(ui::ShelfModel{QStringLiteral("downloading"), ui::localized("Downloading Now"),
                                     ui::localized("Playing while it downloads"), ui::ShelfStyle::poster,
                                     std::move(downloading), false});
    shelves.push_back(ui::ShelfModel{QStringLiteral("recent"), ui::localized("Recently Added"), std::nullopt,
                                     ui::ShelfStyle::poster, std::move(recent), true});
    co_return shelves;
}

// Builds an item from a stored row rather than from a live sample. The time left, speed and peer
// count are therefore empty; `streamActivityItem` is the one that fills them.
ActivityItem storedItem(QString id, const Title& title, QString detail, ActivityPhase phase, double fraction,
                        base::Date date, std::optional<QString> failure) {
    return ActivityItem{std::move(id),
                        ui::qtext(title.id.upperText()),
                        ui::qtext(title.title),
                        std::move(detail),
                        artworkForTitle(title, false),
                        phase,
                        fraction,
                        std::nullopt,
                        std::nullopt,
                        std::nullopt,
                        std::nullopt,
                        qdate(date),
                        std::move(failure)};
}

// Queued, checking and paused rows also appear as downloading; only the error state is set apart.
// A failed row is dated by its last update, when the error is most likely to have been recorded,
// and the others by when they were added.
ActivityItem runningItem(const core::Torrent& row, const Title& title) {
    if (row.state == core::TorrentState::error) {
        return storedItem(
            ui::qtext(row.infoHash.hex()), title, ui::qtext(row.name), ActivityPhase::failed, row.progress,
            row.updatedAt,
            row.lastError ? ui::qtext(*row.lastError) : ui::localized("The download ran into a problem."));
    }
    return storedItem(ui::qtext(row.infoHash.hex()), title, ui::qtext(row.name), ActivityPhase::downloading,
                      row.progress, row.addedAt, std::nullopt);
}

// The prefix keeps this id apart from the bare info hash used for the same torrent while it runs.
// The fraction is fixed at 1 whatever progress the row holds, and the last update stands in for a
// missing completion date.
ActivityItem completedItem(const core::Torrent& row, const Title& title) {
    return storedItem(QStringLiteral("done-") + ui::qtext(row.infoHash.hex()), title, ui::qtext(row.name),
                      ActivityPhase::ready, 1.0, row.completedAt.value_or(row.updatedAt), std::nullopt);
}

// The stored reason replaces the general text only if its "failure" member exists and is a string.
// The id comes from the grab, not the torrent, so several failed grabs of one title stay distinct.
ActivityItem failedGrabItem(const core::Grab& grab, const Title& title) {
    QString failure = ui::localized("That release couldn't be played. Pellora tried the next best one.");
    if (const base::JSONValue* member = grab.reason["failure"]; member && member->asString())
        failure = ui::qtext(*member->asString());
    return storedItem(QStringLiteral("fail-") + ui::qtext(grab.id.upperText()), title, ui::qtext(grab.releaseTitle),
                      ActivityPhase::failed, 0, grab.createdAt, std::move(failure));
}

// The result is in four runs: live downloads, stored unfinished torrents, completed ones, then
// recent failures. Rows whose title is not in the library are skipped in each of them.
asio::awaitable<std::vector<ActivityItem>> readActivity(std::shared_ptr<Parts> parts) {
    using core::TorrentState;
    const auto titles = co_await liveTitles(*parts, core::LibrarySort::sortTitle);
    const auto titleMap = byId(titles);
    // Info hashes already shown from live samples. A running torrent usually has a database row as
    // well, and without this set it would be listed twice under the same id.
    std::unordered_set<std::string> seen;
    std::vector<ActivityItem> result;

    if (parts->downloads) {
        for (const auto& sample : co_await parts->downloads->samples()) {
            const Title* title = titleOf(titleMap, sample.entry.titleID);
            if (!title) continue;
            seen.insert(sample.entry.id.hex());
            result.push_back(RealLibrary::streamActivityItem(sample, *title));
        }
    }

    // (The state lists are named: gcc 12 cannot hold an initializer list across a suspension.)
    const std::vector<TorrentState> inProgress = {TorrentState::queued, TorrentState::checking,
                                                  TorrentState::downloading, TorrentState::paused, TorrentState::error};
    const std::vector<TorrentState> complete = {TorrentState::finished, TorrentState::seeding};
    auto running = co_await parts->torrents.torrents(inProgress);
    // Oldest first; the stable sort leaves rows added at the same moment in the repository's
    // order.
    std::stable_sort(running.begin(), running.end(),
                     [](const core::Torrent& a, const core::Torrent& b) { return a.addedAt < b.addedAt; });
    for (const core::Torrent& row : running) {
        // The live sample is preferred to the stored row because it has the current speed, peers
        // and time left.
        if (seen.contains(row.infoHash.hex()) || !row.titleId) continue;
        const Title* title = titleOf(titleMap, *row.titleId);
        if (!title) continue;
        result.push_back(runningItem(row, *title));
    }

    const auto completed = co_await parts->torrents.torrents(complete);
    // The limit counts rows, not items: if three of the first 20 have no live title, 17 are shown.
    for (std::size_t i = 0; i < completed.size() && i < 20; ++i) {
        const core::Torrent& row = completed[i];
        if (!row.titleId) continue;
        const Title* title = titleOf(titleMap, *row.titleId);
        if (!title) continue;
        result.push_back(completedItem(row, *title));
    }

    // Failures stay listed for 24 hours. The time comes from the injected clock, so a test can
    // move it.
    const base::Date cutoff = parts->now() - std::chrono::seconds(86400);
    const auto failed = co_await parts->database.writer()->read([cutoff](core::SqlConnection& c) {
        // The limit of five applies before titles are looked up, so a grab of a removed title uses
        // up one of the places.
        return core::fetchRecords<core::Grab>(c, "WHERE outcome = ? AND createdAt > ? ORDER BY createdAt DESC LIMIT 5",
                                              core::Grab::Outcome::failed, cutoff);
    });
    for (const core::Grab& grab : failed) {
        const Title* title = titleOf(titleMap, grab.titleId);
        if (!title) continue;
        result.push_back(failedGrabItem(grab, *title));
    }
    co_return result;
}

// Runs until the stream's reader is gone or the task is cancelled. It holds its own references to
// the downloads and the scheduler and needs nothing from the library object.
asio::awaitable<void> pollProgress(std::shared_ptr<StreamedDownloads> downloads,
                                   base::AsyncQueue<ui::ProgressBatch>::Producer producer,
                                   std::shared_ptr<ui::Scheduler> scheduler) {
    for (;;) {
        const auto state = co_await asio::this_coro::cancellation_state;
        // Checked at the top of each round, so no further batch is requested or pushed once the
        // stream has ended.
        if (state.cancelled() != asio::cancellation_type::none || producer.isTerminated()) co_return;
        ui::ProgressBatch batch;
        if (downloads) batch = co_await downloads->progressUpdates();
        // Must be read before the batch is moved into the producer, since it sets the pause below.
        const bool empty = batch.empty();
        producer.push(std::move(batch));
        try {
            // One second between samples while something downloads, three when the batch was
            // empty. Without a download source each batch is empty, so the slower pace holds.
            co_await scheduler->sleep(empty ? std::chrono::seconds(3) : std::chrono::seconds(1));
        } catch (...) {
            co_return;  // only cancellation ends a sleep early
        }
    }
}

// ---- title page ----

ui::Artwork episodeStill(const Title& title, std::int64_t number, const core::EpisodeInfo* info) {
    // The title's name sets a base value and each episode number shifts it by 0.012, so stills of
    // one series are related but differ: episode 10 lies 0.12 above the base. The placeholder is
    // also handed to a remote still.
    const ui::PlaceholderArt placeholder{
        static_cast<double>(placeholderArtSeed(title.title, 7)) / 997.0 + static_cast<double>(number) * 0.012,
        QStringLiteral("tv"), number};
    if (info && info->stillPath) {
        if (const auto url = info->stillPath->url(core::ImageSize::w300, core::ImageConfiguration::current()))
            return ui::Artwork::remote(QUrl(ui::qtext(url->toString())), placeholder);
    }
    return ui::Artwork::generated(placeholder);
}

// Builds seasons from the database's episodes; `episodeInfo` only fills gaps and adds overviews
// and stills. An episode that is in the table but not in the database does not appear.
asio::awaitable<std::vector<ui::SeasonModel>> readSeasonModels(std::shared_ptr<Parts> parts, Title title,
                                                               RealLibrary::EpisodeInfoTable episodeInfo) {
    const auto episodes = co_await parts->repo.episodes(title.id);
    std::unordered_map<base::Uuid, core::WatchState> states;
    // Keyed by the state's own id, which for an episode equals the episode's id; the lookup for
    // `model.watch` depends on that.
    for (auto& state : co_await parts->watchStates.states(title.id)) states.insert_or_assign(state.id, state);
    // These ids are compared as text with the ones `episodeProgressId` makes below, so both sides
    // must use the same format, including the upper-case title id.
    QSet<QString> downloadingIds;
    for (const auto& entry : co_await activeEntries(*parts)) {
        if (entry.titleID != title.id) continue;
        for (const std::string& id : entry.progressIDs) downloadingIds.insert(ui::qtext(id));
    }

    const QString titleId = ui::qtext(title.id.upperText());
    const base::Date now = parts->now();
    std::vector<ui::SeasonModel> seasons;
    // The ordered map puts the seasons in ascending number, while episodes keep the repository's
    // order within each. The pointers lead into `episodes`, which must stay unchanged until the
    // loop is done.
    std::map<std::int64_t, std::vector<const core::Episode*>> groups;
    for (const core::Episode& episode : episodes) groups[episode.seasonNumber].push_back(&episode);
    for (const auto& [number, group] : groups) {
        ui::SeasonModel season{number, {}};
        for (const core::Episode* e : group) {
            const core::EpisodeInfo* info = nullptr;
            // Looked up with find at both levels, because the season or just the episode may be
            // missing when its TMDB request failed. `info` then stays null and each use below
            // checks it.
            if (const auto s = episodeInfo.find(e->seasonNumber); s != episodeInfo.end()) {
                if (const auto i = s->second.find(e->episodeNumber); i != s->second.end()) info = &i->second;
            }
            ui::EpisodeModel model;
            model.id = ui::episodeProgressId(titleId, e->seasonNumber, e->episodeNumber);
            model.season = e->seasonNumber;
            model.number = e->episodeNumber;
            model.title = e->title ? ui::qtext(*e->title) : ui::localized("Episode %1").arg(e->episodeNumber);
            model.overview = info && info->overview ? ui::qtext(*info->overview) : QString();
            // The stored runtime comes first, then TMDB's, then 0 for unknown.
            model.runtimeMinutes = e->runtime.value_or(info && info->runtime ? *info->runtime : 0);
            if (e->airDate) model.airDate = qdate(*e->airDate);
            model.still = episodeStill(title, e->episodeNumber, info);
            model.watch = watchOfState(entryOf(states, e->id));
            // A running download outranks the air date, so an episode being fetched ahead of its
            // date shows as downloading. An episode without an air date is not treated as unaired.
            if (downloadingIds.contains(model.id)) {
                model.availability = Availability::downloading;
            } else if (e->airDate && *e->airDate > now) {
                model.availability = Availability::unaired;
            } else {
                model.availability = Availability::missing;
            }
            season.episodes.push_back(std::move(model));
        }
        seasons.push_back(std::move(season));
    }
    co_return seasons;
}

// Fetches the seasons side by side and returns their episodes by season and episode number. The
// merge is awaited before returning, so that `readSeasonModels`, called next, reads the episodes
// it added.
asio::awaitable<RealLibrary::EpisodeInfoTable> runSeasonCompletion(std::shared_ptr<Parts> parts, Title title,
                                                                   core::SeriesDetails details,
                                                                   std::shared_ptr<core::TMDBClient> client) {
    RealLibrary::EpisodeInfoTable table;
    std::vector<core::SeasonDraft> drafts;
    if (title.tmdbId && client) {
        base::TaskGroup<std::optional<core::SeasonDetails>> group(co_await asio::this_coro::executor);
        for (const core::SeasonSummary& summary : details.seasons) {
            // The lambda captures nothing and takes its values as parameters. Parameters are
            // copied into the coroutine's frame, whereas captures would vanish with the temporary
            // lambda while the request is still running.
            group.spawn([](std::shared_ptr<core::TMDBClient> client, std::int64_t series,
                           std::int64_t season) -> asio::awaitable<std::optional<core::SeasonDetails>> {
                try {
                    co_return co_await client->seasonDetails(series, season);
                } catch (const std::exception&) {
                    // One season that cannot be fetched is left out; letting the error escape
                    // would put the other seasons at risk.
                    co_return std::nullopt;
                }
            }(client, *title.tmdbId, summary.seasonNumber));
        }
        // The outer optional says whether another task has finished, the inner one whether its
        // request succeeded. Results arrive in order of completion, so they are filed by season
        // number and not by position.
        while (auto next = co_await group.next()) {
            if (!*next) continue;
            const core::SeasonDetails& season = **next;
            std::map<std::int64_t, core::EpisodeInfo> episodes;
            for (const core::EpisodeInfo& info : season.episodes) episodes.emplace(info.episodeNumber, info);
            table.insert_or_assign(season.seasonNumber, std::move(episodes));
            drafts.push_back(seasonDraftFromDetails(season, season.seasonNumber > 0));
        }
    }
    try {
        co_await parts->repo.mergeSeasons(title.id, std::move(drafts));
    } catch (const std::exception&) {
        // The page is built from what the database already holds.
    }
    co_return table;
}

// Needs a known duration and more than 5 seconds played, so a brief accidental start offers no
// resume. 1800 of 7200 seconds gives the fraction 0.25 and 90 minutes left; the label stays empty
// for a movie.
std::optional<ui::ResumePoint> movieResume(const core::WatchState* state) {
    if (!state || state->watched || !state->durationSeconds) return std::nullopt;
    const double duration = *state->durationSeconds;
    if (duration > 0 && state->positionSeconds > 5) {
        return ui::ResumePoint{QString(), state->positionSeconds / duration,
                               static_cast<std::int64_t>((duration - state->positionSeconds) / 60)};
    }
    return std::nullopt;
}

// The first episode that is aired and not watched decides. If episode 2 of 40 minutes stands at
// 0.25, the result is its label with 30 minutes left.
std::optional<ui::ResumePoint> seriesResume(const std::vector<ui::SeasonModel>& seasons) {
    for (const auto& season : seasons) {
        for (const auto& episode : season.episodes) {
            if (episode.watch.kind() == WatchState::Kind::watched || episode.availability == Availability::unaired)
                continue;
            const auto f = episode.watch.fraction();
            // The next episode has not been started, so there is nothing to resume; later episodes
            // are deliberately not searched.
            if (!f) return std::nullopt;
            return ui::ResumePoint{episodeLabel(episode.season, episode.number), *f,
                                   static_cast<std::int64_t>((1 - *f) * static_cast<double>(episode.runtimeMinutes))};
        }
    }
    return std::nullopt;
}

// A template so that movie and series credits can share it; the elements only need a `name`. Takes
// the first six in the order given, or fewer if the list is shorter.
template <class Cast>
std::vector<QString> castNames(const Cast& cast) {
    std::vector<QString> names;
    for (std::size_t i = 0; i < cast.size() && i < 6; ++i) names.push_back(ui::qtext(cast[i].name));
    return names;
}

// Starts from the stored title and lets TMDB's details replace or add to it where they arrive.
// Without a client, a TMDB id or an answer, the page still opens with what the database holds.
asio::awaitable<std::optional<ui::TitleDetail>> readDetail(std::shared_ptr<Parts> parts, QString id) {
    const auto uuid = base::Uuid::parse(ui::utf8(id));
    // An id that is not a valid UUID gives the same empty result as an unknown title, not an
    // error.
    if (!uuid) co_return std::nullopt;
    const auto stored = co_await parts->repo.title(*uuid);
    // A removed title waits in the trash for undo or purge; it is no longer the library's.
    if (!stored || stored->deletedAt) co_return std::nullopt;
    const Title& title = *stored;
    const Snapshot snapshot = co_await measuredSnapshot(parts);
    PosterItem item = RealLibrary::posterItems(title, snapshot);
    std::shared_ptr<core::TMDBClient> client;
    if (parts->tmdb) client = co_await parts->tmdb();

    QString overview = title.overview ? ui::qtext(*title.overview) : QString();
    std::optional<QString> tagline;
    QString certification;
    std::optional<double> score;
    std::optional<std::int64_t> runtime;
    std::vector<QString> cast;
    RealLibrary::EpisodeInfoTable episodeInfo;

    if (client && title.tmdbId) {
        if (title.kind == core::TitleKind::movie) {
            std::optional<core::MovieDetails> details;
            // The error is swallowed and `details` stays empty, which leaves the stored overview
            // and the empty optional fields as they are.
            try {
                details = co_await client->movieDetails(*title.tmdbId);
            } catch (const std::exception&) {
            }
            if (details) {
                if (details->overview) overview = ui::qtext(*details->overview);
                if (details->tagline && !details->tagline->empty()) tagline = ui::qtext(*details->tagline);
                score = details->voteAverage;
                runtime = details->runtime;
                cast = castNames(details->credits.cast);
                if (const auto c = details->releaseDates("US").certification) certification = ui::qtext(*c);
            }
        } else {
            std::optional<core::SeriesDetails> details;
            try {
                details = co_await client->seriesDetails(*title.tmdbId);
            } catch (const std::exception&) {
            }
            if (details) {
                if (details->overview) overview = ui::qtext(*details->overview);
                if (details->tagline && !details->tagline->empty()) tagline = ui::qtext(*details->tagline);
                score = details->voteAverage;
                // TMDB gives a list of episode lengths for a series; the first stands for all, and
                // an empty list leaves the runtime unknown.
                if (!details->episodeRunTime.empty()) runtime = details->episodeRunTime.front();
                cast = castNames(details->credits.cast);
                // Has to come before `readSeasonModels` below: it writes newly found episodes to
                // the database and yields the table that call uses up.
                episodeInfo = co_await runSeasonCompletion(parts, title, *details, client);
            }
        }
    }

    std::vector<ui::SeasonModel> seasons;
    std::optional<ui::ResumePoint> resume;
    if (title.kind == core::TitleKind::series) {
        seasons = co_await readSeasonModels(parts, title, std::move(episodeInfo));
        resume = seriesResume(seasons);
    } else {
        resume = movieResume(entryOf(snapshot.movieWatch, title.id));
    }
    // Checked last, after both the database and TMDB have had their chance to supply a text.
    if (overview.isEmpty()) overview = ui::localized("No synopsis yet.");
    co_return ui::TitleDetail{std::move(item), std::move(tagline), std::move(overview), std::move(certification), score,
                              runtime,         std::move(cast),    std::move(seasons),  std::move(resume),        {}};
}

}  // namespace

namespace {

// Adapts a `DownloadMonitor` to the interface the coroutines work with, so tests or other callers
// can pass a different source. It shares ownership of the monitor and forwards each call
// unchanged.
class MonitorDownloads final : public StreamedDownloads {
public:
    explicit MonitorDownloads(std::shared_ptr<DownloadMonitor> monitor) : m_monitor(std::move(monitor)) {}
    asio::awaitable<std::vector<Entry>> activeEntries() override { return m_monitor->activeEntries(); }
    asio::awaitable<std::vector<Sample>> samples() override { return m_monitor->samples(); }
    asio::awaitable<ui::ProgressBatch> progressUpdates() override { return m_monitor->progressUpdates(); }

private:
    std::shared_ptr<DownloadMonitor> m_monitor;
};

}  // namespace

// A null monitor becomes a null source and not an adapter around null, because the coroutines test
// the source pointer itself before using it.
RealLibrary::RealLibrary(core::AppDatabase database, std::shared_ptr<DownloadMonitor> monitor, MetadataClient tmdb,
                         std::shared_ptr<ui::Scheduler> scheduler, Now now)
    : RealLibrary(
          std::move(database),
          monitor ? std::make_shared<MonitorDownloads>(std::move(monitor)) : std::shared_ptr<StreamedDownloads>(),
          std::move(tmdb), std::move(scheduler), std::move(now)) {}

// The repositories and the plain database handle are all made from the same `database`, so what
// one writes the others read.
RealLibrary::RealLibrary(core::AppDatabase database, std::shared_ptr<StreamedDownloads> downloads, MetadataClient tmdb,
                         std::shared_ptr<ui::Scheduler> scheduler, Now now)
    : m_parts(std::make_shared<Parts>(Parts{database, core::SqlLibraryRepository(database),
                                            core::SqlWatchStateRepository(database),
                                            core::SqlTorrentRepository(database), std::move(downloads), std::move(tmdb),
                                            std::move(scheduler), std::move(now)})) {}

// Coroutines already running keep their own reference to the parts, so they can finish after this.
RealLibrary::~RealLibrary() = default;

asio::awaitable<RealLibrary::Snapshot> RealLibrary::snapshot() const { return readSnapshot(m_parts); }

asio::awaitable<std::vector<ui::PosterItem>> RealLibrary::library() {
    return ui::PerfLog::measure<std::vector<PosterItem>>("RealLibrary.library", readLibrary(m_parts));
}

asio::awaitable<std::vector<ui::ShelfModel>> RealLibrary::homeShelves() {
    return ui::PerfLog::measure<std::vector<ui::ShelfModel>>("RealLibrary.homeShelves", readShelves(m_parts));
}

asio::awaitable<std::vector<ui::ActivityItem>> RealLibrary::activity() {
    return ui::PerfLog::measure<std::vector<ActivityItem>>("RealLibrary.activity", readActivity(m_parts));
}

asio::awaitable<std::optional<ui::TitleDetail>> RealLibrary::detail(QString id) {
    return readDetail(m_parts, std::move(id));
}

// Exposes the season step of `detail` by itself. To include TMDB data, call `completeSeasons`
// first and pass its table here; an empty table gives seasons from the database alone.
asio::awaitable<std::vector<ui::SeasonModel>> RealLibrary::seasonModels(Title title,
                                                                        EpisodeInfoTable episodeInfo) const {
    return readSeasonModels(m_parts, std::move(title), std::move(episodeInfo));
}

asio::awaitable<RealLibrary::EpisodeInfoTable> RealLibrary::completeSeasons(
    Title title, core::SeriesDetails details, std::shared_ptr<core::TMDBClient> client) const {
    return runSeasonCompletion(m_parts, std::move(title), std::move(details), std::move(client));
}

// Each call starts its own polling task with its own queue, so two readers do not take batches
// from each other.
base::AsyncQueue<ui::ProgressBatch> RealLibrary::progressUpdates() {
    // Stored in the shared parts, so later streams reuse the same scheduler.
    if (!m_parts->scheduler) m_parts->scheduler = std::make_shared<ui::QtScheduler>();
    // Nothing is dropped for a slow reader; its unread batches pile up in the queue.
    auto [queue, producer] = base::AsyncQueue<ui::ProgressBatch>::create(base::Buffering::unbounded());
    auto task = base::spawnTask(ui::mainExecutor(), pollProgress(m_parts->downloads, producer, m_parts->scheduler));
    // Ties the task to the stream: when the stream ends, the cancellation also wakes the poller
    // from its sleep instead of leaving it to wait out the pause.
    producer.onTermination([task](base::Termination) { task.cancel(); });
    // The move is needed because a name from a structured binding is not moved implicitly on
    // return.
    return std::move(queue);
}

// Works from its two arguments without touching the library object, which lets `readLibrary` run
// it on another executor. Ids missing from the snapshot count as zero or absent.
ui::PosterItem RealLibrary::posterItems(const Title& title, const Snapshot& snapshot) {
    const base::Uuid& id = title.id;
    const bool series = title.kind == core::TitleKind::series;

    WatchState watch = WatchState::unwatched();
    if (series) {
        const std::int64_t e = snapshot.episodeCount.contains(id) ? snapshot.episodeCount.at(id) : 0;
        const std::int64_t w = snapshot.watchedCount.contains(id) ? snapshot.watchedCount.at(id) : 0;
        // Requiring at least one known episode keeps a series with no episodes from passing as
        // fully watched, since 0 >= 0 would hold.
        if (e > 0 && w >= e) {
            watch = WatchState::watched();
        } else if (const double* p = entryOf(snapshot.progress, id)) {
            // A partly watched episode outranks the share of finished ones: with 4 of 10 watched
            // and another at 0.6 the bar shows 0.6. With none in progress it shows 4/10, or 0.4.
            watch = WatchState::inProgress(*p);
        } else if (w > 0 && e > 0) {
            watch = WatchState::inProgress(static_cast<double>(w) / static_cast<double>(e));
        }
    } else {
        watch = watchOfState(entryOf(snapshot.movieWatch, id));
    }

    const std::int64_t* resolution = entryOf(snapshot.fileResolution, id);
    Availability availability = Availability::missing;
    // The order decides between overlapping facts: a title that has a file but is being downloaded
    // again shows as downloading, and a file on disk outranks a status that says unaired.
    if (snapshot.downloading.contains(id)) {
        availability = Availability::downloading;
    } else if (resolution) {
        availability = Availability::local;
    } else if (isUnairedStatus(title.status)) {
        availability = Availability::unaired;
    }

    // A year of zero is treated as unknown and left out of the subtitle, and the separator is
    // added only when a year precedes the seasons.
    const bool hasYear = title.year && *title.year > 0;
    QString subtitle = hasYear ? QString::number(*title.year) : QString();
    if (series) {
        const std::int64_t n = snapshot.seasonCount.contains(id) ? snapshot.seasonCount.at(id) : 0;
        if (n > 0) {
            if (!subtitle.isEmpty()) subtitle += QStringLiteral(" \u00B7 ");
            subtitle += seasonsText(n);
        }
    }

    PosterItem::Fields fields;
    fields.id = ui::qtext(id.upperText());
    fields.kind = series ? ui::MediaKind::series : ui::MediaKind::movie;
    fields.title = ui::qtext(title.title);
    fields.subtitle = subtitle;
    fields.year = title.year.value_or(0);
    fields.addedAt = qdate(title.addedAt);
    fields.poster = artworkForTitle(title, false);
    fields.backdrop = artworkForTitle(title, true);
    fields.watch = watch;
    fields.availability = availability;
    // Without a recorded resolution the quality keeps its default, rather than being reported as
    // SD.
    if (resolution) fields.quality = qualityOfResolution(*resolution);
    fields.isInLibrary = false;
    return PosterItem(std::move(fields));
}

// The id is the bare info hash, the same as `runningItem` gives the stored row, so an item keeps
// its identity when it passes from the live source to the database. The label comes from the
// download entry, not from the title.
ui::ActivityItem RealLibrary::streamActivityItem(const StreamedDownloads::Sample& sample, const Title& title) {
    const torrent::TorrentStatus& status = sample.status;
    return ActivityItem{ui::qtext(sample.entry.id.hex()),
                        ui::qtext(title.id.upperText()),
                        ui::qtext(sample.entry.label),
                        ui::qtext(sample.entry.releaseName),
                        artworkForTitle(title, false),
                        ActivityPhase::downloading,
                        status.progress,
                        etaOf(status),
                        static_cast<double>(status.downloadRate),
                        static_cast<std::int64_t>(status.peerCount),
                        std::nullopt,
                        qdate(sample.entry.startedAt),
                        std::nullopt};
}

}  // namespace pellora::app
