/*
 * Creates the demo's library entries through the core repositories, so they are stored like other
 * titles. installTitles writes the preset profiles, looks for the two demo titles by kind and
 * external id, and adds what it does not find. install runs that first, then writes the indexer
 * row and stores its key. Apart from the constant indexer id nothing is kept between calls: what
 * an earlier run left is found again in the database.
 */
#include "engine/demo/DemoLibrary.hpp"

#include <ctime>
#include <optional>
#include <vector>

#include "core/decisions/PresetProfileSeeding.hpp"
#include "core/decisions/QualityProfilePresets.hpp"
#include "core/library/SqlLibraryRepository.hpp"
#include "core/records/Indexer.hpp"
#include "core/records/SqlIndexerRepository.hpp"

namespace pellora::engine::DemoLibrary {
namespace {

constexpr std::string_view kSeriesOverview =
    "A synthetic test pattern in three short episodes. Generated on your computer for demos: no real content, "
    "nothing downloaded from the internet.";
constexpr std::string_view kMovieOverview = "A short synthetic feature, generated on your computer for demos.";

// Midnight of a day of January 2026 in the machine's time zone (days past 31 run on into
// February); none when the time zone cannot express it.
std::optional<base::Date> localMidnight(int januaryDay) {
    // Value initialisation leaves hour, minute and second at zero, which makes the result
    // midnight.
    std::tm fields{};
    fields.tm_year = 2026 - 1900;
    fields.tm_mon = 0;
    fields.tm_mday = januaryDay;
    fields.tm_isdst = -1;  // whatever the zone's rules say for that day
    const std::time_t seconds = std::mktime(&fields);
    // -1 is also a real time, one second before the epoch, but no midnight in 2026 can equal it,
    // so here it only means failure.
    if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
    return base::Date{std::chrono::seconds(seconds)};
}

// The kind decides which external id is filled: a film gets only the TMDB id, a series only the
// TVDB id and a monitor mode. The title's own id is random on every call, so a later run can
// recognise the title only by that external id.
core::Title demoTitle(core::TitleKind kind, std::string_view name, std::string overview, std::string status) {
    return core::Title::make({
        .id = base::Uuid::random(),
        .kind = kind,
        .tmdbId = kind == core::TitleKind::movie ? std::optional<std::int64_t>(movieTMDBID) : std::nullopt,
        .tvdbId = kind == core::TitleKind::series ? std::optional<std::int64_t>(seriesTVDBID) : std::nullopt,
        .title = std::string(name),
        .year = 2026,
        .overview = std::move(overview),
        .status = std::move(status),
        .monitored = true,
        .monitorMode = kind == core::TitleKind::series ? std::optional(core::MonitorMode::all) : std::nullopt,
        .qualityProfileId = core::QualityProfilePresets::balanced().id,
        .addedAt = base::currentDate(),
        .createdAt = base::currentDate(),
        .updatedAt = base::currentDate(),
    });
}

}  // namespace

const base::Uuid& indexerID() {
    // Parsed once, on the first call. The value must stay fixed so that repeated installs hand
    // upsert the same indexer id.
    static const base::Uuid id = *base::Uuid::parse("70656C6C-D3AD-4000-8000-000000000001");
    return id;
}

core::SeasonDraft seriesSeason() {
    static constexpr std::string_view titles[] = {"Colour Bars", "Sweep", "Signal Lock"};
    core::SeasonDraft season{.seasonNumber = 1, .monitored = true, .episodes = {}};
    // Numbers 1, 2 and 3 give 5, 12 and 19 January. The bound must match the length of titles,
    // which is indexed by number - 1.
    for (int number = 1; number <= 3; ++number) {
        season.episodes.push_back(core::EpisodeDraft{
            .episodeNumber = number,
            .absoluteNumber = std::nullopt,
            .airDate = localMidnight(5 + 7 * (number - 1)),
            .title = std::string(titles[number - 1]),
            .runtime = std::nullopt,
            .tvdbId = std::nullopt,
            .monitored = true,
        });
    }
    return season;
}

asio::awaitable<InstalledTitles> installTitles(core::AppDatabase database) {
    // Comes first because both drafts refer to the balanced preset by its id.
    co_await core::ensurePresetProfiles(database);

    core::SqlLibraryRepository library(database);
    const std::vector<core::Title> present = co_await library.titles(core::LibraryFilter{});
    std::optional<core::Title> series;
    std::optional<core::Title> movie;
    for (const auto& title : present) {
        // The first match wins, and a title without a TVDB id never compares equal.
        if (!series && title.kind == core::TitleKind::series && title.tvdbId == seriesTVDBID) series = title;
        if (!movie && title.kind == core::TitleKind::movie && title.tmdbId == movieTMDBID) movie = title;
    }
    // Each title is checked separately, so a run that failed between the two adds is completed by
    // the next one.
    if (!series) {
        core::Title draft = demoTitle(core::TitleKind::series, seriesName, std::string(kSeriesOverview), "ended");
        std::vector<core::SeasonDraft> seasons{seriesSeason()};
        series = co_await library.add(std::move(draft), std::move(seasons));
    }
    // The film has no release date, and a film without one is never wanted at the default
    // availability: "Download" would find nothing while "Play" streams it. It is out, whatever the
    // date, so it is wanted once announced; a film an older version installed is mended the same way.
    if (!movie) {
        core::Title draft = demoTitle(core::TitleKind::movie, movieName, std::string(kMovieOverview), "released");
        draft.minimumAvailability = core::MinimumAvailability::announced;
        movie = co_await library.add(std::move(draft), std::vector<core::SeasonDraft>{});
    } else if (movie->minimumAvailability != core::MinimumAvailability::announced) {
        // Reached only when the stored value differs, so a film already at announced costs no
        // write.
        movie->minimumAvailability = core::MinimumAvailability::announced;
        co_await library.save(*movie);
    }
    // Both optionals hold a value here, either found above or returned by add.
    co_return InstalledTitles{.series = std::move(*series), .movie = std::move(*movie)};
}

// The reference arguments are read after the first suspension, so the caller must keep them alive
// until the awaitable completes.
asio::awaitable<InstalledTitles> install(core::AppDatabase database, core::SecretStore& secrets,
                                         const base::Url& torznabURL, const std::string& apiKey) {
    InstalledTitles titles = co_await installTitles(database);
    const core::Indexer indexer =
        core::Indexer::torznab(std::string(indexerName), torznabURL, 25, 1, std::nullopt, indexerID());
    // The store outlives this call; the repository only borrows it.
    const std::shared_ptr<core::SecretStore> borrowed(std::shared_ptr<void>{}, &secrets);
    co_await core::SqlIndexerRepository(database, borrowed).upsert(indexer);
    // Runs only once the row is written: if upsert throws, the key is not stored.
    secrets.set(apiKey, indexer.credentialRef.value_or(""));
    co_return titles;
}

}  // namespace pellora::engine::DemoLibrary
