/*
 * Tests the metadata value types without any network: pages, videos, watch providers, release
 * dates, credits, search results, image addresses, errors and response headers. The first group
 * builds records directly and checks the values derived from them, together with equality and
 * hashing. The JSON group then checks the stored form from both sides, with strict errors that
 * name a kind and a path, and round trips that must compare equal. Those round trips lean on the
 * equality rules tested earlier. Only the image override is shared between tests, and its test
 * puts it back.
 */
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>

#include <gtest/gtest.h>

#include "base/Json.hpp"
#include "core/metadata/DiscoverParameters.hpp"
#include "core/metadata/ImageConfiguration.hpp"
#include "core/metadata/MetadataError.hpp"
#include "core/metadata/MetadataTransport.hpp"
#include "core/metadata/MovieRecords.hpp"
#include "core/metadata/PersonRecords.hpp"
#include "core/metadata/SearchRecords.hpp"
#include "core/metadata/SeriesRecords.hpp"

namespace pellora::core {
namespace {

using namespace std::chrono;

// Gives midnight UTC of the date. std::chrono::day is spelled out because the plain name would
// find this function first.
base::Date day(int y, unsigned m, unsigned d) { return base::Date{sys_days{year{y} / month{m} / std::chrono::day{d}}}; }

Video video(std::string type, std::string site = "YouTube") {
    // The id and key are built from the type, so "Trailer" gives v-Trailer and kTrailer, which the
    // address test expects.
    return Video{.id = "v-" + type, .key = "k" + type, .name = type, .site = std::move(site), .type = type};
}

TEST(MetadataRecords, PagesCountTheirResultsWhenNoTotalIsGiven) {
    // With no total given, the length of the list stands in for it, here 3.
    const auto first = Page<int>::make(1, 1, std::nullopt, {1, 2, 3});
    EXPECT_EQ(first.totalResults, 3);
    EXPECT_FALSE(first.hasMore());
    // A total that is given wins even over an empty list. More pages exist while the page number
    // is below the page count: 2 of 5 has more, 6 of 5 does not.
    const auto second = Page<int>::make(2, 5, 97, {});
    EXPECT_EQ(second.totalResults, 97);
    EXPECT_TRUE(second.hasMore());
    EXPECT_FALSE(Page<int>::make(6, 5, 0, {}).hasMore());
}

TEST(MetadataRecords, TrailersAreExactlyTheTrailerTypeInOrder) {
    MovieDetails movie;
    // Only the exact spelling "Trailer" counts, so the lower-case one is dropped. The site plays
    // no part, and the order of the list is kept.
    movie.videos = {video("Teaser"), video("Trailer"), video("Clip"), video("Trailer", "Vimeo"), video("trailer")};
    const auto trailers = movie.trailers();
    ASSERT_EQ(trailers.size(), 2U);
    EXPECT_EQ(trailers[0].site, "YouTube");
    EXPECT_EQ(trailers[1].site, "Vimeo");
    SeriesDetails series;
    EXPECT_TRUE(series.trailers().empty());
}

TEST(MetadataRecords, VideoAddressesPreferTheWatchPage) {
    const Video youtube = video("Trailer");
    EXPECT_EQ(youtube.youtubeURL()->toString(), "https://www.youtube.com/watch?v=kTrailer");
    EXPECT_EQ(youtube.externalURL()->toString(), "https://www.youtube.com/watch?v=kTrailer");
    // The site name is matched by exact case. Without a match there is no watch page, and the
    // address falls back to the TMDB page, which is built from the id instead of the key.
    const Video other = video("Trailer", "youtube");
    EXPECT_FALSE(other.youtubeURL());
    EXPECT_EQ(other.externalURL()->toString(), "https://www.themoviedb.org/video/v-Trailer");
}

TEST(MetadataRecords, RegionsAreLookedUpUpperCased) {
    WatchProviders providers;
    // Only the argument of a lookup is upper-cased, so regions have to be stored under upper-case
    // codes to be found.
    providers.byRegion["GB"] = RegionProviders{.flatrate = {WatchProvider{.id = 8, .name = "Stream"}}};
    ASSERT_TRUE(providers.providers("gb"));
    EXPECT_EQ(providers.providers("gb")->flatrate.at(0).id, 8);
    EXPECT_FALSE(providers.providers("US"));
    EXPECT_FALSE(WatchProviders::empty().providers("GB"));
}

TEST(MetadataRecords, ReleaseDatesMergeRegionsWithTheWorldwideEarliest) {
    MovieDetails movie;
    // With no regions at all, both the worldwide and the regional view are empty.
    EXPECT_EQ(movie.worldwideReleaseDates(), ReleaseDates::empty());
    EXPECT_EQ(movie.releaseDates("US"), ReleaseDates::empty());

    movie.releaseDatesByRegion["US"] = ReleaseDates{.theatrical = day(2024, 5, 10), .certification = "PG-13"};
    movie.releaseDatesByRegion["GB"] =
        ReleaseDates{.theatrical = day(2024, 5, 3), .digital = day(2024, 7, 1), .certification = "12A"};
    movie.releaseDatesByRegion["FR"] = ReleaseDates{.theatrical = day(2024, 5, 3), .certification = "TP"};
    // DE has a certification but no dates, so below its dates must all come from the worldwide
    // values.
    movie.releaseDatesByRegion["DE"] = ReleaseDates{.certification = "12"};

    const ReleaseDates worldwide = movie.worldwideReleaseDates();
    // Each kind of release takes its own earliest date across regions: theatrical from GB and FR,
    // digital from GB. Certifications belong to one region and are left out.
    EXPECT_EQ(worldwide, (ReleaseDates{.theatrical = day(2024, 5, 3), .digital = day(2024, 7, 1)}));

    struct Row {
        const char* region;
        ReleaseDates expected;
    };
    // A region's own date wins even when it is later: US keeps 10 May although 3 May is the
    // earliest. Missing dates are filled in from the worldwide ones, but a missing certification
    // is not, so JP, which has no entry, gets dates only.
    const Row rows[] = {
        {"us", {.theatrical = day(2024, 5, 10), .digital = day(2024, 7, 1), .certification = "PG-13"}},
        {"Gb", {.theatrical = day(2024, 5, 3), .digital = day(2024, 7, 1), .certification = "12A"}},
        {"DE", {.theatrical = day(2024, 5, 3), .digital = day(2024, 7, 1), .certification = "12"}},
        {"JP", {.theatrical = day(2024, 5, 3), .digital = day(2024, 7, 1)}},
    };
    for (const Row& row : rows) EXPECT_EQ(movie.releaseDates(row.region), row.expected) << row.region;
    EXPECT_FALSE(movie.imdbID());
    movie.externalIDs.imdbID = "tt1";
    EXPECT_EQ(movie.imdbID(), "tt1");
}

TEST(MetadataRecords, PersonCreditIdsPreferTheJob) {
    struct Row {
        PersonCredit credit;
        const char* id;
        bool crew;
    };
    // The last part of the id is the job if there is one, otherwise the character. A job that is
    // present but empty still wins, so the last row ends in a bare dash despite having a
    // character, and it still counts as crew.
    const Row rows[] = {
        {{.media = PersonCredit::Media::movie, .titleID = 5, .title = "A", .character = "Ann", .job = "Director"},
         "movie-5-Director",
         true},
        {{.media = PersonCredit::Media::tv, .titleID = 5, .title = "A", .character = "Ann"}, "tv-5-Ann", false},
        {{.media = PersonCredit::Media::tv, .titleID = 7, .title = "A"}, "tv-7-", false},
        {{.media = PersonCredit::Media::movie, .titleID = 7, .title = "A", .character = "Ann", .job = ""},
         "movie-7-",
         true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.credit.id(), row.id);
        EXPECT_EQ(row.credit.isCrew(), row.crew) << row.id;
    }
    EXPECT_EQ(base::fromRawValue<PersonCredit::Media>("tv"), PersonCredit::Media::tv);
    EXPECT_FALSE(base::fromRawValue<PersonCredit::Media>("TV"));
    EXPECT_EQ(PersonCredits::empty(), (PersonCredits{{}, {}}));
}

TEST(MetadataRecords, SearchResultsCompareByCaseAndRecord) {
    const auto movie = SearchResult::movie(MovieSummary{.id = 3, .title = "Three"});
    const auto person = SearchResult::person(PersonSummary{.id = 3, .name = "Three"});
    // Different kinds of result can share an id, so the id alone cannot tell the entries of a
    // mixed list apart.
    EXPECT_EQ(movie.id(), person.id());
    EXPECT_NE(movie, person);
    EXPECT_NE(movie, SearchResult::movie(MovieSummary{.id = 3, .title = "Three", .overview = "x"}));
    EXPECT_NE(SearchResult::series(SeriesSummary{.id = 3, .name = "Three"}), movie);
    // Built separately but equal, so the two must hash alike.
    EXPECT_EQ(std::hash<SearchResult>{}(movie),
              std::hash<SearchResult>{}(SearchResult::movie(MovieSummary{.id = 3, .title = "Three"})));
}

TEST(MetadataRecords, EqualityFollowsTheValueRules) {
    // Canonically equivalent texts are equal and hash alike.
    const Genre composed{.id = 1,
                         .name =
                             "Com\xC3\xA9"
                             "die"};
    const Genre decomposed{.id = 1,
                           .name =
                               "Come\xCC\x81"
                               "die"};
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(std::hash<Genre>{}(composed), std::hash<Genre>{}(decomposed));

    // Zero and negative zero are equal and hash alike; NaN equals nothing.
    const MovieSummary zero{.id = 1, .title = "A", .voteAverage = 0.0};
    // The two zeros differ in their bits, so the hash must not be taken from the bit pattern.
    const MovieSummary negativeZero{.id = 1, .title = "A", .voteAverage = -0.0};
    EXPECT_EQ(zero, negativeZero);
    EXPECT_EQ(std::hash<MovieSummary>{}(zero), std::hash<MovieSummary>{}(negativeZero));
    const MovieSummary nan{.id = 1, .title = "A", .voteAverage = std::numeric_limits<double>::quiet_NaN()};
    // Even an exact copy is unequal, so a record with a NaN rating can never be found again by
    // equality.
    const MovieSummary copy = nan;
    EXPECT_FALSE(nan == copy);

    // Every field counts, not the id alone; absent differs from empty.
    EXPECT_NE((Company{.id = 1, .name = "A"}), (Company{.id = 1, .name = "B"}));
    EXPECT_NE((Network{.id = 1, .name = "A"}), (Network{.id = 1, .name = "A", .originCountry = "US"}));
    EXPECT_NE((MovieSummary{.id = 1, .title = "A"}), (MovieSummary{.id = 1, .title = "A", .overview = ""}));
    // The order of the genre ids matters, unlike the order in which map entries are added.
    EXPECT_NE((MovieSummary{.id = 1, .title = "A", .genreIDs = {1, 2}}),
              (MovieSummary{.id = 1, .title = "A", .genreIDs = {2, 1}}));

    // Maps compare by entries, whatever the order they were added in.
    WatchProviders a;
    a.byRegion["US"] = {};
    a.byRegion["DE"] = RegionProviders{.rent = {WatchProvider{.id = 2, .name = "R"}}};
    WatchProviders b;
    b.byRegion["DE"] = RegionProviders{.rent = {WatchProvider{.id = 2, .name = "R"}}};
    b.byRegion["US"] = {};
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<WatchProviders>{}(a), std::hash<WatchProviders>{}(b));

    // The set drops the second of the two equal members and keeps the one that differs by name
    // under the same id.
    std::unordered_set<CastMember> cast{{.id = 1, .name = "A"}, {.id = 1, .name = "A"}, {.id = 1, .name = "B"}};
    EXPECT_EQ(cast.size(), 2U);

    DiscoverFilter filter;
    DiscoverFilter next = filter;
    next.page = 2;
    EXPECT_EQ(filter, DiscoverFilter{});
    EXPECT_NE(filter, next);
}

TEST(MetadataRecords, DiscoverAndTrendingRawValues) {
    EXPECT_EQ(base::fromRawValue<DiscoverSort>("vote_average.desc"), DiscoverSort::ratingDesc);
    EXPECT_FALSE(base::fromRawValue<DiscoverSort>(""));
    // Enumerator names are not raw values; only the exact text used by the service is accepted.
    EXPECT_FALSE(base::fromRawValue<DiscoverSort>("ratingDesc"));
    EXPECT_FALSE(base::fromRawValue<DiscoverSort>("Vote_Average.desc"));
    EXPECT_EQ(base::rawValue(ExternalSource::imdb), "imdb_id");
    EXPECT_EQ(base::rawValue(TrendingWindow::week), "week");
    const DiscoverFilter filter;
    EXPECT_TRUE(filter.matchAllGenres);
    EXPECT_EQ(filter.watchRegion, "US");
    EXPECT_EQ(filter.sortBy, DiscoverSort::popularityDesc);
}

TEST(MetadataRecords, ImageAddressesJoinWithOneSlash) {
    const ImageConfiguration configuration = ImageConfiguration::defaultConfiguration();
    // Whether the base ends in a slash or the path starts with one, exactly one slash separates
    // size and file.
    const std::string expected = "https://image.tmdb.org/t/p/w342/poster.jpg";
    EXPECT_EQ(ImagePath("/poster.jpg").url(ImageSize::w342, configuration)->toString(), expected);
    EXPECT_EQ(ImagePath("poster.jpg").url(ImageSize::w342, configuration)->toString(), expected);
    ImageConfiguration bare = configuration;
    bare.baseURL = "https://image.tmdb.org/t/p";
    EXPECT_EQ(ImagePath("/poster.jpg").url(ImageSize::w342, bare)->toString(), expected);
    // An empty path still gives an address, which ends after the size.
    EXPECT_EQ(ImagePath("").url(ImageSize::original, configuration)->toString(),
              "https://image.tmdb.org/t/p/original/");
    // A size can be made from any text, not just the named constants.
    EXPECT_EQ(ImagePath("/p.jpg").url(ImageSize{"h632"}, configuration)->toString(),
              "https://image.tmdb.org/t/p/h632/p.jpg");
    // The space makes the address invalid, so no URL is returned.
    EXPECT_FALSE(ImagePath("/a b.jpg").url(ImageSize::w92, configuration));
}

TEST(MetadataRecords, TheImageOverrideReplacesOnlyTheBaseAddress) {
    // The override is static state that current() reads and defaultConfiguration() ignores. The
    // checks that follow do not stop the test on failure, so the reset further down is still
    // reached and other tests see the default.
    ImageConfiguration::setOverride("http://127.0.0.1:9/img/");
    EXPECT_EQ(ImageConfiguration::current().baseURL, "http://127.0.0.1:9/img/");
    EXPECT_EQ(ImageConfiguration::current().posterSizes, ImageConfiguration::defaultConfiguration().posterSizes);
    EXPECT_EQ(ImageConfiguration::defaultConfiguration().baseURL, "https://image.tmdb.org/t/p/");
    ImageConfiguration::setOverride(std::nullopt);
    EXPECT_EQ(ImageConfiguration::current(), ImageConfiguration::defaultConfiguration());
    EXPECT_EQ(ImageConfiguration::defaultConfiguration().profileSizes,
              (std::vector<std::string>{"w45", "w185", "h632", "original"}));
}

// --- JSON form -------------------------------------------------------------------------------------

template <class T>
MetadataDecodingError decodingError(std::string_view text) {
    // Catches only the decoding error; an exception of another type leaves the helper and fails
    // the test that called it.
    try {
        (void)base::fromJsonText<T>(text);
    } catch (const MetadataDecodingError& error) {
        return error;
    }
    // Records the failure without stopping, so a dummy error has to be returned for the caller to
    // carry on with.
    ADD_FAILURE() << "expected a decoding error for " << text;
    return MetadataDecodingError(MetadataDecodingError::Kind::dataCorrupted, "", "");
}

TEST(MetadataJson, OptionalMembersAreLeftOutAndReadNullAsAbsent) {
    EXPECT_EQ(base::fromJsonText<ExternalIDs>("{}"), ExternalIDs{});
    EXPECT_EQ(base::toJsonText(ExternalIDs{}), "{}");
    EXPECT_EQ(base::toJsonText(ReleaseDates{}), "{}");
    // A null in an optional member reads as absent, and writing leaves it out again. The genre
    // list is required, so it is written even when empty.
    const auto summary = base::fromJsonText<MovieSummary>(R"({"id":1,"title":"A","overview":null,"genreIDs":[]})");
    EXPECT_FALSE(summary.overview);
    EXPECT_EQ(base::toJsonText(summary), R"({"genreIDs":[],"id":1,"title":"A"})");
    // An empty image path is present.
    const auto cast = base::fromJsonText<CastMember>(R"({"id":1,"name":"A","profilePath":""})");
    ASSERT_TRUE(cast.profilePath);
    EXPECT_EQ(cast.profilePath->path(), "");
}

TEST(MetadataJson, StrictReadingNamesTheKindAndThePath) {
    using Kind = MetadataDecodingError::Kind;
    struct Row {
        MetadataDecodingError error;
        Kind kind;
        const char* path;
    };
    // A missing required member is keyNotFound, a null one valueNotFound, a wrong type
    // typeMismatch and an unknown enum text dataCorrupted. Optional members are still checked when
    // present: voteCount "7" is refused, not dropped. Paths join members with dots and put list
    // positions in brackets, counting from 0; an empty path means the outermost value.
    const Row rows[] = {
        {decodingError<MovieSummary>(R"({"id":1,"title":"A"})"), Kind::keyNotFound, "genreIDs"},
        {decodingError<MovieSummary>(R"({"Id":1,"title":"A","genreIDs":[]})"), Kind::keyNotFound, "id"},
        {decodingError<MovieSummary>(R"({"id":1,"title":null,"genreIDs":[]})"), Kind::valueNotFound, "title"},
        {decodingError<MovieSummary>(R"({"id":1,"title":"A","genreIDs":[],"voteCount":"7"})"), Kind::typeMismatch,
         "voteCount"},
        {decodingError<MovieSummary>(R"({"id":1.5,"title":"A","genreIDs":[]})"), Kind::typeMismatch, "id"},
        {decodingError<MovieSummary>(R"({"id":1,"title":"A","genreIDs":[1,null]})"), Kind::valueNotFound,
         "genreIDs[1]"},
        {decodingError<Credits>(R"({"cast":[]})"), Kind::keyNotFound, "crew"},
        {decodingError<Credits>(R"({"cast":[{"id":1,"name":"A","order":"x"}],"crew":[]})"), Kind::typeMismatch,
         "cast[0].order"},
        {decodingError<PersonCredit>(R"({"media":"TV","titleID":1,"title":"A"})"), Kind::dataCorrupted, "media"},
        {decodingError<Video>(R"({"id":"v","key":"k","name":"n","site":"s","type":"t","official":1})"),
         Kind::typeMismatch, "official"},
        {decodingError<SearchResult>("{}"), Kind::typeMismatch, ""},
        {decodingError<SearchResult>(R"({"movie":{"_0":{}},"person":{"_0":{}}})"), Kind::typeMismatch, ""},
        {decodingError<SearchResult>(R"({"movie":{}})"), Kind::keyNotFound, "movie._0"},
        {decodingError<Genre>("[]"), Kind::typeMismatch, ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.error.kind(), row.kind) << row.error.userMessage();
        EXPECT_EQ(row.error.path(), row.path) << row.error.userMessage();
    }
    EXPECT_EQ(decodingError<SearchResult>("{}").userMessage(), "Invalid number of keys found, expected one.");
    EXPECT_EQ(base::fromJsonText<PersonCredit>(R"({"media":"tv","titleID":1,"title":"A"})").media,
              PersonCredit::Media::tv);
    // 12.0 is a whole number.
    EXPECT_EQ(base::fromJsonText<Genre>(R"({"id":12.0,"name":"A"})").id, 12);
}

TEST(MetadataJson, SearchResultsCarryTheirRecordUnderTheCaseName) {
    const auto movie = SearchResult::movie(MovieSummary{.id = 1, .title = "A"});
    EXPECT_EQ(base::toJsonText(movie), R"({"movie":{"_0":{"genreIDs":[],"id":1,"title":"A"}}})");
    const auto read =
        base::fromJsonText<SearchResult>(R"({"movie":{"_0":{"genreIDs":[],"id":1,"title":"A"}},"other":1})");
    EXPECT_EQ(read, movie);
}

TEST(MetadataJson, EveryRecordReadsBackEqual) {
    // The empty homepage here, like the zeros and the false further down, catches code that treats
    // an empty or zero value as absent and loses it on the way.
    MovieDetails movie{.id = 550,
                       .title = "Fight",
                       .tagline = "Mischief",
                       .runtime = 139,
                       .posterPath = ImagePath("/p.jpg"),
                       .releaseDate = day(1999, 10, 15),
                       .voteAverage = 8.4,
                       .homepage = ""};
    movie.genres = {Genre{.id = 18, .name = "Drama"}};
    movie.productionCompanies = {Company{.id = 1, .name = "Studio", .originCountry = "US"}};
    movie.collection = CollectionRef{.id = 9, .name = "Set"};
    movie.externalIDs = ExternalIDs{.imdbID = "tt0137523", .tmdbID = 550};
    movie.credits.cast = {CastMember{.id = 2, .name = "Actor", .character = "Narrator", .order = 0}};
    movie.credits.crew = {CrewMember{.id = 3, .name = "Maker", .job = "Director"}};
    // The publishing time carries microseconds, so a text form that rounds to seconds or
    // milliseconds would break the equality.
    movie.videos = {Video{.id = "v",
                          .key = "k",
                          .name = "n",
                          .site = "YouTube",
                          .type = "Trailer",
                          .official = true,
                          .publishedAt = base::Date{sys_days{year{2020} / 1 / 2}} + microseconds(123456)}};
    movie.watchProviders.byRegion["US"] = RegionProviders{.link = base::Url::parse("https://example.test/watch"),
                                                          .buy = {WatchProvider{.id = 4, .name = "Shop"}}};
    movie.recommendations = {MovieSummary{.id = 2, .title = "B", .genreIDs = {1}}};
    movie.releaseDatesByRegion["US"] = ReleaseDates{.theatrical = day(1999, 10, 15), .certification = "R"};
    EXPECT_EQ(base::fromJsonText<MovieDetails>(base::toJsonText(movie)), movie);

    // Season 0, a running time of 0 and inProduction set to false are real values and must not be
    // read back as missing.
    SeriesDetails series{.id = 1, .name = "Show", .inProduction = false, .episodeRunTime = {0, 45}};
    series.seasons = {SeasonSummary{.id = 10, .seasonNumber = 0, .name = "Specials"}};
    series.nextEpisodeToAir = EpisodeInfo{.id = 11, .seasonNumber = 1, .episodeNumber = 2, .name = "Two"};
    series.createdBy = {"Someone"};
    EXPECT_EQ(base::fromJsonText<SeriesDetails>(base::toJsonText(series)), series);

    const SeasonDetails season{
        .id = 10,
        .seasonNumber = 1,
        .name = "Season 1",
        .episodes = {EpisodeInfo{.id = 11, .seasonNumber = 1, .episodeNumber = 1, .name = "One"}}};
    EXPECT_EQ(base::fromJsonText<SeasonDetails>(base::toJsonText(season)), season);

    const PersonDetails person{.id = 5, .name = "P", .birthday = day(1970, 1, 1), .imdbID = "nm1"};
    EXPECT_EQ(base::fromJsonText<PersonDetails>(base::toJsonText(person)), person);
    const PersonCredit credit{
        .media = PersonCredit::Media::tv, .titleID = 3, .title = "T", .character = "C", .episodeCount = 4};
    const auto creditBack = base::fromJsonText<PersonCredit>(base::toJsonText(credit));
    EXPECT_EQ(creditBack, credit);
    // The id is worked out from media, title id and character, here tv-3-C, so it must come out
    // the same after reading.
    EXPECT_EQ(creditBack.id(), credit.id());
    const CollectionDetails collection{.id = 1, .name = "C", .parts = {}};
    EXPECT_EQ(base::fromJsonText<CollectionDetails>(base::toJsonText(collection)), collection);
    const FindResults found{.movies = {MovieSummary{.id = 1, .title = "A"}}, .series = {}};
    EXPECT_EQ(base::fromJsonText<FindResults>(base::toJsonText(found)), found);
    // The total is not given, so it is fixed at 1 when the page is made and then has to survive
    // the round trip as a stored value.
    const auto page =
        Page<SearchResult>::make(1, 2, std::nullopt, {SearchResult::person(PersonSummary{.id = 1, .name = "P"})});
    EXPECT_EQ(base::fromJsonText<Page<SearchResult>>(base::toJsonText(page)), page);
    const ImageConfiguration images = ImageConfiguration::defaultConfiguration();
    EXPECT_EQ(base::fromJsonText<ImageConfiguration>(base::toJsonText(images)), images);
}

// --- errors and responses ---------------------------------------------------------------------------

TEST(MetadataError, SentencesAndEquality) {
    struct Row {
        MetadataError error;
        const char* sentence;
    };
    // Waiting times are rounded up, so 2.1 becomes 3. An absent, infinite or huge time gives the
    // vague wording, while 0 is still printed as a number. The decoding detail is left out of the
    // sentence, whereas an empty reason for an invalid request leaves the colon and blank at the
    // end.
    const Row rows[] = {
        {MetadataError::rateLimited(2.1), "TMDB is asking us to slow down. Try again in about 3 seconds."},
        {MetadataError::rateLimited(30), "TMDB is asking us to slow down. Try again in about 30 seconds."},
        {MetadataError::rateLimited(0), "TMDB is asking us to slow down. Try again in about 0 seconds."},
        {MetadataError::rateLimited(std::nullopt), "TMDB is asking us to slow down. Try again in a moment."},
        {MetadataError::rateLimited(std::numeric_limits<double>::infinity()),
         "TMDB is asking us to slow down. Try again in a moment."},
        {MetadataError::rateLimited(1e300), "TMDB is asking us to slow down. Try again in a moment."},
        {MetadataError::server(502, std::nullopt), "TMDB had a problem (error 502)."},
        {MetadataError::server(500, "Internal error."), "TMDB had a problem (error 500): Internal error."},
        {MetadataError::decoding("at id"), "TMDB sent back something unexpected that we couldn't read."},
        {MetadataError::invalidRequest(""), "That request couldn't be built: "},
        {MetadataError::unknown("boom"), "Something went wrong talking to TMDB: boom"},
        {MetadataError::invalidAPIKey(), "TMDB rejected your API key. Check the key in Settings and try again."},
        {MetadataError::notFound(), "TMDB doesn't have anything matching that."},
        {MetadataError::offline(), "You appear to be offline, so TMDB couldn't be reached."},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.error.errorDescription(), row.sentence);
        EXPECT_EQ(row.error.userMessage(), row.sentence);
    }
    EXPECT_EQ(MetadataError::rateLimited(1), MetadataError::rateLimited(1));
    EXPECT_FALSE(MetadataError::rateLimited(1) == MetadataError::rateLimited(std::nullopt));
    // An absent server message and an empty one count as different errors.
    EXPECT_FALSE(MetadataError::server(500, std::nullopt) == MetadataError::server(500, ""));
    EXPECT_FALSE(MetadataError::notFound() == MetadataError::offline());
}

TEST(MetadataHTTPResponse, HeaderNamesAreLowerCased) {
    const auto response = MetadataHTTPResponse::make(304, {{"ETag", "\"a\""}, {"Cache-Control", "max-age=5"}}, "");
    EXPECT_EQ(response.status, 304);
    ASSERT_TRUE(response.header("etag"));
    EXPECT_EQ(*response.header("etag"), "\"a\"");
    EXPECT_EQ(*response.header("cache-control"), "max-age=5");
    // Names are lower-cased once, when the response is made. The lookup itself is exact, so
    // callers must ask in lower case.
    EXPECT_FALSE(response.header("ETag"));
    EXPECT_TRUE(response.body.empty());
}

}  // namespace
}  // namespace pellora::core
