// The catalogue's hot paths on a write-ahead-log file: adding a series of 10 seasons x 20 episodes
// (300 of them), searching 10,000 titles by 2- and 5-letter prefixes, and recording playback
// progress while live observers watch the title. p50 and p99 are reported as counters (ms).
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <benchmark/benchmark.h>

#include "core/library/SqlLibraryRepository.hpp"
#include "core/library/SqlWatchStateRepository.hpp"

namespace {

using namespace pellora;
using namespace pellora::core;

struct TempFile {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("pellora-bench-" + base::Uuid::random().lowerText());
    ~TempFile() { std::filesystem::remove_all(folder); }
};

template <class T>
T await(asio::awaitable<T> work) {
    asio::io_context io;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> result;
    asio::co_spawn(io, std::move(work), [&](std::exception_ptr e, auto... value) {
        error = e;
        if constexpr (!std::is_void_v<T>) {
            if (!e) result.emplace(std::move(value)...);
        }
    });
    io.run();
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

Title title(TitleKind kind, std::string name, std::optional<std::int64_t> tmdbId) {
    static const char* const kOverviews[] = {
        "A family drama across three generations.", "Two detectives chase a forger through the city.",
        "A quiet story of harbors, storms and the people between them.", "An expedition to the far north goes wrong.",
        "A comedy about a wedding that will not end."};
    const base::Date now = base::currentDate();
    return Title::make({.id = base::Uuid::random(),
                        .kind = kind,
                        .tmdbId = tmdbId,
                        .title = std::move(name),
                        .overview = kOverviews[tmdbId.value_or(0) % 5],
                        .addedAt = now,
                        .createdAt = now,
                        .updatedAt = now});
}

std::vector<SeasonDraft> seasons(int count, int episodes) {
    std::vector<SeasonDraft> out;
    for (int s = 1; s <= count; ++s) {
        SeasonDraft season{.seasonNumber = s, .monitored = true, .episodes = {}};
        for (int e = 1; e <= episodes; ++e) {
            season.episodes.push_back(EpisodeDraft{.episodeNumber = e,
                                                   .airDate = base::currentDate(),
                                                   .title = "Episode " + std::to_string(e),
                                                   .runtime = 45,
                                                   .monitored = true});
        }
        out.push_back(std::move(season));
    }
    return out;
}

void report(benchmark::State& state, std::vector<double> millis) {
    if (millis.empty()) return;
    std::sort(millis.begin(), millis.end());
    state.counters["p50_ms"] = millis[millis.size() / 2];
    state.counters["p99_ms"] = millis[std::min(millis.size() - 1, millis.size() * 99 / 100)];
}

template <class F>
double timed(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_AddSeries(benchmark::State& state) {
    TempFile file;
    SqlLibraryRepository repo(AppDatabase::onDisk(file.folder / "pellora.sqlite"));
    const std::vector<SeasonDraft> drafts = seasons(10, 20);
    std::vector<double> millis;
    std::int64_t n = 0;
    for (auto _ : state) {
        Title series = title(TitleKind::series, "Series " + std::to_string(n), n);
        ++n;
        millis.push_back(timed([&] { await(repo.add(series, drafts)); }));
    }
    report(state, millis);
}
BENCHMARK(BM_AddSeries)->Iterations(300)->Unit(benchmark::kMillisecond);

void BM_SearchLibrary(benchmark::State& state, const char* query) {
    static TempFile file;
    static SqlLibraryRepository repo = [] {
        SqlLibraryRepository r(AppDatabase::onDisk(file.folder / "pellora.sqlite"));
        const char* words[] = {"quiet",  "harbor", "storm",  "night",  "river",  "amélie",  "garden", "winter",
                               "shadow", "empire", "return", "hollow", "summit", "lantern", "north",  "echo"};
        r.database().writer()->writeNow([&](SqlConnection& c) {
            for (int i = 0; i < 10000; ++i) {
                const std::string name = std::string(words[i % 16]) + " " + words[(i / 16) % 16] + " " +
                                         words[(i / 256) % 16] + " " + std::to_string(i);
                insertRecord(c, title(i % 2 ? TitleKind::movie : TitleKind::series, name, i));
            }
        });
        return r;
    }();
    std::vector<double> millis;
    std::size_t found = 0;
    for (auto _ : state) {
        millis.push_back(timed([&] { found = await(repo.searchLibrary(query, 50)).size(); }));
    }
    state.counters["results"] = static_cast<double>(found);
    report(state, millis);
}
BENCHMARK_CAPTURE(BM_SearchLibrary, twoLetters, "ha")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchLibrary, fiveLetters, "harbo")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchLibrary, twoWords, "quiet harbo")->Unit(benchmark::kMillisecond);

void BM_RecordProgress(benchmark::State& state) {
    TempFile file;
    const AppDatabase db = AppDatabase::onDisk(file.folder / "pellora.sqlite");
    SqlLibraryRepository library(db);
    SqlWatchStateRepository watch(db);
    const Title movie = await(library.add(title(TitleKind::movie, "Film", 1), {}));
    std::vector<base::AsyncQueue<std::vector<WatchState>>> observers;
    for (int i = 0; i < state.range(0); ++i) observers.push_back(watch.observeStates(movie.id));
    std::vector<double> millis;
    double position = 0;
    for (auto _ : state) {
        position += 1;
        millis.push_back(timed([&] { await(watch.recordProgress(movie.id, movie.id, position, 7200, 0.9)); }));
    }
    report(state, millis);
}
BENCHMARK(BM_RecordProgress)->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace
