/*
 * Fabricates a complete demo library from fixed tables, with no randomness: the same `now` gives
 * the same titles, dates and shelves. The constructor turns each row of the seed table into an
 * entry and records a download for each title or pack episode marked as downloading. Shelves,
 * seasons, details and activity are then computed on request from those two lists, which stay
 * unchanged after construction. Progress is simulated apart from them: a coroutine takes its own
 * copy of the downloads and pushes a batch each second until its stream ends.
 */
#include "app/model/MockLibrary.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "app/display/LibraryTexts.hpp"
#include "base/async/Task.hpp"
#include "ui/Localized.hpp"
#include "ui/MainExecutor.hpp"
#include "ui/Scheduler.hpp"
#include "ui/models/CatalogueLayout.hpp"

namespace pellora::app {

using ui::ActivityItem;
using ui::ActivityPhase;
using ui::Artwork;
using ui::Availability;
using ui::EpisodeModel;
using ui::MediaKind;
using ui::PlaceholderArt;
using ui::PosterItem;
using ui::Quality;
using ui::SeasonModel;
using ui::ShelfModel;
using ui::ShelfStyle;
using ui::WatchState;

// One row of invented title data. The strings are bare pointers read later as UTF-8, so they must
// point at literals and not at temporary text.
struct MockLibrary::Seed {
    const char* name;
    std::vector<const char*> genres;
    const char* symbol;
};

struct MockLibrary::Entry {
    PosterItem item;
    // Points into the static table of `seeds()`, which outlives the entries.
    const Seed* seed;
    // Equals both the row in the seed table and the position in `m_entries`; the index tables and
    // the modular formulas depend on that.
    int index = 0;
    // Zero for a movie, 1 to 4 for a series.
    int seasons = 0;
    // In minutes: a movie's length, or the base around which a series' episode lengths vary by
    // two.
    int runtime = 0;
    bool comingSoon = false;
    bool nextUp = false;
};

namespace {

// The order of the rows is data. The first 28 become series and the other 32 movies, and the
// tables below name rows by index. Inserting or moving a row therefore shifts the state, dates and
// downloads of the titles after it, while appending one leaves the existing titles as they are.
const std::vector<MockLibrary::Seed>& seeds() {
    static const std::vector<MockLibrary::Seed> table = {
        {"Harbor Lights", {"Drama"}, "sailboat.fill"},
        {"Northern Static", {"Sci-Fi", "Mystery"}, "antenna.radiowaves.left.and.right"},
        {"The Glass Orchard", {"Mystery"}, "leaf.fill"},
        {"Low Tide Society", {"Comedy"}, "water.waves"},
        {"Parallel Lines", {"Sci-Fi"}, "arrow.triangle.branch"},
        {"Salt & Ember", {"Drama"}, "flame.fill"},
        {"Midnight Cartographers", {"Fantasy"}, "map.fill"},
        {"Paper Kingdoms", {"Fantasy"}, "crown.fill"},
        {"Copper Valley", {"Western"}, "mountain.2.fill"},
        {"The Last Signal", {"Thriller"}, "dot.radiowaves.left.and.right"},
        {"Orbit House", {"Sci-Fi"}, "moon.stars.fill"},
        {"Velvet Hours", {"Drama"}, "theatermasks.fill"},
        {"Hollow Pines", {"Horror"}, "tree.fill"},
        {"Signal Fires", {"Adventure"}, "flame"},
        {"The Understudies", {"Comedy"}, "person.2.fill"},
        {"Neon Almanac", {"Crime"}, "building.2.fill"},
        {"Quiet Harbor", {"Drama"}, "water.waves"},
        {"Brass & Bone", {"Period"}, "gearshape.fill"},
        {"Winter Cartel", {"Crime"}, "snowflake"},
        {"Echo Station", {"Sci-Fi"}, "wave.3.right"},
        {"The Long Count", {"Documentary"}, "clock.fill"},
        {"Kite Season", {"Family"}, "wind"},
        {"Marrow Road", {"Thriller"}, "road.lanes"},
        {"Sunday Orchestra", {"Music"}, "music.note"},
        {"Daylight Rules", {"Comedy"}, "sun.max.fill"},
        {"Tidewater", {"Drama"}, "drop.fill"},
        {"Ghost Frequency", {"Horror"}, "headphones"},
        {"Atlas Rising", {"Adventure"}, "globe.europe.africa.fill"},
        {"Amber Skies", {"Drama"}, "sun.haze.fill"},
        {"The Cartographer's Daughter", {"Adventure"}, "map"},
        {"Static Bloom", {"Sci-Fi"}, "sparkles"},
        {"Night Ferry", {"Thriller"}, "ferry.fill"},
        {"Rust & Rain", {"Drama"}, "cloud.rain.fill"},
        {"A Quiet Departure", {"Drama"}, "airplane.departure"},
        {"Seven Lanterns", {"Fantasy"}, "light.beacon.max.fill"},
        {"Gravity of Home", {"Family"}, "house.fill"},
        {"The Salt Road", {"Adventure"}, "road.lanes"},
        {"Cold Open", {"Comedy"}, "film"},
        {"Lucky Hour", {"Comedy"}, "clock"},
        {"Blue Meridian", {"Adventure"}, "globe"},
        {"Small Hours", {"Drama"}, "moon.fill"},
        {"The Paper Moon Affair", {"Romance"}, "moon.circle.fill"},
        {"Fathom", {"Sci-Fi"}, "binoculars.fill"},
        {"Glass Season", {"Mystery"}, "circle.hexagongrid.fill"},
        {"Hush Protocol", {"Thriller"}, "lock.shield.fill"},
        {"Wild Frequency", {"Music"}, "guitars.fill"},
        {"Dust Bowl Hearts", {"Romance"}, "heart.fill"},
        {"Orchid Heist", {"Crime"}, "camera.macro"},
        {"Second Sunrise", {"Drama"}, "sunrise.fill"},
        {"The Ninth Floor", {"Horror"}, "building.fill"},
        {"Skyline Drifters", {"Comedy"}, "bicycle"},
        {"Marble Falls", {"Adventure"}, "figure.hiking"},
        {"Foxglove", {"Mystery"}, "pawprint.fill"},
        {"Lantern Street", {"Drama"}, "lamp.floor.fill"},
        {"Harvest Moon Motel", {"Horror"}, "bed.double.fill"},
        {"Kingfisher", {"Family"}, "bird.fill"},
        {"Tall Grass", {"Drama"}, "leaf"},
        {"Zero Gravity Blues", {"Sci-Fi"}, "figure.wave"},
        {"The Understudy's Gambit", {"Comedy"}, "theatermasks"},
        {"Midwinter", {"Drama"}, "snowflake"},
    };
    return table;
}

constexpr int kSeriesCount = 28;

template <std::size_t N>
bool contains(const std::array<int, N>& table, int i) {
    return std::find(table.begin(), table.end(), i) != table.end();
}

// The coming soon, queued, importing, missing and download tables share no index. Keep them
// disjoint: the constructor takes the first match, so a title listed twice would silently lose its
// later state.
constexpr std::array<int, 6> kComingSoon = {3, 20, 42, 50, 57, 58};
constexpr std::array<int, 2> kQueued = {14, 36};
constexpr std::array<int, 1> kImporting = {31};
constexpr std::array<int, 6> kMissing = {9, 16, 25, 37, 47, 54};
constexpr std::array<int, 8> kWatched = {7, 13, 21, 23, 29, 32, 38, 44};
// These must stay below `kSeriesCount` and out of the in-progress and watched tables, because the
// half-watched episode count applies only to a series whose own state is unwatched.
constexpr std::array<int, 8> kNextUp = {2, 5, 8, 12, 15, 19, 22, 24};
// The pack episodes that get a download record of their own. They have to match the episodes
// `seasonModels` marks as downloading, which looks their fraction up by id.
constexpr std::array<int, 2> kPackEpisodes = {3, 4};

struct PackRow {
    int index;
    int season;
    double fraction;
};
// The season must exist for its title. Title 6 has 6 % 4 + 1 = 3 seasons, so its pack of season 2
// fits.
constexpr std::array<PackRow, 3> kSeasonPacks = {{{1, 1, 0.42}, {6, 2, 0.36}, {10, 1, 0.71}}};

struct MovieRow {
    int offset;  // seed index minus the series count
    double fraction;
};
// With 28 series, the offsets 2, 5 and 11 name the titles 30, 33 and 39.
constexpr std::array<MovieRow, 3> kMovieDownloads = {{{2, 0.012}, {5, 0.58}, {11, 0.23}}};

struct ProgressRow {
    int index;
    double fraction;
};
constexpr std::array<ProgressRow, 7> kInProgress = {
    {{0, 0.35}, {4, 0.62}, {11, 0.12}, {17, 0.8}, {28, 0.62}, {34, 0.27}, {40, 0.9}}};

// Returns a pointer into the constant table, or null when the title has no pack, so callers may
// keep it without owning it.
const PackRow* packFor(int i) {
    for (const auto& row : kSeasonPacks)
        if (row.index == i) return &row;
    return nullptr;
}

const MovieRow* movieDownloadFor(int i) {
    for (const auto& row : kMovieDownloads)
        if (row.offset + kSeriesCount == i) return &row;
    return nullptr;
}

std::optional<double> inProgressFor(int i) {
    for (const auto& row : kInProgress)
        if (row.index == i) return row.fraction;
    return std::nullopt;
}

// Of six consecutive titles three get 1080p, and one each gets 720p, UHD and UHD with HDR. Title
// 31 gives 31 % 6 = 1 and so UHD with HDR.
Quality qualityCycle(int i) {
    switch (i % 6) {
        case 1:
            return Quality::uhdHDR;
        case 2:
            return Quality::p720;
        case 4:
            return Quality::uhd;
        default:
            return Quality::p1080;
    }
}

// The lengths of this array and the three after it are repeated as literal moduli where they are
// read: 6, 24, 5 and 12. Change a length and its modulus together.
const std::array<const char*, 6> kOverviews = {
    "An unexpected arrival forces everyone to reconsider what they thought they knew.",
    "Old loyalties are tested when a secret from the past resurfaces.",
    "A routine job turns into something far bigger than anyone planned for.",
    "Two strangers cross paths on the worst night of the year.",
    "The town prepares for a storm, and for the truth that comes with it.",
    "A hard choice splits the group just as time runs out.",
};

const std::array<const char*, 24> kEpisodeTitles = {
    "Pilot",
    "The Long Way Down",
    "Static",
    "Dead Reckoning",
    "What the Tide Brings",
    "Small Hours",
    "Paper Lanterns",
    "A Fire in March",
    "Strangers on the Pier",
    "The Understudy",
    "Cold Open",
    "Low Orbit",
    "Foxglove",
    "Safe Harbor",
    "Breaking Weather",
    "The Quiet Room",
    "Second Sunrise",
    "Letters Home",
    "Ghost Light",
    "Marrow",
    "Salt Road",
    "Open Water",
    "The Long Count",
    "Homecoming",
};

const std::array<const char*, 5> kCertifications = {"TV-14", "TV-MA", "PG-13", "R", "TV-PG"};

const std::array<const char*, 12> kPerformers = {
    "Mara Ellison", "Theo Vance",    "Iris Calloway", "Jonah Reyes",  "Priya Holt",   "Callum Frost",
    "Nadia Brooks", "Emil Sorensen", "Leah Okafor",   "Rafael Quinn", "Saoirse Lane", "Dev Marlowe",
};

// Pads to two digits, so 3 becomes "t03" and text order matches index order. The Coming Soon sort
// relies on this, and it holds up to index 99.
QString titleId(int i) { return QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')); }

// Steps around the colour wheel and keeps only the fraction. Title 12 gives 12 * 0.0861 + 0.03 =
// 1.0632, hence a hue of 0.0632.
double hueFor(int i) {
    const double x = i * 0.0861 + 0.03;
    return x - std::floor(x);
}

}  // namespace

// Records title downloads while building the entries and the pack episodes afterwards, so
// `m_downloads` holds titles 1, 6, 10, 30, 33 and 39, then six episodes. That order matters: a
// record's position sets its age in the activity list and its phase in the speed curve. The
// scheduler may be null, since the first progress stream then makes one.
MockLibrary::MockLibrary(QDateTime now, std::shared_ptr<ui::Scheduler> scheduler)
    : m_now(std::move(now)), m_scheduler(std::move(scheduler)) {
    const auto& table = seeds();
    m_entries.reserve(table.size());
    for (int i = 0; i < static_cast<int>(table.size()); ++i) {
        const Seed& seed = table[static_cast<std::size_t>(i)];
        const bool series = i < kSeriesCount;
        const QString id = titleId(i);
        const int seasons = series ? (i % 4) + 1 : 0;
        // Series cycle through 38, 45, 52 and 59 minutes and movies fall between 88 and 141. Movie
        // 28 gets 88 + 308 % 54 = 126.
        const int runtime = series ? 38 + 7 * (i % 4) : 88 + ((11 * i) % 54);
        const int year = 2014 + ((7 * i) % 12);
        // Counts back in steps of eight hours, from 8 hours to 30 days. As 37 and 90 share no
        // factor, the 60 titles all get different times; title 1 is 1 + 37 = 38 steps, or 304
        // hours, old.
        const QDateTime addedAt = m_now.addSecs(-static_cast<qint64>(1 + ((37 * i) % 90)) * 28800);
        const double hue = hueFor(i);
        const QString symbol = QString::fromUtf8(seed.symbol);
        const Artwork poster = Artwork::generated({hue, symbol, i});
        const Artwork backdrop = Artwork::generated({hue + 0.02, symbol, i + 1});

        Availability availability = Availability::local;
        std::optional<double> downloadFraction;
        const PackRow* pack = series ? packFor(i) : nullptr;
        const MovieRow* movieDownload = series ? nullptr : movieDownloadFor(i);
        if (contains(kComingSoon, i)) {
            availability = Availability::unaired;
        } else if (pack || movieDownload) {
            availability = Availability::downloading;
            downloadFraction = pack ? pack->fraction : movieDownload->fraction;
        } else if (contains(kQueued, i)) {
            availability = Availability::queued;
        } else if (contains(kImporting, i)) {
            availability = Availability::importing;
        } else if (contains(kMissing, i)) {
            availability = Availability::missing;
        }

        WatchState watch = WatchState::unwatched();
        // Progress is looked up first and would win over the watched table if a title stood in
        // both.
        if (const auto f = inProgressFor(i)) {
            watch = WatchState::inProgress(*f);
        } else if (contains(kWatched, i)) {
            watch = WatchState::watched();
        }

        std::optional<Quality> quality;
        // Only a title with a file, ready or being imported, has a quality. Readers of the other
        // titles must supply a fallback.
        if (availability == Availability::local || availability == Availability::importing) quality = qualityCycle(i);

        QString subtitle;
        if (contains(kComingSoon, i)) {
            // Arrival lies 6 to 41 days ahead. Title 3 gives 6 + 5 * 3 = 21 days.
            const QDateTime arrives = m_now.addSecs(static_cast<qint64>(6 + 5 * (i % 8)) * 86400);
            subtitle = ui::localized("Arrives %1").arg(ui::layout::shortDateText(arrives));
        } else if (series) {
            subtitle = QString::number(year) + QStringLiteral(" \u00B7 ") + seasonsText(seasons);
        } else {
            subtitle = QString::number(year) + QStringLiteral(" \u00B7 ") + ui::layout::runtimeText(runtime);
        }

        PosterItem::Fields fields;
        fields.id = id;
        fields.kind = series ? MediaKind::series : MediaKind::movie;
        fields.title = QString::fromUtf8(seed.name);
        fields.subtitle = subtitle;
        fields.year = year;
        fields.addedAt = addedAt;
        fields.poster = poster;
        fields.backdrop = backdrop;
        fields.watch = watch;
        fields.availability = availability;
        fields.downloadFraction = downloadFraction;
        fields.quality = quality;
        for (const char* genre : seed.genres) fields.genres.push_back(QString::fromUtf8(genre));
        fields.isInLibrary = false;

        // `fields` is moved from here, so the code below reads the id and the seed's name instead
        // of going back to it.
        m_entries.push_back(Entry{PosterItem(std::move(fields)), &seed, i, seasons, runtime, contains(kComingSoon, i),
                                  series && contains(kNextUp, i)});

        if (availability != Availability::downloading) continue;
        const QString name = QString::fromUtf8(seed.name);
        if (pack) {
            // A record for a whole title uses the title's id as its progress id as well; the pack
            // episodes further down use an episode id, which keeps the two kinds of update apart.
            m_downloads.push_back(Download{id, id, name + QStringLiteral(" \u00B7 S%1 pack").arg(pack->season),
                                           pack->fraction, 30.0 * i + 5400, 9'400'000, i + 48, Quality::p1080,
                                           std::nullopt});
        } else {
            const double f = movieDownload->fraction;
            // A movie that has barely begun gets a fixed 4300 seconds. The others scale with the
            // index, so title 33 takes 20 * 33 + 2400 = 3060.
            m_downloads.push_back(Download{id, id, name, f, f < 0.05 ? 4300.0 : 20.0 * i + 2400, 14'200'000,
                                           31 + (i % 17), (i % 2 == 1) ? Quality::p1080 : Quality::uhdHDR,
                                           std::nullopt});
        }
    }

    // Each pack also gets two episode records, one 0.1 ahead of the pack and one 0.1 behind. Title
    // 1's pack at 0.42 gives 0.52 for episode 3 and 0.32 for episode 4. A pack's fraction should
    // therefore stay between 0.1 and 0.9.
    for (const auto& row : kSeasonPacks) {
        const int i = row.index;
        const QString id = titleId(i);
        const QString name = QString::fromUtf8(table[static_cast<std::size_t>(i)].name);
        const int perSeason = 8 + 2 * (i % 3);
        for (int m = 0; m < 2; ++m) {
            const int e = kPackEpisodes[static_cast<std::size_t>(m)];
            // Seasons have 8, 10 or 12 episodes, so this skips nothing unless the season length or
            // `kPackEpisodes` changes.
            if (perSeason < e) continue;
            m_downloads.push_back(Download{ui::episodeProgressId(id, row.season, e), id,
                                           name + QStringLiteral(" \u00B7 S%1E%2").arg(row.season).arg(e),
                                           row.fraction + 0.1 - 0.2 * m, 600.0 + 240 * m, 8'100'000.0 - 1'900'000.0 * m,
                                           i + 22 + 7 * m, Quality::p1080, EpisodeRef{row.season, e}});
        }
    }
}

// Defined here because `Entry` is complete only in this file, and destroying `m_entries` needs the
// complete type.
MockLibrary::~MockLibrary() = default;

std::vector<PosterItem> MockLibrary::items() const {
    std::vector<PosterItem> result;
    result.reserve(m_entries.size());
    for (const auto& entry : m_entries) result.push_back(entry.item);
    return result;
}

std::vector<ShelfModel> MockLibrary::shelves() const {
    std::vector<PosterItem> continueWatching;
    std::vector<PosterItem> nextUp;
    std::vector<PosterItem> downloading;
    std::vector<PosterItem> soon;
    // One pass fills four shelves, and a title may land on more than one. Where a shelf needs its
    // own subtitle it changes a copy, so the entry keeps the original for the library and the
    // details.
    for (const auto& entry : m_entries) {
        if (const auto f = entry.item.watch.fraction()) {
            PosterItem item = entry.item;
            // Whole minutes, rounded down. Title 11 has 59 minutes at 0.12, so 51.92 becomes 51;
            // it has 4 seasons and an odd index, which gives season 3, and 11 % 5 + 2 gives
            // episode 3.
            const auto minutes = static_cast<std::int64_t>(entry.runtime * (1.0 - *f));
            if (entry.item.kind == MediaKind::series) {
                const int season = std::max(1, entry.seasons - (entry.index % 2));
                item.subtitle = QStringLiteral("S%1 \u00B7 E%2 \u00B7 ").arg(season).arg((entry.index % 5) + 2) +
                                minutesLeftText(minutes);
            } else {
                item.subtitle = minutesLeftText(minutes);
            }
            continueWatching.push_back(std::move(item));
        }
        if (entry.nextUp) {
            PosterItem item = entry.item;
            item.subtitle = ui::localized("Up next \u00B7 S%1 \u00B7 E%2")
                                .arg(std::max(1, entry.seasons))
                                .arg((entry.index % 4) + 1);
            nextUp.push_back(std::move(item));
        }
        if (entry.item.availability == Availability::queued || entry.item.availability == Availability::downloading)
            downloading.push_back(entry.item);
        if (entry.comingSoon) soon.push_back(entry.item);
    }
    std::sort(soon.begin(), soon.end(), [](const PosterItem& a, const PosterItem& b) { return a.id < b.id; });

    std::vector<const Entry*> byAdded;
    // Sorts pointers so that no posters are copied for titles that don't make the shelf. They stay
    // valid because this method leaves `m_entries` alone.
    for (const auto& entry : m_entries) byAdded.push_back(&entry);
    std::stable_sort(byAdded.begin(), byAdded.end(),
                     [](const Entry* a, const Entry* b) { return a->item.addedAt > b->item.addedAt; });
    std::vector<PosterItem> recent;
    for (const Entry* entry : byAdded) {
        // The limit counts titles taken, not titles looked at, so the ones skipped for lacking a
        // file don't shorten the shelf.
        if (recent.size() >= 14) break;
        if (entry->item.availability == Availability::local && !entry->comingSoon) recent.push_back(entry->item);
    }

    std::vector<ShelfModel> result;
    // The order of these calls is the order of the returned list. A shelf with no items is still
    // included.
    result.push_back({QStringLiteral("continue"), ui::localized("Continue Watching"), std::nullopt, ShelfStyle::wide,
                      std::move(continueWatching), false});
    result.push_back({QStringLiteral("nextup"), ui::localized("Next Up"),
                      ui::localized("New episodes of shows you follow"), ShelfStyle::poster, std::move(nextUp), false});
    result.push_back({QStringLiteral("downloading"), ui::localized("Downloading Now"),
                      ui::localized("Press Play on anything with a ring"), ShelfStyle::poster, std::move(downloading),
                      false});
    result.push_back({QStringLiteral("recent"), ui::localized("Recently Added"), std::nullopt, ShelfStyle::poster,
                      std::move(recent), true});
    result.push_back({QStringLiteral("soon"), ui::localized("Coming Soon"), std::nullopt, ShelfStyle::poster,
                      std::move(soon), false});
    return result;
}

// Derives a series' episodes from its title's state. It numbers episodes continuously across
// seasons, marks the first `watchedCount` as watched and gives the title's progress to the next
// one. Availability is decided separately, by season and by title.
std::vector<SeasonModel> MockLibrary::seasonModels(const Entry& entry) const {
    const int i = entry.index;
    const int seasonCount = std::max(1, entry.seasons);
    const int perSeason = 8 + 2 * (i % 3);
    const int total = perSeason * entry.seasons;
    const WatchState& titleWatch = entry.item.watch;

    int watchedCount = 0;
    std::optional<double> progress = titleWatch.fraction();
    switch (titleWatch.kind()) {
        case WatchState::Kind::watched:
            watchedCount = total;
            break;
        case WatchState::Kind::unwatched:
            // A followed series counts as half watched. Title 2 has 3 seasons of 12, so 18 of 36
            // are watched and season 2, episode 7 comes next.
            watchedCount = entry.nextUp ? (total < 2 ? 1 : total / 2) : 0;
            break;
        case WatchState::Kind::inProgress:
            // The factor 0.8 keeps the count below the total, leaving an episode to be in
            // progress. Title 4 has 10 episodes at 0.62, so 4.96 becomes 4 watched and episode 5
            // carries the 0.62.
            watchedCount = static_cast<int>(total * *progress * 0.8);
            break;
    }
    const std::optional<double> current = progress ? std::optional(std::clamp(*progress, 0.1, 0.9)) : std::nullopt;
    const PackRow* pack = packFor(i);
    // A pack title has no quality of its own while it downloads, so its finished episodes are
    // shown as 1080p.
    const Quality ready = entry.item.quality.value_or(Quality::p1080);
    const PlaceholderArt& art = entry.item.poster.placeholder();

    std::vector<SeasonModel> seasons;
    for (int n = 1; n <= seasonCount; ++n) {
        const int offset = (n - 1) * perSeason;
        const bool packSeason = pack && pack->season == n;
        SeasonModel season{n, {}};
        for (int e = 1; e <= perSeason; ++e) {
            const int absolute = offset + e;
            EpisodeModel episode;
            episode.id = ui::episodeProgressId(entry.item.id, n, e);
            episode.season = n;
            episode.number = e;
            episode.title = QString::fromUtf8(kEpisodeTitles[static_cast<std::size_t>((5 * i + offset + e) % 24)]);
            episode.overview = QString::fromUtf8(kOverviews[static_cast<std::size_t>((i + offset + e) % 6)]);
            episode.runtimeMinutes = entry.runtime + 2 * (e % 3) - 2;
            // The last episode of the last season airs at `m_now`; earlier ones go back a week
            // each and earlier seasons 120 days each. In a series with 2 seasons of 10, the first
            // episode aired 63 + 120 = 183 days ago. The longest season spans 77 days, so seasons
            // don't overlap.
            episode.airDate =
                m_now.addSecs(static_cast<qint64>((e - perSeason) * 7 + (n - entry.seasons) * 120) * 86400);
            episode.still = Artwork::generated({art.hue + 0.012 * e, art.symbol, n + e});
            if (absolute <= watchedCount) {
                episode.watch = WatchState::watched();
            } else if (absolute == watchedCount + 1 && current) {
                episode.watch = WatchState::inProgress(*current);
            }

            // The title's coming-soon state is tested first and covers all its episodes. After it
            // a pack decides for its own season only, and the title's other seasons fall through
            // to the last branch as ready.
            if (entry.comingSoon) {
                episode.availability = Availability::unaired;
            } else if (packSeason) {
                // The pack season shows each stage at once: episodes 1 and 2 ready, 3 and 4
                // downloading, 5 and 6 queued, the rest missing.
                if (e <= 2) {
                    episode.availability = Availability::local;
                    episode.quality = ready;
                } else if (e <= 4) {
                    episode.availability = Availability::downloading;
                    double fraction = 0.3;
                    // Starts from the same fraction as the episode's activity row. The 0.3 remains
                    // only if no record carries this id.
                    for (const auto& download : m_downloads) {
                        if (download.progressID == episode.id) {
                            fraction = download.startFraction;
                            break;
                        }
                    }
                    episode.downloadFraction = fraction;
                } else if (e <= 6) {
                    episode.availability = Availability::queued;
                } else {
                    episode.availability = Availability::missing;
                }
            } else if (entry.item.availability == Availability::queued) {
                // Only the newest season waits in the queue. Title 14 has 3 seasons, so the first
                // two are ready.
                if (n == entry.seasons) {
                    episode.availability = Availability::queued;
                } else {
                    episode.availability = Availability::local;
                    episode.quality = ready;
                }
            } else if (entry.item.availability == Availability::missing) {
                episode.availability = Availability::missing;
            } else {
                episode.availability = Availability::local;
                episode.quality = ready;
            }
            season.episodes.push_back(std::move(episode));
        }
        seasons.push_back(std::move(season));
    }
    return seasons;
}

// Gives `nullopt` for an unknown id. A series gets seasons and perhaps a resume point at an
// episode; a movie gets a tagline and, once it has a file, the file's details.
std::optional<ui::TitleDetail> MockLibrary::titleDetail(const QString& id) const {
    const auto found =
        std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& entry) { return entry.item.id == id; });
    if (found == m_entries.end()) return std::nullopt;
    const Entry& entry = *found;
    const int i = entry.index;

    ui::TitleDetail detail{entry.item, std::nullopt, {}, {}, std::nullopt, std::nullopt, {}, {}, std::nullopt, {}};
    detail.overview = QString::fromUtf8(kOverviews[static_cast<std::size_t>(i % 6)]) + QLatin1Char(' ') +
                      QString::fromUtf8(kOverviews[static_cast<std::size_t>((i + 3) % 6)]);
    // The steps 0, 5, 10, 15 and 20 differ modulo 12, so the five performers are five different
    // people. Title 1 takes rows 3, 8, 1, 6 and 11.
    for (int k = 0; k < 5; ++k)
        detail.cast.push_back(QString::fromUtf8(kPerformers[static_cast<std::size_t>((3 * i + 5 * k) % 12)]));
    detail.certification = QString::fromUtf8(kCertifications[static_cast<std::size_t>(i % 5)]);
    // Scores run from 6.4 to 8.9; title 1 gets 6.4 + 0.7 = 7.1.
    detail.score = 6.4 + ((7 * i) % 26) / 10.0;
    detail.runtimeMinutes = entry.runtime;

    if (entry.item.kind == MediaKind::series) {
        detail.seasons = seasonModels(entry);
        if (entry.item.watch.kind() != WatchState::Kind::watched) {
            // Points into `detail.seasons`, which must not be changed until the resume point has
            // been built from it.
            const EpisodeModel* first = nullptr;
            for (const auto& season : detail.seasons) {
                for (const auto& episode : season.episodes) {
                    if (episode.watch.kind() != WatchState::Kind::watched &&
                        episode.availability != Availability::unaired) {
                        first = &episode;
                        break;
                    }
                }
                // The inner break leaves only the episode loop; without this one a later season
                // would replace the episode found.
                if (first) break;
            }
            // A series that is neither started nor in Next Up offers no resume point, although it
            // has an unwatched episode.
            const bool waiting = entry.item.watch.kind() == WatchState::Kind::unwatched && !entry.nextUp;
            if (first && !waiting) {
                // An episode not yet begun resumes from zero. For title 4, episode 5 runs 40
                // minutes at 0.62, which leaves 15.2 and is shown as 15.
                const double fraction = first->watch.fraction().value_or(0.0);
                detail.resume =
                    ui::ResumePoint{QStringLiteral("S%1 \u00B7 E%2").arg(first->season).arg(first->number), fraction,
                                    static_cast<std::int64_t>((1.0 - fraction) * first->runtimeMinutes)};
            }
        }
    } else {
        detail.tagline = ui::localized("Some stories find you.");
        if (const auto f = entry.item.watch.fraction())
            detail.resume = ui::ResumePoint{QString(), *f, static_cast<std::int64_t>((1.0 - *f) * entry.runtime)};
        if (entry.item.availability == Availability::local && entry.item.quality) {
            const Quality& q = *entry.item.quality;
            const QString hdr = q.hdr ? QStringLiteral(" HDR10") : QString();
            const QString lines = q.resolution == Quality::Resolution::uhd
                                      ? QStringLiteral("2160")
                                      : QString::number(ui::rawValue(q.resolution));
            detail.fileInfo.push_back(lines + QStringLiteral("p") + hdr);
            detail.fileInfo.push_back(q.resolution == Quality::Resolution::uhd ? QStringLiteral("HEVC")
                                                                               : QStringLiteral("H.264"));
            detail.fileInfo.push_back(q.hdr ? QStringLiteral("Atmos") : QStringLiteral("5.1"));
            // The size follows from the length alone: 126 minutes give 16.8 GB.
            detail.fileInfo.push_back(QString::asprintf("%.1f GB", entry.runtime / 7.5));
        }
    }
    return detail;
}

// Lists the downloads first, then one row each for searching, importing and subtitles, then the
// finished titles and a failure. Rows are grouped this way and not sorted by date.
std::vector<ActivityItem> MockLibrary::activityItems() const {
    std::vector<ActivityItem> result;
    // The explicit return type avoids copying an entry on each call. The lookup expects a match,
    // which holds because the constructor takes the title ids of downloads from the same `titleId`
    // as the entries.
    const auto entryFor = [&](const QString& id) -> const Entry& {
        return *std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.item.id == id; });
    };
    for (std::size_t k = 0; k < m_downloads.size(); ++k) {
        const Download& download = m_downloads[k];
        const Entry& entry = entryFor(download.titleID);
        result.push_back(ActivityItem{
            download.progressID, download.titleID, download.label,
            download.episode ? ui::localized("Season pack, episodes import as they finish") : entry.item.subtitle,
            entry.item.poster, ActivityPhase::downloading, download.startFraction, download.totalSeconds,
            download.baseSpeed, download.peers, download.quality, m_now.addSecs(-420 * static_cast<qint64>(k)),
            std::nullopt});
    }
    // Builds a row with no live speed, time left or peers. `index` is used directly as a position
    // in `m_entries`, so it must be within the seed table.
    const auto fixed = [&](QString id, int index, QString title, QString detail, ActivityPhase phase, double fraction,
                           std::optional<Quality> quality, qint64 secondsAgo, std::optional<QString> failure) {
        const Entry& entry = m_entries[static_cast<std::size_t>(index)];
        result.push_back(ActivityItem{std::move(id), entry.item.id, std::move(title), std::move(detail),
                                      entry.item.poster, phase, fraction, std::nullopt, std::nullopt, std::nullopt,
                                      quality, m_now.addSecs(-secondsAgo), std::move(failure)});
    };
    const auto name = [&](int index) { return m_entries[static_cast<std::size_t>(index)].item.title; };

    fixed(QStringLiteral("act-search"), 21, name(21) + QStringLiteral(" \u00B7 S1E1"),
          ui::localized("Searching 6 indexers for the best stream-friendly release"), ActivityPhase::searching, 0,
          std::nullopt, 20, std::nullopt);
    // The phase follows the title's state: if 31 left the importing table, the row would read as
    // ready.
    fixed(QStringLiteral("act-import"), 31, name(31), ui::localized("Verifying and renaming into your Movies folder"),
          m_entries[31].item.availability == Availability::importing ? ActivityPhase::importing : ActivityPhase::ready,
          1, Quality::p1080, 95, std::nullopt);
    fixed(QStringLiteral("act-sub"), 35, name(35), ui::localized("Finding English subtitles"), ActivityPhase::subtitles,
          1, Quality::uhdHDR, 340, std::nullopt);
    // Finished rows are five hours apart, from 2 to 37 hours ago. Each index here names a title
    // with a file, so its real quality is shown.
    constexpr std::array<int, 8> kDone = {0, 4, 11, 28, 38, 17, 48, 2};
    for (int k = 0; k < static_cast<int>(kDone.size()); ++k) {
        const int e = kDone[static_cast<std::size_t>(k)];
        fixed(QStringLiteral("done-%1").arg(e), e, name(e),
              k % 2 == 0 ? ui::localized("Imported to your library") : ui::localized("Imported, subtitles added"),
              ActivityPhase::ready, 1, m_entries[static_cast<std::size_t>(e)].item.quality.value_or(Quality::p1080),
              static_cast<qint64>(2 + 5 * k) * 3600, std::nullopt);
    }
    fixed(QStringLiteral("fail-1"), 49, name(49), ui::localized("Couldn't find a healthy source"),
          ActivityPhase::failed, 0, std::nullopt, 32400,
          ui::localized(
              "None of the 14 releases we found had enough people sharing them. We'll keep checking and start it as "
              "soon as one is healthy."));
    return result;
}

// Advances the simulation by one step. `fractions` runs parallel to `downloads`, needs one value
// for each, and is updated in place so that the next call continues from it.
ui::ProgressBatch MockLibrary::progressBatch(const std::vector<Download>& downloads, std::vector<double>& fractions,
                                             double t) {
    ui::ProgressBatch batch;
    batch.reserve(downloads.size());
    for (std::size_t k = 0; k < downloads.size(); ++k) {
        const Download& download = downloads[k];
        // Swings the speed between 0.65 and 1.35 of its base over about 19 steps. Adding `k`
        // shifts the curve, so the downloads don't speed up and slow down together.
        const double factor = 1 + 0.35 * std::sin(static_cast<double>(k) + t / 3);
        const double speed = download.baseSpeed * factor;
        // A step covers 14 seconds of the download's nominal time. The first record lasts 5430
        // seconds, so at factor 1 it goes from 0.42 to about 0.4226, and the time left falls from
        // 3149 to 3135 seconds.
        double fraction = fractions[k] + factor / download.totalSeconds * 14;
        // A simulated download starts over instead of finishing.
        if (fraction >= 1) fraction = 0.02;
        fractions[k] = fraction;
        const double left = download.totalSeconds * (1 - fraction) / factor;
        batch.push_back(ui::ProgressUpdate{download.progressID, fraction, left, speed});
    }
    return batch;
}

namespace {

// Takes everything by value, so the coroutine can outlive the library that started it. Each stream
// keeps its own fractions and begins again from the downloads' starting values.
asio::awaitable<void> produceProgress(std::vector<MockLibrary::Download> downloads,
                                      base::AsyncQueue<ui::ProgressBatch>::Producer producer,
                                      std::shared_ptr<ui::Scheduler> scheduler) {
    std::vector<double> fractions;
    fractions.reserve(downloads.size());
    for (const auto& download : downloads) fractions.push_back(download.startFraction);
    double t = 0;
    for (;;) {
        const auto state = co_await asio::this_coro::cancellation_state;
        // Checked before each push, so nothing is sent once the task is cancelled or the stream
        // has ended. The first batch goes out at once, before any sleep.
        if (state.cancelled() != asio::cancellation_type::none || producer.isTerminated()) co_return;
        producer.push(MockLibrary::progressBatch(downloads, fractions, t));
        try {
            co_await scheduler->sleep(std::chrono::seconds(1));
        } catch (...) {
            co_return;  // only cancellation ends a sleep early
        }
        t += 1;
    }
}

}  // namespace

base::AsyncQueue<ui::ProgressBatch> MockLibrary::progressUpdates() {
    // Made on first use when the constructor was given none, and then kept for later streams.
    if (!m_scheduler) m_scheduler = std::make_shared<ui::QtScheduler>();
    auto [queue, producer] = base::AsyncQueue<ui::ProgressBatch>::create(base::Buffering::unbounded());
    auto task = base::spawnTask(ui::mainExecutor(), produceProgress(m_downloads, producer, m_scheduler));
    // Ends the producing task along with the stream; otherwise it would sleep on until its next
    // check.
    producer.onTermination([task](base::Termination) { task.cancel(); });
    // A structured binding is not moved implicitly on return, so the move has to be written out.
    return std::move(queue);
}

// This and the three below compute their answer when first awaited, not when called, so the
// library must still exist then.
asio::awaitable<std::vector<ShelfModel>> MockLibrary::homeShelves() { co_return shelves(); }

asio::awaitable<std::vector<PosterItem>> MockLibrary::library() { co_return items(); }

asio::awaitable<std::optional<ui::TitleDetail>> MockLibrary::detail(QString id) { co_return titleDetail(id); }

asio::awaitable<std::vector<ActivityItem>> MockLibrary::activity() { co_return activityItems(); }

}  // namespace pellora::app
