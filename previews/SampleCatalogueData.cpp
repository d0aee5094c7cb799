/*
 * Builds the fixed values that the preview program feeds to the scripted catalogue. Titles start
 * as `Hit` rows, which `poster` turns into full items and `posters` turns into numbered lists; the
 * discover, picks and details functions all go through these two. Calendar events, search results,
 * credits and grabs are written out as tables of their own. The functions share no state and can
 * be called in any order, but the lists repeat the same ids, so a title changed in one place needs
 * the same change in the others.
 */
#include "previews/SampleCatalogueData.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>

#include <QTimeZone>

#include "base/JSONValue.hpp"
#include "base/Uuid.hpp"
#include "ui/TextConversion.hpp"

namespace pellora::previews {

using ui::Artwork;
using ui::MediaKind;
using ui::PosterItem;

namespace {

// One title as a row of a table, kept to what differs between titles; `poster` derives the rest.
struct Hit {
    const char* title;
    // Picks both the id prefix and the drawn symbol, so a series entered as a movie gets a
    // different id as well as a different picture.
    MediaKind kind;
    // Unique only together with `kind`: the prefix in the item's id keeps a film and a series with
    // the same number apart.
    std::int64_t tmdbID;
    // 0 stands for no known year and leaves the subtitle empty.
    std::int64_t year;
    // The rows here stay between 0 and 1. A title repeats its hue in every list, which keeps its
    // colour the same from shelf to shelf.
    double hue;
};

// Makes the whole item from a row. Movie 9101 of 2026 becomes id "movie:9101" with subtitle
// "2026"; series 9201 becomes "tv:9201". The poster takes `variant` and the backdrop `variant +
// 1`, so the two drawings of one item differ although hue and symbol are the same. `addedAt` is a
// constant, not the current time, so it is equal for all items and on every run.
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

// Keeps the order of the rows and raises the variant by one for each. With a first variant of 1,
// the first item draws its poster with 1 and its backdrop with 2, and the second uses 2 and 3.
// Inserting a row therefore changes the artwork of every row after it.
std::vector<PosterItem> posters(std::initializer_list<Hit> hits, int firstVariant) {
    std::vector<PosterItem> items;
    int variant = firstVariant;
    for (const Hit& hit : hits) items.push_back(poster(hit, variant++));
    return items;
}

}  // namespace

// The shelves overlap on purpose of their ids: a title found on several of them has one id and one
// hue, but its variant follows its place on the shelf.
app::DiscoverSnapshot sampleDiscoverSnapshot() {
    app::DiscoverSnapshot snapshot;
    // The featured film also heads the trending shelf, there with variant 1 instead of 0.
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
    // "Signal Fires" is third in trending and gets variant 3 there; here it comes first and gets
    // 2.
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
    // "Second Spring" has year 0, which shows an announced title without a year beside one that
    // has it.
    snapshot.upcoming = posters(
        {{"Brightwater", MediaKind::movie, 9107, 2026, 0.84}, {"Second Spring", MediaKind::movie, 9108, 0, 0.4}}, 4);
    // The filtered Discover picture selects genre 18, so that id has to stay in this list for the
    // choice to match an entry.
    snapshot.genres = {{28, "Action"}, {35, "Comedy"}, {99, "Documentary"}, {18, "Drama"}, {878, "Science Fiction"}};
    snapshot.providers = {{.id = 8, .name = "Loopback Cinema"}, {.id = 9, .name = "Test Card Rentals"}};
    return snapshot;
}

// Serves two pictures: the titles of a filtered Discover, and the title hits that the search
// picture puts before its people. Films and series are mixed, and one title has no year. The seven
// posters take variants 5 to 11.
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

// Each event's date is `today` plus the row's offset, so the table moves with the day it is given.
// For 14 March the events run from 11 March (-3) to 25 March (+11). A `today` with a time of day
// would carry that time into every event.
std::vector<app::CalendarEvent> sampleCalendarEvents(base::Date today) {
    using std::chrono::days;
    using Kind = app::CalendarEvent::Kind;
    struct Row {
        // Days from `today`, negative for the past.
        int day;
        const char* title;
        const char* subtitle;
        Kind kind;
    };
    // Rows are in date order and nothing sorts them later, so a new row belongs at its place by
    // day. Three rows share day 0 to show a day with several events.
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
    // Numbers the events "sample-event-0" to "sample-event-8", which keeps ids distinct even for
    // events of the same title or day.
    int index = 0;
    for (const Row& row : rows) {
        // The title id follows the kind alone: every film event points to "movie:9107" and every
        // episode to "tv:9201", whatever title the row shows.
        events.push_back({.id = "sample-event-" + std::to_string(index++),
                          .titleID = row.kind == Kind::movie ? "movie:9107" : "tv:9201",
                          .title = row.title,
                          .subtitle = row.subtitle,
                          .date = today + days(row.day),
                          .kind = row.kind});
    }
    return events;
}

// Order matters to the caller: the add sheet's pictures add the result at index 1, which therefore
// must be one that is not in the library yet.
std::vector<app::CatalogueResult> sampleSearchResults() {
    using core::TitleKind;
    // The rows differ in what they hold: the second has a long overview, and the last has neither
    // a year nor any overview text.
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
    // Only this result gets a library id; the others leave `existing` as it is by default.
    results[0].existing = base::Uuid::parse("6f1c2a7e-0d4b-4c55-9a51-2a0e7d9b1c11");
    return results;
}

// Carries over kind, catalogue number, name and year. The id is random, so two calls for the same
// result give two different library titles.
core::Title sampleAddedTitle(const app::CatalogueResult& result) {
    return core::Title::make({.id = base::Uuid::random(),
                              .kind = result.kind,
                              .tmdbId = result.tmdbID,
                              .title = result.title,
                              .year = result.year});
}

// The facts are the same for any `id`; only the item's id changes. An id such as "tv:9201" would
// still come with a film's kind and artwork.
app::BrowseDetails sampleBrowseDetails(const QString& id) {
    app::BrowseDetails details;
    details.item = poster({"Tidewater", MediaKind::movie, 9101, 2026, 0.55}, 0);
    // Has to follow the assignment of the whole item, which would otherwise put "movie:9101" back.
    details.item.id = id;
    details.item.availability = ui::Availability::missing;
    details.tagline = "Every tide leaves something behind.";
    details.overview =
        "When a storm strands a ferry crew on a tidal island, the lighthouse keeper's logbook turns out to "
        "record tides that have not come yet.";
    details.runtime = 118;
    details.genres = {"Drama", "Mystery"};
    details.score = 7.6;
    details.imdbID = "tt9101000";
    details.certification = "PG-13";
    const std::pair<const char*, const char*> cast[] = {
        {"Mara Lindqvist", "Ingrid Hale"}, {"Tomas Reyes", "Felix Ward"}, {"Ada Okafor", "Nell Brand"},
        {"Jonah Pike", "The Keeper"},      {"Sunniva Berg", "Elsa"},      {"Idris Cole", "Harbour Master"}};
    // Cast ids run from 5101 to 5106 and the crew starts at 5201, so no person of the page shares
    // an id with another.
    std::int64_t castID = 5101;
    for (const auto& [name, character] : cast) {
        details.cast.push_back({.id = castID++, .name = name, .character = character});
    }
    details.crew = {{.id = 5201, .name = "Lene Vik", .job = "Director", .department = "Directing"},
                    {.id = 5202, .name = "Paul Asante", .job = "Screenplay", .department = "Writing"}};
    details.providers = {{.id = 8, .name = "Northstream"}, {.id = 9, .name = "Harbour+"}};
    // Leaves out the film itself and includes one series, so the shelf shows both symbols.
    // Variants start at 10.
    details.recommendations = posters({{"Signal Fires", MediaKind::movie, 9102, 2025, 0.92},
                                       {"Night Ferry", MediaKind::movie, 9103, 2026, 0.72},
                                       {"Orchard", MediaKind::movie, 9104, 2023, 0.25},
                                       {"The Quiet Coast", MediaKind::series, 9201, 2025, 0.08},
                                       {"Granite", MediaKind::movie, 9105, 2021, 0.64}},
                                      10);
    return details;
}

// The person's id is the one the preview program opens the person sheet with.
app::Filmography sampleFilmography() {
    app::Filmography filmography;
    filmography.person = {.id = 287,
                          .name = "Mara Lindqvist",
                          .biography =
                              "Mara Lindqvist is a Swedish actor known for quiet, exacting roles in "
                              "coastal dramas. She began on stage in Gothenburg before her first "
                              "film, Orchard, and has since directed a short of her own.",
                          .knownForDepartment = "Acting"};
    using Media = core::PersonCredit::Media;
    // Gives the start of the day in UTC. The month must be 1 to 12; a day past the month's end
    // runs on into the next month.
    const auto day = [](int year, unsigned month, unsigned dayOfMonth) {
        return base::Date{
            std::chrono::sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{dayOfMonth}}};
    };
    // Sets what cast and crew credits have in common; character, popularity, job and date are left
    // to the caller.
    const auto credit = [](Media media, std::int64_t titleID, const char* title) {
        core::PersonCredit value;
        value.media = media;
        value.titleID = titleID;
        value.title = title;
        return value;
    };
    const std::tuple<Media, std::int64_t, const char*, const char*, double> cast[] = {
        {Media::movie, 9101, "Tidewater", "Ingrid Hale", 41.2},
        {Media::tv, 9201, "The Quiet Coast", "Astrid", 28.5},
        {Media::movie, 9104, "Orchard", "June", 12.0},
        {Media::movie, 9103, "Night Ferry", "Passenger", 9.4},
        {Media::tv, 9203, "Low Country", "Dr. Berg", 6.1},
        {Media::movie, 9105, "Granite", "Voice of the Radio", 3.3}};
    // Goes down by one per credit, from 1 May 2026 for the first to 1 May 2021 for the sixth.
    // Popularity falls in the same order, so sorting by either gives the same list.
    int year = 2026;
    for (const auto& [media, titleID, title, character, popularity] : cast) {
        core::PersonCredit value = credit(media, titleID, title);
        value.character = character;
        value.popularity = popularity;
        value.date = day(year--, 5, 1);
        filmography.credits.cast.push_back(std::move(value));
    }
    // One film is entered twice with the same id and date, once per job, to cover a person with
    // two jobs on one title.
    core::PersonCredit directed = credit(Media::movie, 9301, "Salt Marsh");
    directed.job = "Director";
    directed.date = day(2024, 9, 12);
    core::PersonCredit wrote = credit(Media::movie, 9301, "Salt Marsh");
    wrote.job = "Writer";
    wrote.date = day(2024, 9, 12);
    filmography.credits.crew = {std::move(directed), std::move(wrote)};
    return filmography;
}

// The release names are made from the item, so they fit whichever film the library supplies:
// "Night Ferry" of 2026 gives the stem "Night.Ferry.2026".
std::vector<core::Grab> sampleGrabs(base::Date now, const ui::PosterItem& item) {
    std::string stem = ui::utf8(item.title);
    // Works on UTF-8 bytes, which is sound because a space byte never occurs inside a multi-byte
    // character.
    std::replace(stem.begin(), stem.end(), ' ', '.');
    stem += "." + std::to_string(item.year);
    using base::JSONValue;
    using Outcome = core::Grab::Outcome;
    // Dates an attempt back from `now` and gives it equal creation and update times. The score is
    // optional because a refused release has none.
    const auto grab = [&](const std::string& release, Outcome outcome, std::optional<std::int64_t> score,
                          JSONValue reason, std::chrono::minutes ago) {
        core::Grab value;
        value.id = base::Uuid::random();
        value.releaseTitle = release;
        value.outcome = outcome;
        value.score = score;
        value.reason = std::move(reason);
        value.createdAt = now - ago;
        value.updatedAt = value.createdAt;
        return value;
    };
    // The counts agree with each other: 9 + 2 + 6 rejections make 17, and with 6 accepted that is
    // 23 found. Both logs that list candidates share this object.
    const JSONValue candidates = JSONValue::object(
        {{"found", 23},
         {"accepted", 6},
         {"rejected", 17},
         {"rejections", JSONValue::object({{"qualityNotAllowed", 9}, {"sample", 2}, {"tooFewSeeders", 6}})}});
    // The fullest log. Its points add up to the score above them: 36.5 + 30 + 12.5 + 3.5 = 82.5,
    // so a changed row needs a changed total. One reason has no format detail, and some rows have
    // no note.
    const JSONValue started = JSONValue::object(
        {{"headline", "Picked for a quick start"},
         {"summary", "WEB-DL 1080p, single file, 412 seeders"},
         {"reasons", JSONValue::array({"Most seeders among the accepted releases", "Single video file, no pack",
                                       "Within your Balanced profile"})},
         {"quality", "WEBDL-1080p"},
         {"profile", "Balanced"},
         {"formatScore", 25},
         {"streamabilityScore", 82.5},
         {"streamability",
          JSONValue::array({JSONValue::object({{"name", "Swarm health"}, {"points", 36.5}, {"note", "412 seeders"}}),
                            JSONValue::object({{"name", "Quality fit"}, {"points", 30}}),
                            JSONValue::object({{"name", "Container"}, {"points", 12.5}, {"note", "MKV, H.264"}}),
                            JSONValue::object({{"name", "Size"}, {"points", 3.5}})})},
         {"candidates", candidates}});
    // A partial log: no reasons, no total score, a negative format score and a single row without
    // a note, plus the two failure texts.
    const JSONValue failed = JSONValue::object(
        {{"headline", "Picked for the best quality"},
         {"summary", "Bluray 2160p, single file, 38 seeders"},
         {"quality", "Bluray-2160p"},
         {"profile", "Balanced"},
         {"formatScore", -5},
         {"streamability", JSONValue::array({JSONValue::object({{"name", "Swarm health"}, {"points", 13.5}})})},
         {"candidates", candidates},
         {"failure", "No peer sent the first piece within 45 seconds."},
         {"failureDetail", "metadata received; 0 of 1 240 pieces after 45 s from 38 peers"}});
    // The smallest log, with no headline, summary or candidates.
    const JSONValue refused =
        JSONValue::object({{"profile", "Balanced"}, {"quality", "HDTV-720p"}, {"formatScore", 0}});
    // The order is relied on: the caller drops the first entry to get a list whose newest attempt
    // failed. With `now` at 18:00 the times are 17:48, 17:46 and 16:00 the day before.
    return {grab(stem + ".1080p.WEB-DL.DDP5.1.H.264-NTb", Outcome::grabbed, 83, started, std::chrono::minutes(12)),
            grab(stem + ".2160p.UHD.BluRay.x265-TERMiNAL", Outcome::failed, 42, failed, std::chrono::minutes(14)),
            grab(stem + ".720p.HDTV.x264-SiGMA", Outcome::rejected, std::nullopt, refused, std::chrono::hours(26))};
}

}  // namespace pellora::previews
