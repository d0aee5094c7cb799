// The metadata client where a user waits: decoding and mapping a 1 MB series document with full
// credits (goal: under 10 ms), and a hit in the response cache's memory (goal: a few microseconds).
#include <string>

#include <benchmark/benchmark.h>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include "core/metadata/MetadataCache.hpp"
#include "core/tmdb/TMDBDocuments.hpp"
#include "core/tmdb/TMDBMapping.hpp"

namespace {

using namespace pellora::core;

// A series with 40 seasons and credits long enough to bring the document to about 1 MB.
std::string seriesDocument() {
    nlohmann::json cast = nlohmann::json::array();
    nlohmann::json crew = nlohmann::json::array();
    // The 4,000 performers and 4,000 crew members make up nearly all of the document; the seasons'
    // overviews add only about 12 KB.
    for (int i = 0; i < 4'000; ++i) {
        cast.push_back({{"id", i},
                        {"name", "Performer Number " + std::to_string(i)},
                        {"character", "Character with a longer name " + std::to_string(i)},
                        {"profile_path", "/profile" + std::to_string(i) + ".jpg"},
                        {"order", i}});
        // Crew ids start at 100,000 and so never meet the cast's 0 to 3,999. The null profile path
        // makes the decoder handle null as well as the strings in the cast.
        crew.push_back({{"id", 100'000 + i},
                        {"name", "Crew Member " + std::to_string(i)},
                        {"job", i % 2 ? "Writer" : "Director"},
                        {"department", i % 2 ? "Writing" : "Directing"},
                        {"profile_path", nullptr}});
    }
    nlohmann::json seasons = nlohmann::json::array();
    for (int s = 1; s <= 40; ++s) {
        // The day is `1 + s % 9`, which stays within 1 to 9, so the fixed "0" before it always
        // makes a two-digit day: season 8 gives 09 and season 9 gives 01.
        seasons.push_back({{"id", 5'000 + s},
                           {"name", "Season " + std::to_string(s)},
                           {"season_number", s},
                           {"episode_count", 12},
                           {"air_date", "2001-09-0" + std::to_string(1 + s % 9)},
                           {"overview", std::string(300, 'o')},
                           {"poster_path", "/season.jpg"}});
    }
    // nlohmann::json reads a braced list of string-first pairs as an object and other lists as
    // arrays. The extra braces around the genre therefore make an array of one object; with one
    // pair fewer, it would be a bare object.
    const nlohmann::json document = {{"id", 1399},
                                     {"name", "A Long Running Series"},
                                     {"original_name", "A Long Running Series"},
                                     {"overview", std::string(2'000, 'x')},
                                     {"first_air_date", "2001-09-01"},
                                     {"number_of_seasons", 40},
                                     {"number_of_episodes", 480},
                                     {"episode_run_time", {42}},
                                     {"vote_average", 8.4},
                                     {"vote_count", 20'000},
                                     {"genres", {{{"id", 18}, {"name", "Drama"}}}},
                                     {"seasons", seasons},
                                     {"credits", {{"cast", cast}, {"crew", crew}}}};
    return document.dump();
}

void BenchDecodeAndMapSeries(benchmark::State& state) {
    const std::string body = seriesDocument();
    for (auto _ : state) {
        // Both halves are timed: decoding the text and mapping the result. The document itself is
        // built once, before the loop.
        const auto dto = decodeTMDBDocument<SeriesDetailsDTO>(body);
        benchmark::DoNotOptimize(TMDBMapping::seriesDetails(dto));
    }
    // Shows in the results how large the document really is, since its size follows from the
    // counts above and is not enforced.
    state.counters["documentBytes"] = static_cast<double>(body.size());
}
BENCHMARK(BenchDecodeAndMapSeries)->Unit(benchmark::kMillisecond);

void BenchMemoryCacheHit(benchmark::State& state) {
    asio::io_context io;
    auto cache = MetadataCache::create(io.get_executor(), 500, std::nullopt);
    asio::co_spawn(io, cache->store({.key = "tv/1399", .body = std::string(64'000, 'b')}), asio::detached);
    // Runs the store to its end, so the entry is there before the first lookup. The detached spawn
    // drops any exception; a failed store would show up as a miss in the loop.
    io.run();
    for (auto _ : state) {
        bool hit = false;
        asio::co_spawn(
            io, [&]() -> asio::awaitable<void> { hit = (co_await cache->entry("tv/1399")).has_value(); },
            asio::detached);
        // `run()` leaves the context stopped when it runs out of work. Without the restart the
        // next `run()` would return at once, the lookup would not execute and `hit` would stay
        // false. The coroutine's spawning and this restart are part of the measured time.
        io.restart();
        io.run();
        if (!hit) state.SkipWithError("the cache missed");
    }
}
BENCHMARK(BenchMemoryCacheHit)->Unit(benchmark::kMicrosecond);

}  // namespace
