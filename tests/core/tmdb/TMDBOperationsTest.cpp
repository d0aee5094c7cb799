/*
 * Runs the client's operations against canned replies and checks both directions: the path and
 * query each call sends, and the values it makes of the reply. FixtureRig answers by path and
 * keeps the sent requests, so a test makes a call and then looks at the last request or at the
 * mapped result. A path without a canned body still gets a successful reply with an empty list,
 * which list operations accept and detail operations reject. The tests also fix which incomplete
 * entries are dropped, which gaps get a default and which lists are sorted.
 */
#include "core/tmdb/TMDBClient.hpp"

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/tmdb/TMDBMapping.hpp"
#include "support/TMDBTestSupport.hpp"

namespace pellora::core {
namespace {

using namespace std::chrono;
using test::ClientRig;
using test::fixture;
using test::respond;

// Midnight UTC of the given day. Inside the body the chrono type needs its full name, because this
// function hides it.
base::Date day(int y, unsigned m, unsigned d) { return base::Date{sys_days{year{y} / month{m} / std::chrono::day{d}}}; }

// Serves fixtures by path (after the base path) and remembers what was asked.
struct FixtureRig : ClientRig {
    // The base class is built first, with a handler that captures this, while bodies is filled
    // only afterwards. That works because the handler does not read the map until a request is
    // sent. The rig must not be moved or copied, since the handler would go on pointing at the old
    // object.
    explicit FixtureRig(std::map<std::string, std::string> bodies = {})
        : ClientRig(
              [this](const MetadataHTTPRequest& request) {
                  // Cuts the three characters of the base path, so /3/movie/9001 is looked up as
                  // movie/9001. Map keys therefore have no leading slash and no query.
                  const std::string path = request.url.path.substr(std::string("/3/").size());
                  const auto found = this->bodies.find(path);
                  return found == this->bodies.end() ? respond(200, R"({"results":[]})") : respond(200, found->second);
              },
              std::nullopt, TMDBCredential::readAccessToken("token")),
          bodies(std::move(bodies)) {}

    // The path and query items of the last request, as the server would decode them.
    std::string lastPath() const { return transport->sent().back().url.decodedPath(); }
    // A URL without a query gives an empty list. At least one request must have been sent before
    // this is called.
    std::vector<base::UrlQueryItem> lastItems() const {
        return transport->sent().back().url.queryItems().value_or(std::vector<base::UrlQueryItem>{});
    }

    std::map<std::string, std::string> bodies;
};

// Comparisons against this list are sensitive to order, so they fix the sequence of the query
// items as well as their values.
std::vector<base::UrlQueryItem> items(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    std::vector<base::UrlQueryItem> out;
    for (const auto& [name, value] : pairs) out.push_back({name, value});
    return out;
}

// Only the requests matter here, so results are thrown away. Detail calls go through error instead
// of run, because the default empty list has no id and cannot become a film or series.
TEST(TMDBOperations, RequestTable) {
    FixtureRig rig;
    auto& c = *rig.client;
    (void)rig.run(c.searchMovies("Alien", std::nullopt, 1));
    EXPECT_EQ(rig.lastPath(), "/3/search/movie");
    // Without a year the item is left out altogether rather than sent empty.
    EXPECT_EQ(rig.lastItems(), items({{"query", "Alien"}, {"page", "1"}, {"language", "en-US"}}));
    (void)rig.run(c.searchMovies(" a+b ", 1999, 0));
    // Input is passed on as given: the outer spaces stay and page 0 is not raised to 1.
    EXPECT_EQ(rig.lastItems(), items({{"query", " a+b "}, {"page", "0"}, {"year", "1999"}, {"language", "en-US"}}));
    (void)rig.run(c.searchSeries("", 2001, 2));
    // An empty search text is still sent, and series name their year first_air_date_year where
    // films use year.
    EXPECT_EQ(rig.lastItems(),
              items({{"query", ""}, {"page", "2"}, {"first_air_date_year", "2001"}, {"language", "en-US"}}));
    (void)rig.run(c.search("x", 1, false));
    EXPECT_EQ(rig.lastPath(), "/3/search/multi");
    EXPECT_EQ(rig.lastItems(),
              items({{"query", "x"}, {"page", "1"}, {"include_adult", "false"}, {"language", "en-US"}}));
    (void)rig.error(c.movieDetails(550));
    EXPECT_EQ(rig.lastPath(), "/3/movie/550");
    EXPECT_EQ(
        rig.lastItems(),
        items({{"append_to_response", "external_ids,release_dates,credits,videos,watch/providers,recommendations"},
               {"include_video_language", "en,null"},
               {"language", "en-US"}}));
    (void)rig.error(c.seriesDetails(1399));
    // The list for series is that for films without release_dates.
    EXPECT_EQ(rig.lastItems().at(0).value, "external_ids,credits,videos,watch/providers,recommendations");
    (void)rig.run(c.trending(TrendingMedia::all, TrendingWindow::day, 2));
    EXPECT_EQ(rig.lastPath(), "/3/trending/all/day");
    EXPECT_EQ(rig.lastItems(), items({{"page", "2"}, {"language", "en-US"}}));
    (void)rig.run(c.trendingSeries(TrendingWindow::week, 1));
    EXPECT_EQ(rig.lastPath(), "/3/trending/tv/week");
    (void)rig.run(c.popularMovies(3));
    EXPECT_EQ(rig.lastPath(), "/3/movie/popular");
    (void)rig.run(c.configuration());
    EXPECT_EQ(rig.lastPath(), "/3/configuration");
    // The configuration request has no query at all, not even the language that the others append.
    EXPECT_FALSE(rig.transport->sent().back().url.query);
    (void)rig.run(c.movieGenres());
    EXPECT_EQ(rig.lastPath(), "/3/genre/movie/list");
    (void)rig.run(c.watchProviders("gb", TrendingMedia::all));
    // There is no provider list for all media together, so all falls back to the film list. The
    // region is sent in capitals whatever the caller wrote.
    EXPECT_EQ(rig.lastPath(), "/3/watch/providers/movie");
    EXPECT_EQ(rig.lastItems(), items({{"watch_region", "GB"}, {"language", "en-US"}}));
    (void)rig.run(c.watchProviders("de", TrendingMedia::tv));
    EXPECT_EQ(rig.lastPath(), "/3/watch/providers/tv");
    (void)rig.run(c.personCredits(1));
    EXPECT_EQ(rig.lastPath(), "/3/person/1/combined_credits");
    (void)rig.run(c.find("tt0137523", ExternalSource::imdb));
    EXPECT_EQ(rig.lastPath(), "/3/find/tt0137523");
    EXPECT_EQ(rig.lastItems(), items({{"external_source", "imdb_id"}, {"language", "en-US"}}));
}

TEST(TMDBOperations, FindKeepsAnOutsideIdInOneSegment) {
    FixtureRig rig;
    (void)rig.run(rig.client->find("../movie/550?x=1", ExternalSource::tvdb));
    // Compares the raw path, since the decoded one would hide the escapes. Slash and question mark
    // become %2F and %3F, which keeps the id from climbing out of find or starting a query; the
    // equals sign may stay.
    EXPECT_EQ(rig.transport->sent().back().url.path, "/3/find/..%2Fmovie%2F550%3Fx=1");
    EXPECT_EQ(rig.lastItems(), items({{"external_source", "tvdb_id"}, {"language", "en-US"}}));
    const std::size_t sent = rig.transport->count();
    // An empty id leaves no segment, and dot segments are removed when a URL is resolved, so
    // escaping cannot help. These ids end as not found before a request is made, which the
    // unchanged count confirms.
    for (const char* id : {"", ".", ".."}) {
        EXPECT_EQ(rig.error(rig.client->find(id, ExternalSource::imdb)), MetadataError::notFound()) << id;
    }
    EXPECT_EQ(rig.transport->count(), sent);
}

TEST(TMDBOperations, DiscoverQueryItems) {
    DiscoverFilter filter;
    EXPECT_EQ(discoverQueryItems(filter, false), items({{"page", "1"}, {"sort_by", "popularity.desc"}}));
    filter.genres = {28, 12};
    filter.networks = {213};
    filter.companies = {4};
    // Networks exist only for series, so the film form leaves out 213 without an error.
    EXPECT_EQ(
        discoverQueryItems(filter, false),
        items({{"page", "1"}, {"sort_by", "popularity.desc"}, {"with_genres", "28,12"}, {"with_companies", "4"}}));
    // A comma asks for all the genres and a bar for any of them, so 28 and 12 turn from "28,12"
    // into "28|12".
    filter.matchAllGenres = false;
    EXPECT_EQ(discoverQueryItems(filter, true).at(2).value, "28|12");
    // In the series form networks come before companies, which puts 213 at position 3.
    EXPECT_EQ(discoverQueryItems(filter, true).at(3).value, "213");

    DiscoverFilter full;
    full.page = 2;
    full.sortBy = DiscoverSort::firstAirDateDesc;
    full.genres = {18};
    full.matchAllGenres = false;
    full.excludedGenres = {16};
    full.networks = {213};
    full.watchProviders = {8};
    // Given in small letters to show that the filter writes the region in capitals, as the
    // provider list does.
    full.watchRegion = "de";
    full.releasedAfter = day(2020, 1, 1);
    full.originalLanguage = "ko";
    full.minVoteAverage = 7.5;
    full.minVoteCount = 50;
    EXPECT_EQ(discoverQueryItems(full, true), items({{"page", "2"},
                                                     {"sort_by", "first_air_date.desc"},
                                                     {"with_genres", "18"},
                                                     {"without_genres", "16"},
                                                     {"with_networks", "213"},
                                                     {"with_watch_providers", "8"},
                                                     {"watch_region", "DE"},
                                                     {"first_air_date.gte", "2020-01-01"},
                                                     {"with_original_language", "ko"},
                                                     {"vote_average.gte", "7.5"},
                                                     {"vote_count.gte", "50"}}));
    // The same filter for films loses the networks and names its date primary_release_date. The
    // sort order is passed on unchanged, even though it speaks of air dates.
    EXPECT_EQ(discoverQueryItems(full, false), items({{"page", "2"},
                                                      {"sort_by", "first_air_date.desc"},
                                                      {"with_genres", "18"},
                                                      {"without_genres", "16"},
                                                      {"with_watch_providers", "8"},
                                                      {"watch_region", "DE"},
                                                      {"primary_release_date.gte", "2020-01-01"},
                                                      {"with_original_language", "ko"},
                                                      {"vote_average.gte", "7.5"},
                                                      {"vote_count.gte", "50"}}));
    DiscoverFilter late;
    // Dates are written by their UTC day, so 23:30 on the 9th stays 2024-03-09 wherever the test
    // runs.
    late.releasedBefore = day(2024, 3, 9) + hours(23) + minutes(30);  // 00:30 on the 10th one hour east of UTC
    // A whole number keeps one decimal when written, so 7 is sent as 7.0.
    late.minVoteAverage = 7;
    late.minVoteCount = 100;
    EXPECT_EQ(discoverQueryItems(late, false), items({{"page", "1"},
                                                      {"sort_by", "popularity.desc"},
                                                      {"primary_release_date.lte", "2024-03-09"},
                                                      {"vote_average.gte", "7.0"},
                                                      {"vote_count.gte", "100"}}));

    FixtureRig rig;
    (void)rig.run(rig.client->discoverSeries(full));
    EXPECT_EQ(rig.lastPath(), "/3/discover/tv");
    // discoverQueryItems does not add the language; the client appends it after the filter's
    // items.
    EXPECT_EQ(rig.lastItems().back(), (base::UrlQueryItem{"language", "en-US"}));
}

TEST(TMDBOperations, PagesDropWhatTheyCannotMap) {
    FixtureRig rig(
        {{"search/multi", R"({"results":[
        {"media_type":"movie","id":1,"title":"A"},
        {"media_type":"tv","id":2,"name":"B","origin_country":["GB"]},
        {"media_type":"person","id":3,"name":"C","profile_path":"/c.jpg"},
        {"media_type":"person","id":4},
        {"media_type":"Movie","id":5,"title":"E"},
        {"id":6,"title":"F"}]})"},
         {"movie/popular",
          R"({"page":3,"total_pages":9,"total_results":170,"results":[{"id":1,"title":""},{"id":2}]})"},
         {"trending/tv/day", R"({"results":[{"id":1,"name":"S","media_type":"movie"},{"id":2,"title":"M"}]})"}});
    const auto page = rig.run(rig.client->search("q", 1, true));
    // Three of six entries survive. Person 4 has no name, "Movie" does not match because the media
    // type is compared with its case, and entry 6 has no media type at all.
    ASSERT_EQ(page.results.size(), 3U);
    EXPECT_TRUE(page.results[0].asMovie());
    EXPECT_EQ(page.results[1].asSeries()->originCountry, std::vector<std::string>{"GB"});
    EXPECT_EQ(page.results[2].asPerson()->profilePath->path(), "/c.jpg");
    // Without counts in the reply the page reads as 1 of 1, and the total is the three entries
    // kept, not the six received.
    EXPECT_EQ(page.page, 1);
    EXPECT_EQ(page.totalPages, 1);
    EXPECT_EQ(page.totalResults, 3);
    const auto popular = rig.run(rig.client->popularMovies(3));
    // A total in the reply is taken over as it is, even though one of the two entries on this page
    // is dropped.
    EXPECT_EQ(popular.totalResults, 170);
    // An empty title is enough to keep an entry; only the missing one drops film 2.
    ASSERT_EQ(popular.results.size(), 1U);
    EXPECT_EQ(popular.results[0].title, "");
    EXPECT_TRUE(popular.results[0].genreIDs.empty());
    // When one kind is asked for, the request decides how entries are read. Entry 1 becomes a
    // series in spite of its media type, and entry 2 is dropped because it has a title but no
    // name.
    const auto trending = rig.run(rig.client->trending(TrendingMedia::tv, TrendingWindow::day, 1));
    ASSERT_EQ(trending.results.size(), 1U);
    EXPECT_EQ(trending.results[0].asSeries()->name, "S");
    // This path has no canned body, so the answer is the rig's default empty list.
    EXPECT_TRUE(rig.run(rig.client->trendingMovies(TrendingWindow::week, 1)).results.empty());
}

TEST(TMDBOperations, AFilmWithEverythingAppended) {
    FixtureRig rig({{"movie/9001", fixture("movie.json")}});
    const MovieDetails movie = rig.run(rig.client->movieDetails(9001));
    EXPECT_EQ(movie.title, "The Lantern Keeper");
    EXPECT_FALSE(movie.tagline);
    // An empty homepage is kept as an empty string, whereas the tagline above comes out unset.
    EXPECT_EQ(movie.homepage, "");
    EXPECT_FALSE(movie.runtime);
    EXPECT_EQ(movie.voteAverage, 7.0);
    EXPECT_EQ(movie.voteCount, 12);
    EXPECT_EQ(movie.releaseDate, day(2021, 6, 4));
    EXPECT_EQ(movie.posterPath->path(), "/lantern-poster.jpg");
    EXPECT_FALSE(movie.backdropPath);
    EXPECT_EQ(movie.genres, (std::vector<Genre>{{18, "Drama"}}));
    EXPECT_EQ(movie.productionCompanies.at(0).logoPath->path(), "/harbour.png");
    EXPECT_EQ(movie.collection, (CollectionRef{.id = 77, .name = "Lantern Collection"}));
    EXPECT_EQ(movie.externalIDs, (ExternalIDs{.imdbID = "tt9000001", .tmdbID = 9001}));
    ASSERT_EQ(movie.credits.cast.size(), 1U);
    EXPECT_EQ(movie.credits.crew.at(0).job, "Director");
    ASSERT_EQ(movie.videos.size(), 2U);
    EXPECT_EQ(movie.videos[1].id, "def456");
    EXPECT_EQ(movie.videos[1].name, "");
    EXPECT_FALSE(movie.videos[1].official);
    EXPECT_EQ(movie.videos[1].publishedAt, day(2021, 5, 2) + hours(10));
    // Both videos are mapped, but trailers picks out just one of them.
    EXPECT_EQ(movie.trailers().size(), 1U);
    ASSERT_TRUE(movie.watchProviders.providers("US"));
    // Regions are looked up without regard to case, so us finds the entry stored under US.
    EXPECT_EQ(movie.watchProviders.providers("us")->flatrate.at(0).name, "StreamCo");
    EXPECT_TRUE(movie.watchProviders.providers("DE")->rent.empty());
    EXPECT_FALSE(movie.watchProviders.providers("DE")->link);
    ASSERT_EQ(movie.recommendations.size(), 1U);
    EXPECT_EQ(movie.recommendations[0].title, "The Lantern Returns");

    // Release dates: the earliest per kind, the first non-empty certification, types 2 and 3 shared.
    const ReleaseDates us = movie.releaseDatesByRegion.at("US");
    EXPECT_EQ(us, (ReleaseDates{.theatrical = day(2021, 5, 20), .certification = "PG-13"}));
    const ReleaseDates fr = movie.releaseDatesByRegion.at("FR");
    EXPECT_EQ(
        fr, (ReleaseDates{.premiere = day(2021, 4, 1) + hours(18), .digital = day(2021, 9, 1), .certification = "TP"}));
    // The lookup starts from the region's own values and fills only the gaps from elsewhere. The
    // US entry has just a theatrical date and PG-13, so premiere and digital take the values seen
    // under FR, while the French TP does not replace its certification.
    EXPECT_EQ(movie.releaseDates("us"), (ReleaseDates{.premiere = day(2021, 4, 1) + hours(18),
                                                      .theatrical = day(2021, 5, 20),
                                                      .digital = day(2021, 9, 1),
                                                      .certification = "PG-13"}));
}

TEST(TMDBOperations, ASeriesWithTwoSeasons) {
    FixtureRig rig({{"tv/7001", fixture("series.json")},
                    {"tv/7001/season/1", fixture("season1.json")},
                    {"tv/7001/season/2", fixture("season2.json")}});
    const SeriesDetails series = rig.run(rig.client->seriesDetails(7001));
    EXPECT_EQ(series.tagline, "Every light has a keeper.");
    // A running time of 0 stays in the list instead of being filtered out.
    EXPECT_EQ(series.episodeRunTime, (std::vector<std::int64_t>{45, 0}));
    EXPECT_EQ(series.inProduction, true);
    EXPECT_EQ(series.networks.size(), 1U);
    // A creator without a usable name still takes a place, as an empty string.
    EXPECT_EQ(series.createdBy, (std::vector<std::string>{"Cam Wells", ""}));
    ASSERT_EQ(series.seasons.size(), 3U);
    // A season without a name of its own is named after its number, and that includes number 0.
    // Episodes follow the same rule below.
    EXPECT_EQ(series.seasons[0].name, "Season 0");
    EXPECT_EQ(series.seasons[1].name, "Season One");
    EXPECT_EQ(series.seasons[2].name, "Season 2");
    EXPECT_EQ(series.nextEpisodeToAir->name, "Episode 1");
    EXPECT_FALSE(series.lastEpisodeToAir);  // no episode number
    EXPECT_EQ(series.imdbID(), "tt7000001");
    EXPECT_EQ(series.tvdbID(), 400001);
    EXPECT_EQ(series.recommendations.size(), 1U);
    EXPECT_TRUE(series.videos.empty());
    // Appended parts with nothing in them become empty values, so callers need not test whether
    // they came.
    EXPECT_EQ(series.watchProviders, WatchProviders::empty());

    const SeasonDetails one = rig.run(rig.client->seasonDetails(7001, 1));
    ASSERT_EQ(one.episodes.size(), 2U);
    EXPECT_EQ(one.episodes[0].stillPath->path(), "/s1e1.jpg");
    // The episode reads as season 0 within the reply for season 1, so the requested number is not
    // copied into it.
    EXPECT_EQ(one.episodes[1].seasonNumber, 0);
    EXPECT_EQ(one.episodes[1].name, "Episode 2");
    // A runtime of 0 remains a value and is not turned into an unset one.
    EXPECT_EQ(one.episodes[1].runtime, 0);
    const SeasonDetails two = rig.run(rig.client->seasonDetails(7001, 2));
    EXPECT_EQ(two.name, "Season 2");
    EXPECT_EQ(two.episodes.at(1).airDate, day(2020, 10, 11));
}

TEST(TMDBOperations, APersonAndTheirFilmography) {
    // The rig looks up whole paths, so person/1 does not also answer for the credits below it.
    FixtureRig rig(
        {{"person/1", fixture("person.json")}, {"person/1/combined_credits", fixture("person-credits.json")}});
    const PersonDetails person = rig.run(rig.client->person(1));
    EXPECT_FALSE(person.biography);
    EXPECT_FALSE(person.homepage);
    // A leap day is a valid date here because 1980 was a leap year.
    EXPECT_EQ(person.birthday, day(1980, 2, 29));
    EXPECT_EQ(person.imdbID, "nm9000001");
    const PersonCredits credits = rig.run(rig.client->personCredits(1));
    ASSERT_EQ(credits.cast.size(), 3U);
    EXPECT_EQ(credits.cast[1].title, "Harbour Lights");
    EXPECT_EQ(credits.cast[1].date, day(2019, 9, 1));
    EXPECT_FALSE(credits.cast[1].character);
    EXPECT_FALSE(credits.cast[2].date);  // an empty release date, the air date not tried
    ASSERT_EQ(credits.crew.size(), 1U);
    // The id joins media type, title id and job, so two jobs of one person on the same film stay
    // distinct.
    EXPECT_EQ(credits.crew[0].id(), "movie-9001-Producer");
}

// These bodies decode without error, except movie/6, but lack something the result cannot do
// without. The season, for one, has its number but no id.
TEST(TMDBOperations, IncompleteDetailsFailWithTheirMessage) {
    FixtureRig rig({{"movie/5", R"({"title":"No id"})"},
                    {"tv/5", R"({"id":5})"},
                    {"tv/1399/season/0", R"({"season_number":0,"episodes":[{"id":1}]})"},
                    {"person/5", R"({"id":5})"},
                    {"collection/5", R"({"name":"x"})"},
                    {"movie/6", R"({"id":6,"title":"T","genres":[{"id":"x"}]})"}});
    struct Row {
        MetadataError error;
        const char* detail;
    };
    // The messages name the id from the request, since the reply may not hold one. Equality covers
    // the text as well as the kind, so a change of wording has to be made here too.
    const Row rows[] = {
        {rig.error(rig.client->movieDetails(5)), "movie 5 is missing its id or title"},
        {rig.error(rig.client->seriesDetails(5)), "series 5 is missing its id or name"},
        {rig.error(rig.client->seasonDetails(1399, 0)), "season 0 of series 1399 is incomplete"},
        {rig.error(rig.client->person(5)), "person 5 is missing its id or name"},
        {rig.error(rig.client->collection(5)), "collection 5 is missing its id or name"},
    };
    for (const Row& row : rows) EXPECT_EQ(row.error, MetadataError::decoding(row.detail));
    // A wrong type fails earlier, in decoding, and the path of the value ends up in the error
    // text.
    const MetadataError bad = rig.error(rig.client->movieDetails(6));
    EXPECT_EQ(bad.kind(), MetadataError::Kind::decoding);
    EXPECT_NE(bad.text()->find("genres[0].id"), std::string::npos) << *bad.text();
    // The description meant for the user is a fixed sentence without the path.
    EXPECT_EQ(bad.errorDescription(), "TMDB sent back something unexpected that we couldn't read.");
}

TEST(TMDBOperations, ListsAreOrderedOnlyWhereTheyShouldBe) {
    FixtureRig rig(
        {{"collection/1", R"({"id":1,"name":"C","overview":"","parts":[
                        {"id":1,"title":"a","release_date":"2010-05-01"},{"id":2,"title":"b"},
                        {"id":3,"title":"c","release_date":"2001-01-01"},{"id":4,"title":"d","release_date":"2010-05-01"},
                        {"id":5}]})"},
         {"watch/providers/movie", R"({"results":[
                        {"provider_id":1,"provider_name":"a","display_priority":5},{"provider_id":2,"provider_name":"b"},
                        {"provider_id":3,"provider_name":"c","display_priority":1},{"provider_id":4,"provider_name":"d","display_priority":5},
                        {"provider_id":5}]})"},
         {"genre/tv/list", R"({"genres":[{"id":1,"name":"A"},{"id":2},{"name":"C"},{"id":4,"name":"D"}]})"},
         {"configuration", R"({"images":{"secure_base_url":"https://img.example/t/p/","poster_sizes":[]}})"}});
    const CollectionDetails collection = rig.run(rig.client->collection(1));
    // An empty overview of a collection reads as unset.
    EXPECT_FALSE(collection.overview);
    std::vector<std::int64_t> parts;
    for (const auto& part : collection.parts) parts.push_back(part.id);
    // Parts are sorted by date: 3 from 2001 comes first, then 1 and 4, which share a day in 2010
    // and keep their order in the reply, then 2 without a date. Part 5 has no title and is
    // dropped.
    EXPECT_EQ(parts, (std::vector<std::int64_t>{3, 1, 4, 2}));
    std::vector<std::int64_t> providers;
    for (const auto& provider : rig.run(rig.client->watchProviders("US", TrendingMedia::movie)))
        providers.push_back(provider.id);
    // The same pattern by display priority: 3 has 1, then 1 and 4 tie at 5, then 2 has none.
    // Provider 5 is dropped for want of a name.
    EXPECT_EQ(providers, (std::vector<std::int64_t>{3, 1, 4, 2}));
    // Genres keep the order of the reply, and an entry that lacks either its id or its name is
    // left out.
    EXPECT_EQ(rig.run(rig.client->seriesGenres()), (std::vector<Genre>{{1, "A"}, {4, "D"}}));
    const ImageConfiguration images = rig.run(rig.client->configuration());
    EXPECT_EQ(images.baseURL, "https://img.example/t/p/");
    // Defaults are filled in field by field. The empty poster list was sent and is respected,
    // while the logo sizes were not sent and take the default.
    EXPECT_TRUE(images.posterSizes.empty());
    EXPECT_EQ(images.logoSizes, ImageConfiguration::defaultConfiguration().logoSizes);
    EXPECT_EQ(TMDBMapping::imageConfiguration(ConfigurationDTO{}), ImageConfiguration::defaultConfiguration());
}

TEST(TMDBOperations, ALookupReadsOnlyFilmsAndSeries) {
    FixtureRig rig(std::map<std::string, std::string>{
        {"find/tt1", R"({"movie_results":[{"id":1,"title":"A"},{"id":2}],"tv_results":[{"id":3,"name":"S"}],
                                     "person_results":[{"id":9,"name":"P"}]})"}});
    const FindResults found = rig.run(rig.client->find("tt1", ExternalSource::imdb));
    // Film 2 has no title and is dropped, and the person list has no place in the result.
    EXPECT_EQ(found.movies.size(), 1U);
    EXPECT_EQ(found.series.size(), 1U);
    // The default reply holds neither of the two lists read here, and such a lookup gives an empty
    // result rather than an error.
    EXPECT_EQ(rig.run(rig.client->find("tt2", ExternalSource::imdb)), FindResults{});
}

}  // namespace
}  // namespace pellora::core
