/*
 * Checks that catalogue values survive the trip between C++ structs, database columns and JSON
 * text. The plain tests cover enumeration parsing and the values Title::make fills in, without a
 * database. The fixture tests insert records in one write, then read them back both as records and
 * as raw column text, so a mistake made the same way in encoding and decoding would still show.
 */
#include <gtest/gtest.h>

#include "core/library/Episode.hpp"
#include "core/library/MediaFile.hpp"
#include "core/library/Season.hpp"
#include "core/library/Title.hpp"
#include "core/library/WatchState.hpp"
#include "core/records/AppDatabase.hpp"
#include "core/records/db/DatabaseError.hpp"
#include "support/LibraryTestSupport.hpp"

namespace pellora::core {
namespace {

using test::day;

TEST(CatalogueEnumerations, ReadOnlyTheExactCaseNames) {
    EXPECT_EQ(base::fromRawValue<TitleKind>("movie"), TitleKind::movie);
    EXPECT_EQ(base::fromRawValue<TitleKind>("series"), TitleKind::series);
    // Parsing neither folds case nor trims: a capital, an extra letter, a leading space and an
    // empty text are each refused.
    for (const char* text : {"Movie", "movies", " movie", ""}) {
        EXPECT_FALSE(base::fromRawValue<TitleKind>(text)) << text;
    }
    EXPECT_EQ(base::fromRawValue<MonitorMode>("movieOnly"), MonitorMode::movieOnly);
    EXPECT_FALSE(base::fromRawValue<MonitorMode>("movieonly"));
    EXPECT_FALSE(base::fromRawValue<MonitorMode>("movie_only"));
    EXPECT_EQ(base::fromRawValue<MinimumAvailability>("inCinemas"), MinimumAvailability::inCinemas);
    EXPECT_FALSE(base::fromRawValue<MinimumAvailability>("in_cinemas"));
    EXPECT_FALSE(base::fromRawValue<MinimumAvailability>("cinemas"));
    EXPECT_EQ(base::fromRawValue<SeriesType>("anime"), SeriesType::anime);

    constexpr auto modes = base::allCases<MonitorMode>();
    // A new mode stops the build here, and the front and back checks pin the declaration order as
    // well.
    static_assert(modes.size() == 8);
    EXPECT_EQ(modes.front(), MonitorMode::all);
    EXPECT_EQ(modes.back(), MonitorMode::movieOnly);
    constexpr auto availability = base::allCases<MinimumAvailability>();
    static_assert(availability.size() == 4);
    EXPECT_EQ(availability.front(), MinimumAvailability::announced);
}

TEST(Title, DefaultSortTitle) {
    // One leading article goes, and only when a space follows it: "The" stays "the", and "The A
    // Team" loses just the first one. A single space is removed with it, so "A  B" becomes " b",
    // while a leading space hides the article altogether. Lowering covers letters outside ASCII,
    // as "Ärger" shows.
    const std::pair<const char*, const char*> cases[] = {
        {"The Matrix", "matrix"},
        {"A Quiet Place", "quiet place"},
        {"An Education", "education"},
        {"Anne", "anne"},
        {"Theory", "theory"},
        {"The", "the"},
        {"A", "a"},
        {"THE OFFICE", "office"},
        {"The A Team", "a team"},
        {" The Matrix", " the matrix"},
        {"A  B", " b"},
        {"", ""},
        {"Ärger im Ölpark", "ärger im ölpark"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(Title::defaultSortTitle(input), expected) << input;
    }
}

TEST(Title, MakeFillsInOnlyWhatIsAbsent) {
    const Title movie = test::makeTitle(TitleKind::movie, "The Matrix");
    EXPECT_EQ(movie.sortTitle, "matrix");
    EXPECT_EQ(movie.monitorMode, MonitorMode::movieOnly);
    // Only a series gets a default series type; for a movie the field stays empty.
    EXPECT_FALSE(movie.seriesType);

    const Title series = test::makeTitle(TitleKind::series, "The Office");
    EXPECT_EQ(series.monitorMode, MonitorMode::all);
    EXPECT_EQ(series.seriesType, SeriesType::standard);

    const Title given = Title::make(
        {.kind = TitleKind::movie, .title = "The Matrix", .sortTitle = "MATRIX, THE", .monitorMode = MonitorMode::all});
    // A given sort title is kept exactly, capitals and article included, without passing through
    // the default rule.
    EXPECT_EQ(given.sortTitle, "MATRIX, THE");
    EXPECT_EQ(given.monitorMode, MonitorMode::all);

    // Equality covers updatedAt down to one millisecond, which lets the round-trip tests below
    // notice a changed timestamp.
    Title later = movie;
    later.updatedAt += std::chrono::milliseconds{1};
    EXPECT_NE(later, movie);
}

class CatalogueRows : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so rows from one test are not seen by the
    // next.
    AppDatabase db = AppDatabase::inMemory();

    // Reads every row of the table belonging to R. No order is requested, so tests with several
    // rows search the result instead of comparing positions.
    template <class R>
    std::vector<R> all() {
        return db.writer()->readNow([](SqlConnection& c) { return fetchRecords<R>(c); });
    }
    // Returns the first column of the first row, so the query must yield one. SQL NULL comes back
    // as the word "NULL". The text is copied before the reset, because SQLite keeps column text
    // valid only until the statement is stepped or reset.
    std::string text(const std::string& sql) {
        return db.writer()->readNow([&](SqlConnection& c) {
            auto& s = c.cached(sql);
            s.step();
            std::string value = s.columnIsNull(0) ? "NULL" : std::string(s.columnText(0));
            s.reset();
            return value;
        });
    }
};

TEST_F(CatalogueRows, TitleSeasonEpisodeAndWatchStateRoundTrip) {
    Title title = test::makeTitle(TitleKind::series, "Quiet Harbor", 10, 20);
    title.monitorMode = MonitorMode::latestSeason;
    title.minimumAvailability = MinimumAvailability::digital;
    // A leap day late in the evening, so that both the date and the time of day have to survive.
    title.releaseDate = day(2024, 2, 29, 23, 59);
    const Season special{.id = base::Uuid::random(),
                         .titleId = title.id,
                         .seasonNumber = 0,
                         .monitored = false,
                         .createdAt = day(2025, 1, 1),
                         .updatedAt = day(2025, 1, 2)};
    // The optional fields are left unset on purpose; the airDate query below checks that they are
    // stored as NULL.
    const Episode bare{.id = base::Uuid::random(),
                       .titleId = title.id,
                       .seasonId = special.id,
                       .seasonNumber = 0,
                       .episodeNumber = 3,
                       .monitored = true,
                       .createdAt = day(2025, 1, 1),
                       .updatedAt = day(2025, 1, 1)};
    const WatchState state{
        .id = bare.id, .titleId = title.id, .positionSeconds = 12.5, .watched = false, .updatedAt = day(2025, 1, 3)};
    // Parents come first: the season names the title, the episode names both, and the watch state
    // shares its id with the episode.
    db.writer()->writeNow([&](SqlConnection& c) {
        insertRecord(c, title);
        insertRecord(c, special);
        insertRecord(c, bare);
        insertRecord(c, state);
    });
    EXPECT_EQ(all<Title>(), std::vector{title});
    EXPECT_EQ(all<Season>(), std::vector{special});
    EXPECT_EQ(all<Episode>(), std::vector{bare});
    EXPECT_EQ(all<WatchState>(), std::vector{state});
    // These raw reads pin the stored form: enumerations by case name, dates as text with
    // milliseconds. Changing either would make existing rows unreadable or mis-sorted.
    EXPECT_EQ(text("SELECT monitorMode FROM title"), "latestSeason");
    EXPECT_EQ(text("SELECT releaseDate FROM title"), "2024-02-29 23:59:00.000");
    EXPECT_EQ(text("SELECT airDate FROM episode"), "NULL");
    EXPECT_EQ(text("SELECT durationSeconds FROM watchState"), "NULL");

    // Only the id differs, so the refusal comes from the repeated episode numbering and not from
    // the primary key.
    Episode duplicate = bare;
    duplicate.id = base::Uuid::random();
    EXPECT_THROW(db.writer()->writeNow([&](SqlConnection& c) { insertRecord(c, duplicate); }), DatabaseError);
}

TEST_F(CatalogueRows, AnUnknownEnumerationTextFailsTheRead) {
    const Title title = test::makeTitle(TitleKind::movie, "Amélie");
    db.writer()->writeNow([&](SqlConnection& c) {
        insertRecord(c, title);
        // Raw SQL gets past the enumeration type, which could not hold this text.
        c.execute("UPDATE title SET monitorMode = 'everything'");
    });
    // The kind of the error matters as well as its type, hence the explicit catch; FAIL covers the
    // case where nothing is thrown.
    try {
        all<Title>();
        FAIL() << "read a title with an unknown monitor mode";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.kind(), DatabaseError::Kind::decoding);
    }
}

TEST_F(CatalogueRows, MediaInfoIsStoredAsSortedCompactJson) {
    const Title title = test::makeTitle(TitleKind::movie, "Quiet Harbor");
    MediaFile file{.id = base::Uuid::random(),
                   .titleId = title.id,
                   .path = "/lib/Quiet Harbor (2020).mkv",
                   .size = 1234,
                   .importedAt = day(2025, 3, 1),
                   .createdAt = day(2025, 3, 1),
                   .updatedAt = day(2025, 3, 1)};
    file.mediaInfo = MediaInfo{.durationSeconds = 2580.5,
                               .container = "mkv",
                               .videoCodec = "h264",
                               .width = 1920,
                               .height = 1080,
                               .audioTracks = {{.codec = "eac3", .channels = 6, .language = "eng"}},
                               .subtitleLanguages = {}};
    MediaFile bare = file;
    bare.id = base::Uuid::random();
    bare.path = "/lib/other.mkv";
    bare.mediaInfo.reset();
    db.writer()->writeNow([&](SqlConnection& c) {
        insertRecord(c, title);
        insertRecord(c, file);
        insertRecord(c, bare);
    });
    // Keys are alphabetical at both levels, so "channels" precedes "codec" inside a track. An
    // empty list is still written as []. The LIKE pattern matches just the first of the two paths.
    EXPECT_EQ(text("SELECT mediaInfo FROM mediaFile WHERE path LIKE '%Harbor%'"),
              R"({"audioTracks":[{"channels":6,"codec":"eac3","language":"eng"}],"container":"mkv",)"
              R"("durationSeconds":2580.5,"height":1080,"subtitleLanguages":[],"videoCodec":"h264","width":1920})");
    EXPECT_EQ(text("SELECT mediaInfo FROM mediaFile WHERE path = '/lib/other.mkv'"), "NULL");
    auto files = all<MediaFile>();
    ASSERT_EQ(files.size(), 2U);
    EXPECT_TRUE(std::find(files.begin(), files.end(), file) != files.end());
    EXPECT_TRUE(std::find(files.begin(), files.end(), bare) != files.end());

    // Unset optional fields are left out of the text instead of being written as null.
    EXPECT_EQ(base::toJsonText(MediaInfo::AudioTrack{.codec = "aac"}), R"({"codec":"aac"})");
    // This text has audio tracks but no subtitle languages, and reading refuses it instead of
    // assuming an empty list.
    EXPECT_THROW(base::fromJsonText<MediaInfo>(R"({"audioTracks":[]})"), base::JsonError);
    // Track order is part of equality: the same two codecs swapped make a different value.
    const MediaInfo ab{.audioTracks = {{.codec = "aac"}, {.codec = "ac3"}}, .subtitleLanguages = {}};
    const MediaInfo ba{.audioTracks = {{.codec = "ac3"}, {.codec = "aac"}}, .subtitleLanguages = {}};
    EXPECT_NE(ab, ba);

    MediaFile infinite = file;
    infinite.id = base::Uuid::random();
    infinite.path = "/lib/infinite.mkv";
    // JSON has no number for infinity, so the insert has to throw; the final count of two shows
    // that no row was left behind.
    infinite.mediaInfo->durationSeconds = std::numeric_limits<double>::infinity();
    EXPECT_ANY_THROW(db.writer()->writeNow([&](SqlConnection& c) { insertRecord(c, infinite); }));
    EXPECT_EQ(all<MediaFile>().size(), 2U);
}

}  // namespace
}  // namespace pellora::core
