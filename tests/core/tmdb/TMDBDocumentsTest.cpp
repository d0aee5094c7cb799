/*
 * Checks how TMDB response bodies turn into document structs and how date strings are read. Bodies
 * are written inline and passed to decodeTMDBDocument, whose optional fields are then compared, so
 * that a missing value, an empty one and a zero can be told apart. Bodies that must be refused go
 * through failureOf, which hands back the decoding error for its path and kind to be compared. The
 * date test stands apart: it changes the time zone of the whole process and has to put it back.
 */
#include "core/tmdb/TMDBDocuments.hpp"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "core/tmdb/TMDBMapping.hpp"
#include "support/TMDBTestSupport.hpp"

namespace pellora::core {
namespace {

using Kind = MetadataDecodingError::Kind;

// Returns the error by value, so a table row can keep it after the catch block ends. An exception
// of another type is not caught here.
template <class D>
MetadataDecodingError failureOf(std::string_view body) {
    try {
        (void)decodeTMDBDocument<D>(body);
    } catch (const MetadataDecodingError& error) {
        return error;
    }
    // The ASSERT macros need a function that returns void, so the failure is recorded with
    // ADD_FAILURE instead. The test has failed by then, even if the empty path returned below
    // matches a row that expects one.
    ADD_FAILURE() << "expected a failure for " << body;
    return MetadataDecodingError(Kind::dataCorrupted, "", "");
}

// Underscore and slash separate words, a hyphen does not. With a separator the first word is
// lowered, so ISO_639_1 gives iso6391, while Results alone keeps its capital. Later words keep
// their own capitals, as imdb_ID gives imdbID. Underscores at either end stay, and a doubled one
// counts once.
TEST(TMDBKeys, CamelCaseConversionTable) {
    struct Row {
        const char* key;
        const char* converted;
    };
    const Row rows[] = {
        {"poster_path", "posterPath"},
        {"status_message", "statusMessage"},
        {"watch/providers", "watchProviders"},
        {"release_dates", "releaseDates"},
        {"results", "results"},
        {"Results", "Results"},
        {"_id", "_id"},
        {"iso_3166_1", "iso31661"},
        {"ISO_3166_1", "iso31661"},
        {"ISO_639_1", "iso6391"},
        {"imdb_ID", "imdbID"},
        {"a__b", "aB"},
        {"secure_base_URL", "secureBaseURL"},
        {"iso-3166-1", "iso-3166-1"},
        {"trailing_", "trailing_"},
    };
    for (const Row& row : rows) EXPECT_EQ(camelCaseKey(row.key), row.converted) << row.key;
}

TEST(TMDBDocuments, AbsentNullEmptyAndZeroStayApart) {
    const auto page = decodeTMDBDocument<PageDTO>("{}");
    EXPECT_FALSE(page.results);
    EXPECT_FALSE(page.page);
    EXPECT_FALSE(page.totalPages);
    // A number without a fraction fits an integer field even when written as 12.0, and a plain 7
    // fits a fractional one. The failure table below shows 12.5 being refused for vote_count.
    const auto entry =
        decodeTMDBDocument<ResultDTO>(R"({"id":0,"title":"","genre_ids":[],"vote_count":12.0,"vote_average":7})");
    EXPECT_EQ(entry.id, 0);
    EXPECT_EQ(entry.title, "");
    EXPECT_EQ(entry.genreIds, std::vector<std::int64_t>{});
    EXPECT_EQ(entry.voteCount, 12);
    EXPECT_EQ(entry.voteAverage, 7.0);
    // A null member reads like an absent one, whereas an empty object or list stays set and merely
    // holds nothing.
    const auto configuration = decodeTMDBDocument<ConfigurationDTO>(R"({"images":null})");
    EXPECT_FALSE(configuration.images);
    const auto empty = decodeTMDBDocument<ConfigurationDTO>(R"({"images":{"poster_sizes":[]}})");
    ASSERT_TRUE(empty.images);
    EXPECT_FALSE(empty.images->secureBaseUrl);
    EXPECT_EQ(empty.images->posterSizes, std::vector<std::string>{});
    const auto providers = decodeTMDBDocument<WatchProvidersDTO>(R"({"results":{}})");
    ASSERT_TRUE(providers.results);
    EXPECT_TRUE(providers.results->empty());
    // Lists that FindDTO does not read cannot fail it, so neither the odd person entry nor the
    // number 7 matters here.
    const auto find =
        decodeTMDBDocument<FindDTO>(R"({"movie_results":[],"person_results":[{"x":1}],"tv_episode_results":7})");
    EXPECT_TRUE(find.movieResults->empty());
    EXPECT_FALSE(find.tvResults);
    // A series document has no IMDb id or release dates, whatever the body holds there.
    const auto series =
        decodeTMDBDocument<SeriesDetailsDTO>(R"({"id":1,"imdb_id":5,"release_dates":"x","_id":"text"})");
    // The key _id keeps its underscore when converted, so its text value does not land on the
    // integer id.
    EXPECT_EQ(series.id, 1);
    const auto movie = decodeTMDBDocument<MovieDetailsDTO>(
        R"({"id":1,"belongs_to_collection":{"id":null,"name":null},"runtime":null,"watch_providers":{"results":{}}})");
    ASSERT_TRUE(movie.belongsToCollection);
    EXPECT_FALSE(movie.belongsToCollection->id);
    EXPECT_FALSE(movie.runtime);
    EXPECT_TRUE(movie.watchProviders);
    EXPECT_FALSE(movie.externalIds);
    // Only keys are converted. The region value stays in lower case, as sent.
    const auto region = decodeTMDBDocument<ReleaseDatesDTO>(R"({"results":[{"ISO_3166_1":"us","release_dates":[]}]})");
    EXPECT_EQ(region.results->at(0).iso31661, "us");
}

TEST(TMDBDocuments, AWrongTypeAnywhereFailsTheWholeDocumentWithItsPath) {
    struct Row {
        MetadataDecodingError error;
        const char* path;
    };
    // List positions count from zero, and keys appear as the body spells them, not in converted
    // form. A null inside a list or map is an error, unlike a null member. The twenty-digit id
    // does not fit 64 bits. A root that is no object, or text that is not valid JSON, has no
    // member to name, so its path is empty.
    const Row rows[] = {
        {failureOf<PageDTO>(R"({"results":[{"id":1},{"id":"2"}]})"), "results[1].id"},
        {failureOf<PageDTO>(R"({"results":[{"genre_ids":[1,"x"]}]})"), "results[0].genre_ids[1]"},
        {failureOf<PageDTO>(R"({"results":[{"vote_count":12.5}]})"), "results[0].vote_count"},
        {failureOf<PageDTO>(R"({"results":[null]})"), "results[0]"},
        {failureOf<MovieDetailsDTO>(R"({"external_ids":{"tvdb_id":"81189"}})"), "external_ids.tvdb_id"},
        {failureOf<MovieDetailsDTO>(R"({"videos":{"results":[{"official":"yes"}]}})"), "videos.results[0].official"},
        {failureOf<MovieDetailsDTO>(R"({"videos":{"results":[{"id":7}]}})"), "videos.results[0].id"},
        {failureOf<MovieDetailsDTO>(R"({"genres":[{"id":"18"}]})"), "genres[0].id"},
        {failureOf<MovieDetailsDTO>(R"({"watch/providers":{"results":{"US":null}}})"), "watch/providers.results.US"},
        {failureOf<MovieDetailsDTO>(R"({"production_companies":[{"origin_country":["US"]}]})"),
         "production_companies[0].origin_country"},
        {failureOf<SeriesDetailsDTO>(R"({"in_production":1})"), "in_production"},
        {failureOf<SeriesDetailsDTO>(R"({"episode_run_time":45})"), "episode_run_time"},
        {failureOf<SeriesDetailsDTO>(R"({"id":99999999999999999999})"), "id"},
        {failureOf<SeasonDTO>("[]"), ""},
        {failureOf<SeasonDTO>("null"), ""},
        {failureOf<SeasonDTO>("{\"id\":1,}"), ""},
    };
    for (const Row& row : rows) EXPECT_EQ(row.error.path(), row.path) << row.error.userMessage();
    EXPECT_NE(rows[0].error.userMessage().find("results[1].id"), std::string::npos) << rows[0].error.userMessage();
    EXPECT_EQ(decodeTMDBDocument<SeasonDTO>("{}").id, std::nullopt);
}

TEST(TMDBDocuments, RepeatedKeysSkippedValuesAndTheNestingCap) {
    // Unknown members are skipped however deeply they nest, and reading goes on after them.
    EXPECT_EQ(decodeTMDBDocument<SeasonDTO>(R"({"x_y":{"a":[1,{"b":[2,[]]},{}],"c":{}},"id":3})").id, 3);
    // Of a key written twice the last value counts, even after a value of the wrong type.
    EXPECT_EQ(decodeTMDBDocument<SeasonDTO>(R"({"id":1,"id":2})").id, 2);
    EXPECT_EQ(decodeTMDBDocument<SeasonDTO>(R"({"id":"x","id":2})").id, 2);
    // Of two keys that convert alike, the first in byte order counts, wherever it stands.
    EXPECT_EQ(decodeTMDBDocument<SeasonDTO>(R"({"season_number":1,"seasonNumber":2})").seasonNumber, 2);
    // Both keys agree up to "season"; then N (0x4E) sorts before the underscore (0x5F), so
    // seasonNumber wins in either order.
    EXPECT_EQ(decodeTMDBDocument<SeasonDTO>(R"({"seasonNumber":2,"season_number":1})").seasonNumber, 2);
    const auto providers =
        decodeTMDBDocument<WatchProvidersDTO>(R"({"results":{"US":{"link":"a"},"DE":{"link":"c"},"US":{"link":"b"}}})");
    ASSERT_TRUE(providers.results);
    ASSERT_EQ(providers.results->size(), 2U);
    EXPECT_EQ(providers.results->at("US").link, "b");
    // Map entries are read in byte order of their keys, so the first failure is the same one each time.
    EXPECT_EQ(failureOf<WatchProvidersDTO>(R"({"results":{"US":null,"DE":{"link":1}}})").path(), "results.DE.link");
    // A wrong type deep inside lists of records names the whole way there.
    EXPECT_EQ(failureOf<SeriesDetailsDTO>(
                  R"({"seasons":[{"episodes":[]},{"episodes":[{"id":1},{"id":2,"still_path":false}]}]})")
                  .path(),
              "seasons[1].episodes[1].still_path");

    // Puts the given number of nested lists under a key that SeasonDTO does not read, with an id
    // after them to show that reading went on.
    const auto nested = [](int depth) {
        return R"({"x":)" + std::string(static_cast<std::size_t>(depth), '[') +
               std::string(static_cast<std::size_t>(depth), ']') + R"(,"id":1})";
    };
    // The surrounding object counts as a level too: 255 lists make 256 levels, which pass, and one
    // more list is refused even though its value would only be skipped.
    EXPECT_EQ(decodeTMDBDocument<SeasonDTO>(nested(255)).id, 1);
    const auto tooDeep = failureOf<SeasonDTO>(nested(256));
    EXPECT_EQ(tooDeep.kind(), Kind::dataCorrupted);
    EXPECT_EQ(tooDeep.path(), "");
}

TEST(TMDBDates, TheOneReadingRuleInAnyTimeZone) {
    const char* saved = std::getenv("TZ");
    // Copied at once, because setenv may invalidate the pointer from getenv. Afterwards the
    // pointer only tells whether TZ was set at all.
    const std::string restore = saved ? saved : "";
    // The zones lie at, behind and far ahead of UTC, so a reading in local time would shift the
    // result in at least one. Use only EXPECT in this loop: a failing ASSERT would return before
    // TZ is restored.
    for (const char* zone : {"UTC", "America/Los_Angeles", "Pacific/Kiritimati"}) {
        ::setenv("TZ", zone, 1);
        ::tzset();
        using TMDBMapping::readDate;
        const base::Date midnight = base::startOfDay({2024, 3, 9});
        EXPECT_EQ(readDate("2024-03-09"), midnight) << zone;
        // 14:05 is 14 * 3600 + 5 * 60 = 50700 seconds after midnight UTC, here with 123
        // milliseconds more. The +0100 form below names the same instant as 15:05.
        EXPECT_EQ(readDate("2024-03-09T14:05:00.123Z"), midnight + std::chrono::milliseconds(50700123)) << zone;
        EXPECT_EQ(readDate("2024-03-09T14:05:00Z"), midnight + std::chrono::seconds(50700)) << zone;
        EXPECT_EQ(readDate("2024-03-09T15:05:00+0100"), midnight + std::chrono::seconds(50700)) << zone;
        EXPECT_FALSE(readDate(""));
        EXPECT_FALSE(readDate(std::nullopt));
        EXPECT_FALSE(readDate("2024-3-9"));
        EXPECT_FALSE(readDate("09.03.2024"));
        // The form is right but the day does not exist, as February 2024 ends on the 29th.
        EXPECT_FALSE(readDate("2024-02-30"));
    }
    if (saved) {
        ::setenv("TZ", restore.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

}  // namespace
}  // namespace pellora::core
