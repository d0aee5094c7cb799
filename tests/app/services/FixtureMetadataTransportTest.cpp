// The fixture transport: which document answers which path, image paths blanked at every depth
// (kept when the image service has been moved), the search filter, missing documents, and the
// shipped documents read through the real metadata client as the fixture mode uses them,
// consistent with each other and with the demo library.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>
#include <nlohmann/json.hpp>

#include <fstream>

#include "app/services/FixtureMetadataTransport.hpp"
#include "app/services/ResourceBundle.hpp"
#include "core/metadata/ImageConfiguration.hpp"
#include "core/tmdb/TMDBClient.hpp"
#include "engine/demo/DemoLibrary.hpp"
#include "support/RunToEnd.hpp"
#include "support/TempDir.hpp"

namespace pellora::app {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;

// The documents in the source tree, not the copies in the build tree that a default-constructed
// transport reads.
const std::filesystem::path kShippedFixtures = std::filesystem::path(PELLORA_SOURCE_DIR) / "src/app/Resources/TMDB";

core::MetadataHTTPRequest get(std::string_view url) {
    return core::MetadataHTTPRequest{.method = "GET", .url = *base::Url::parse(url), .headers = {}, .timeout = 60};
}

// Cuts a path into the segments fixtureName() expects: "3/tv/7" becomes "3", "tv", "7", and an
// empty path gives no segments. A trailing slash adds no empty last segment, but a leading or
// doubled slash does leave an empty one.
std::vector<std::string> split(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < path.size()) {
        // find() returns npos for the last segment. Taking the minimum with the size ends that
        // segment at the end of the path, and start then passes the size and stops the loop.
        const auto end = std::min(path.find('/', start), path.size());
        parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

TEST(FixtureMetadataTransportTest, ThePathChoosesTheDocumentByTheFirstRuleThatApplies) {
    // Longer paths need their own rule ahead of the shorter one: combined_credits before the
    // person, season before the series. Segments are compared whole, so "movies" is not "movie"
    // and falls through to trending_all, as an empty path does. Several paths share a document,
    // such as both genre lists.
    const std::pair<const char*, const char*> cases[] = {
        {"3/configuration", "configuration"},
        {"3/trending/all/week", "trending_all"},
        {"3/trending/movie/day", "trending_all"},
        {"3/search/multi", "search_multi"},
        {"3/search/tv", "search_multi"},
        {"3/discover/movie", "discover_movie"},
        {"3/discover/tv", "discover_tv"},
        {"3/movie/popular", "discover_movie"},
        {"3/tv/popular", "discover_tv"},
        {"3/genre/movie/list", "genres_movie"},
        {"3/genre/tv/list", "genres_movie"},
        {"3/watch/providers/movie", "providers"},
        {"3/person/99000101/combined_credits", "person_credits"},
        {"3/person/99000101", "person_details"},
        {"3/collection/99000201", "collection"},
        {"3/tv/99000001/season/1", "season_details"},
        {"3/tv/99000001", "tv_details"},
        {"3/movie/99000002", "movie_details"},
        {"3/movies/5", "trending_all"},
        {"3/find/tt99000002", "trending_all"},
        {"", "trending_all"},
    };
    for (const auto& [path, fixture] : cases) {
        EXPECT_EQ(FixtureMetadataTransport::fixtureName(split(path)), fixture) << path;
    }
}

// Both sides are compared as parsed JSON, so key order and spacing in the output do not matter.
// The sample puts image keys in nested objects, in arrays and in an array within an array; the
// company without a logo shows that no null key is invented.
TEST(FixtureMetadataTransportTest, ImagePathsAreBlankedAtEveryDepthAndNoKeyIsAdded) {
    const auto blanked = json::parse(FixtureMetadataTransport::blankImagePaths(R"({
        "poster_path": "/a.jpg", "title": "Kept",
        "belongs_to_collection": {"poster_path": "/b.jpg", "backdrop_path": "/c.jpg", "name": "C"},
        "credits": {"cast": [{"profile_path": "/d.jpg", "name": "D"}, [{"still_path": "/e.jpg"}]]},
        "companies": [{"logo_path": "/f.png"}, {"name": "no logo"}]
    })"));
    EXPECT_EQ(blanked, json::parse(R"({
        "poster_path": null, "title": "Kept",
        "belongs_to_collection": {"poster_path": null, "backdrop_path": null, "name": "C"},
        "credits": {"cast": [{"profile_path": null, "name": "D"}, [{"still_path": null}]]},
        "companies": [{"logo_path": null}, {"name": "no logo"}]
    })"));
    // A top-level fragment and text that is not JSON pass through as they are.
    EXPECT_EQ(FixtureMetadataTransport::blankImagePaths(R"("poster_path")"), R"("poster_path")");
    EXPECT_EQ(FixtureMetadataTransport::blankImagePaths("{not json"), "{not json");
}

// Matching ignores case and accents and looks at title, name and their original_ forms. The fifth
// result has a number as its title, which must count as no match rather than raise an error.
TEST(FixtureMetadataTransportTest, ASearchKeepsTheResultsWhoseNamesHoldTheTrimmedQuery) {
    const std::string page = R"({"page": 1, "total_pages": 7, "total_results": 90, "results": [
        {"id": 1, "title": "Pellora Demo Reel"},
        {"id": 2, "name": "Night Signal"},
        {"id": 3, "title": "Elsewhere", "original_title": "Échelle de gris"},
        {"id": 4, "original_name": "PELLORA TEST PATTERN"},
        {"id": 5, "title": 12}
    ]})";
    const auto ids = [](const std::string& bytes) {
        std::vector<std::int64_t> out;
        // The parsed document needs a name: before C++23, looping straight over
        // json::parse(bytes)["results"] would walk into a temporary already destroyed.
        const auto document = json::parse(bytes);
        for (const auto& result : document["results"]) out.push_back(result["id"].get<std::int64_t>());
        return out;
    };
    // After trimming and case folding the query is "pellora", found in the title of 1 and the
    // original_name of 4. The totals are rewritten to fit, from 90 results on 7 pages to 2 on 1,
    // so a client does not ask for pages that do not exist.
    const auto pellora = json::parse(FixtureMetadataTransport::filterSearch(page, "  PeLLora \n"));
    EXPECT_THAT(ids(pellora.dump()), ElementsAre(1, 4));
    EXPECT_EQ(pellora["total_results"], 2);
    EXPECT_EQ(pellora["total_pages"], 1);
    EXPECT_THAT(ids(FixtureMetadataTransport::filterSearch(page, "echelle")), ElementsAre(3));
    EXPECT_THAT(ids(FixtureMetadataTransport::filterSearch(page, "nothing like it")), ElementsAre());
    // No query, a blank one, or a document of another shape: unchanged.
    EXPECT_EQ(FixtureMetadataTransport::filterSearch(page, std::nullopt), page);
    EXPECT_EQ(FixtureMetadataTransport::filterSearch(page, " \t"), page);
    // These results are numbers, not objects, so there are no names to search and the text comes
    // back byte for byte.
    const std::string odd = R"({"results": [1, 2]})";
    EXPECT_EQ(FixtureMetadataTransport::filterSearch(odd, "1"), odd);
}

// Follows a request the whole way: the path picks the file, the query filters it and the image
// paths are blanked.
TEST(FixtureMetadataTransportTest, AnswersFromTheFolderAndSaysWhenADocumentIsMissing) {
    test::TempDir dir;
    // The stream is a temporary that closes at the end of the statement, so the document is fully
    // on disk before the transport reads it.
    std::ofstream(dir / "search_multi.json") << R"({"page": 1, "total_pages": 3, "total_results": 2, "results": [
              {"id": 1, "title": "Signal Lock", "poster_path": "/x.jpg"}, {"id": 2, "title": "Sweep"}]})";
    std::ofstream(dir / "tv_details.json") << "not json at all";
    const FixtureMetadataTransport transport(dir.path());

    // The query decodes to " signal " and is trimmed, which leaves only "Signal Lock". Asking for
    // page 2 changes nothing: the single filtered page is returned as page 1.
    const auto found = transport.answer(get("https://api.themoviedb.org/3/search/movie?query=%20signal%20&page=2"));
    EXPECT_EQ(found.status, 200);
    EXPECT_EQ(found.headers, (std::map<std::string, std::string>{{"content-type", "application/json"}}));
    EXPECT_EQ(json::parse(found.body), json::parse(R"({"page": 1, "total_pages": 1, "total_results": 1,
                                                       "results": [{"id": 1, "title": "Signal Lock", "poster_path": null}]})"));

    // Without a query both results stay, but image paths are still blanked, so the two steps do
    // not depend on each other.
    const auto unfiltered = json::parse(transport.answer(get("https://api.themoviedb.org/3/search/multi")).body);
    EXPECT_EQ(unfiltered["results"].size(), 2u);
    EXPECT_EQ(unfiltered["results"][0]["poster_path"], nullptr);

    EXPECT_EQ(transport.answer(get("https://api.themoviedb.org/3/tv/7")).body, "not json at all");

    // No movie_details.json was written to the folder. That gives a 404 response with a body
    // rather than an exception, so the client handles it like any other failed answer.
    const auto missing = transport.answer(get("https://api.themoviedb.org/3/movie/5"));
    EXPECT_EQ(missing.status, 404);
    EXPECT_TRUE(missing.headers.empty());
    EXPECT_EQ(missing.body, R"({"status_message":"Fixture not found"})");
}

TEST(FixtureMetadataTransportTest, TheApplicationFindsItsFixturesInTheBuildTree) {
    const auto bundle = resourceBundle();
    ASSERT_TRUE(bundle.has_value());
    // Built without a folder, so it has to locate the documents by itself, as the application
    // does.
    const FixtureMetadataTransport transport;
    EXPECT_EQ(transport.answer(get("https://api.themoviedb.org/3/configuration")).status, 200);
    // Goes from the source folder to the bundle, so a document added to the sources but not copied
    // by the build fails here by name. A leftover file in the bundle is not noticed.
    for (const auto& entry : std::filesystem::directory_iterator(kShippedFixtures)) {
        EXPECT_TRUE(std::filesystem::exists(*bundle / "Resources/TMDB" / entry.path().filename())) << entry.path();
    }
}

// The shipped documents keep their artwork only when the images come from an address of the user's.
TEST(FixtureMetadataTransportTest, ImagePathsStayWhenTheImageServiceIsMoved) {
    // The id in the path plays no part in choosing the file, so any movie path returns the shipped
    // film.
    const auto poster = [](const FixtureMetadataTransport& transport) {
        return json::parse(transport.answer(get("https://api.themoviedb.org/3/movie/1")).body)["poster_path"];
    };
    EXPECT_EQ(poster(FixtureMetadataTransport()), nullptr);
    core::ImageConfiguration::setOverride("http://127.0.0.1:9/t/p/");
    // The override is read while the transport is being built: moved keeps its image paths
    // although the override is cleared before the first request. Clearing it at once also keeps
    // this global setting from reaching later tests. No image is fetched, only the JSON is
    // inspected.
    const FixtureMetadataTransport moved;
    core::ImageConfiguration::setOverride(std::nullopt);
    EXPECT_TRUE(poster(moved).is_string());
}

// The shipped documents through the metadata client, as fixture mode builds it.
class ShippedFixturesTest : public ::testing::Test {
protected:
    // Lets a test body that is not a coroutine call the client's coroutines and use their results
    // directly.
    template <class T>
    T await(asio::awaitable<T> work) {
        return pellora::test::runToEnd(pool, std::move(work));
    }

    // Declared before the client, whose initialiser takes its executor, so the pool also outlives
    // the client.
    asio::thread_pool pool{1};
    std::shared_ptr<core::TMDBClient> client = core::TMDBClient::create(
        pool.get_executor(),
        core::TMDBClientConfiguration{.credential = core::TMDBCredential::apiKey("offline-stub"),
                                      .transport = std::make_shared<FixtureMetadataTransport>(kShippedFixtures)});
};

TEST_F(ShippedFixturesTest, TheFilmHasItsCollectionCreditsDatesTrailerAndProviders) {
    const auto movie = await(client->movieDetails(engine::DemoLibrary::movieTMDBID));
    EXPECT_EQ(movie.id, engine::DemoLibrary::movieTMDBID);
    EXPECT_EQ(movie.title, engine::DemoLibrary::movieName);
    // The blanked null arrives from the client as an empty optional, not as an empty string.
    EXPECT_EQ(movie.posterPath, std::nullopt);
    // An assertion that stops the test, because the collection's id is read through this optional
    // below.
    ASSERT_TRUE(movie.collection.has_value());
    EXPECT_FALSE(movie.credits.cast.empty());
    EXPECT_FALSE(movie.credits.crew.empty());
    EXPECT_FALSE(movie.trailers().empty());
    // The provider lookup is given a lower-case region although regions are usually written in
    // upper case, as in the next line.
    EXPECT_TRUE(movie.watchProviders.providers("us").has_value());
    EXPECT_TRUE(movie.releaseDatesByRegion.contains("US"));

    // The transport serves one collection document whatever id is asked for, so comparing the ids
    // is what proves that the film and the collection refer to each other.
    const auto collection = await(client->collection(movie.collection->id));
    EXPECT_EQ(collection.id, movie.collection->id);
    ASSERT_FALSE(collection.parts.empty());
    EXPECT_EQ(collection.parts.front().id, movie.id);
}

TEST_F(ShippedFixturesTest, TheSeriesListsExactlyTheSeasonsTheSeasonDocumentServes) {
    const auto series = await(client->seriesDetails(99000001));
    EXPECT_EQ(series.name, engine::DemoLibrary::seriesName);
    // There is a single season document, returned for any season number, so the series may list
    // just one season; a second would be answered with the first one's episodes.
    ASSERT_EQ(series.seasons.size(), 1u);
    const auto season = await(client->seasonDetails(series.id, series.seasons[0].seasonNumber));
    EXPECT_EQ(season.seasonNumber, series.seasons[0].seasonNumber);
    // The count is wrapped in an optional so that a series document without an episodeCount fails
    // the comparison.
    EXPECT_EQ(std::optional<std::int64_t>(static_cast<std::int64_t>(season.episodes.size())),
              series.seasons[0].episodeCount);
    // The demo library's episodes, by number and name.
    const auto demo = engine::DemoLibrary::seriesSeason();
    // Stops the test on a mismatch, since the loop uses one index for both lists.
    ASSERT_EQ(season.episodes.size(), demo.episodes.size());
    for (std::size_t i = 0; i < demo.episodes.size(); ++i) {
        EXPECT_EQ(season.episodes[i].episodeNumber, demo.episodes[i].episodeNumber);
        // A demo episode without a title is expected as an empty name in the document.
        EXPECT_EQ(season.episodes[i].name, demo.episodes[i].title.value_or(""));
        EXPECT_EQ(season.episodes[i].stillPath, std::nullopt);
    }
}

TEST_F(ShippedFixturesTest, ThePersonHasCombinedCreditsOfTheDemoTitles) {
    const auto movie = await(client->movieDetails(engine::DemoLibrary::movieTMDBID));
    // The first cast member has to be the one the person document describes, because that document
    // is returned for any person id.
    const auto personID = movie.credits.cast.front().id;
    const auto person = await(client->person(personID));
    EXPECT_EQ(person.id, personID);
    const auto credits = await(client->personCredits(personID));
    std::vector<std::string> titles;
    for (const auto& credit : credits.cast) titles.push_back(credit.title);
    // The credits may hold further titles; only the two demo ones are required. The series counts
    // as well, so the client must put a show's name in the credit's title.
    EXPECT_THAT(titles, ::testing::IsSupersetOf({std::string(engine::DemoLibrary::movieName),
                                                 std::string(engine::DemoLibrary::seriesName)}));

    // Runs the search filter through the client: of the shipped results one matches "test
    // pattern", and the total is the filtered count rather than the one stored in the document.
    const auto found = await(client->search("test pattern", 1, false));
    ASSERT_EQ(found.results.size(), 1u);
    EXPECT_EQ(found.totalResults, 1);
}

}  // namespace
}  // namespace pellora::app
