#include "previews/SampleCatalogueData.hpp"

#include <chrono>
#include <cstdint>
#include <string>

#include <QTimeZone>

namespace pellora::previews {

using ui::Artwork;
using ui::MediaKind;
using ui::PosterItem;

namespace {

struct Hit {
    const char* title;
    MediaKind kind;
    std::int64_t tmdbID;
    std::int64_t year;
    double hue;
};

PosterItem poster(const Hit& hit, int variant) {
    const bool movie = hit.kind == MediaKind::movie;
    const QString symbol = movie ? QStringLiteral("film") : QStringLiteral("tv");
    return PosterItem(PosterItem::Fields{
        .id = (movie ? QStringLiteral("movie:%1") : QStringLiteral("tv:%1")).arg(hit.tmdbID),
        .kind = hit.kind,
        .title = QString::fromUtf8(hit.title),
        .subtitle = hit.year > 0 ? QString::number(hit.year) : QString(),
        .year = hit.year,
        .addedAt = QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc()),
        .poster = Artwork::generated({.hue = hit.hue, .symbol = symbol, .variant = variant}),
        .backdrop = Artwork::generated({.hue = hit.hue, .symbol = symbol, .variant = variant + 1}),
    });
}

std::vector<PosterItem> posters(std::initializer_list<Hit> hits, int firstVariant) {
    std::vector<PosterItem> items;
    int variant = firstVariant;
    for (const Hit& hit : hits) items.push_back(poster(hit, variant++));
    return items;
}

}  // namespace

app::DiscoverSnapshot sampleDiscoverSnapshot() {
    app::DiscoverSnapshot snapshot;
    snapshot.featured = poster({"Tidewater", MediaKind::movie, 9101, 2026, 0.55}, 0);
    snapshot.trending = posters({{"Tidewater", MediaKind::movie, 9101, 2026, 0.55},
                                 {"The Quiet Coast", MediaKind::series, 9201, 2025, 0.08},
                                 {"Signal Fires", MediaKind::movie, 9102, 2025, 0.92},
                                 {"Parallel Lines", MediaKind::series, 9202, 2024, 0.33},
                                 {"Night Ferry", MediaKind::movie, 9103, 2026, 0.72},
                                 {"Orchard", MediaKind::movie, 9104, 2023, 0.25},
                                 {"Low Country", MediaKind::series, 9203, 2022, 0.47},
                                 {"Granite", MediaKind::movie, 9105, 2021, 0.64}},
                                1);
    snapshot.popularMovies = posters({{"Signal Fires", MediaKind::movie, 9102, 2025, 0.92},
                                      {"Orchard", MediaKind::movie, 9104, 2023, 0.25},
                                      {"Granite", MediaKind::movie, 9105, 2021, 0.64},
                                      {"A Map of Small Towns", MediaKind::movie, 9106, 2020, 0.15},
                                      {"Brightwater", MediaKind::movie, 9107, 2026, 0.84}},
                                     2);
    snapshot.popularSeries = posters({{"The Quiet Coast", MediaKind::series, 9201, 2025, 0.08},
                                      {"Parallel Lines", MediaKind::series, 9202, 2024, 0.33},
                                      {"Low Country", MediaKind::series, 9203, 2022, 0.47},
                                      {"Understory", MediaKind::series, 9204, 2019, 0.02}},
                                     3);
    snapshot.upcoming = posters(
        {{"Brightwater", MediaKind::movie, 9107, 2026, 0.84}, {"Second Spring", MediaKind::movie, 9108, 0, 0.4}}, 4);
    snapshot.genres = {{28, "Action"}, {35, "Comedy"}, {99, "Documentary"}, {18, "Drama"}, {878, "Science Fiction"}};
    snapshot.providers = {{.id = 8, .name = "Loopback Cinema"}, {.id = 9, .name = "Test Card Rentals"}};
    return snapshot;
}

std::vector<PosterItem> sampleFilteredPicks() {
    return posters({{"A Map of Small Towns", MediaKind::movie, 9106, 2020, 0.15},
                    {"Understory", MediaKind::series, 9204, 2019, 0.02},
                    {"Orchard", MediaKind::movie, 9104, 2023, 0.25},
                    {"Parallel Lines", MediaKind::series, 9202, 2024, 0.33},
                    {"Granite", MediaKind::movie, 9105, 2021, 0.64},
                    {"Second Spring", MediaKind::movie, 9108, 0, 0.4},
                    {"Night Ferry", MediaKind::movie, 9103, 2026, 0.72}},
                   5);
}

std::vector<app::CalendarEvent> sampleCalendarEvents(base::Date today) {
    using std::chrono::days;
    using Kind = app::CalendarEvent::Kind;
    struct Row {
        int day;
        const char* title;
        const char* subtitle;
        Kind kind;
    };
    const Row rows[] = {
        {-3, "The Quiet Coast", "S2 · E4 · Driftwood", Kind::episode},
        {0, "The Quiet Coast", "S2 · E5 · The Lighthouse Keeper", Kind::episode},
        {0, "Parallel Lines", "S1 · E8 · Crossing", Kind::episode},
        {0, "Low Country", "S3 · E1 · Homecoming", Kind::episode},
        {2, "Brightwater", "Digital release", Kind::movie},
        {4, "Understory", "S1 · E2 · Roots", Kind::episode},
        {7, "The Quiet Coast", "S2 · E6 · Fog Bank", Kind::episode},
        {9, "Second Spring", "In cinemas", Kind::movie},
        {11, "Parallel Lines", "S1 · E9 · Vanishing Point", Kind::episode},
    };
    std::vector<app::CalendarEvent> events;
    int index = 0;
    for (const Row& row : rows) {
        events.push_back({.id = "sample-event-" + std::to_string(index++),
                          .titleID = row.kind == Kind::movie ? "movie:9107" : "tv:9201",
                          .title = row.title,
                          .subtitle = row.subtitle,
                          .date = today + days(row.day),
                          .kind = row.kind});
    }
    return events;
}

std::vector<app::CatalogueResult> sampleSearchResults() {
    using core::TitleKind;
    std::vector<app::CatalogueResult> results{
        {.kind = TitleKind::movie,
         .tmdbID = 9101,
         .title = "Tidewater",
         .year = 2026,
         .overview = "A marine biologist returns to the island she left, the week the sea wall fails."},
        {.kind = TitleKind::series,
         .tmdbID = 9209,
         .title = "Tidewater Station",
         .year = 2023,
         .overview = "Six strangers keep a tidal research station running through one long winter, and "
                     "learn why the last crew left in a hurry."},
        {.kind = TitleKind::movie,
         .tmdbID = 9110,
         .title = "The Tide Tables",
         .year = 1998,
         .overview = "A harbour master's almanac predicts more than the tides."},
        {.kind = TitleKind::movie, .tmdbID = 9111, .title = "Tidewater Blues", .overview = ""},
    };
    results[0].existing = base::Uuid::parse("6f1c2a7e-0d4b-4c55-9a51-2a0e7d9b1c11");
    return results;
}

core::Title sampleAddedTitle(const app::CatalogueResult& result) {
    return core::Title::make({.id = base::Uuid::random(),
                              .kind = result.kind,
                              .tmdbId = result.tmdbID,
                              .title = result.title,
                              .year = result.year});
}

}  // namespace pellora::previews
