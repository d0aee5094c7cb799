// The catalogue's hot paths on a write-ahead-log file: adding a series of 10 seasons x 20 episodes
// (300 of them), searching 10,000 and 50,000 titles by 2- and 5-letter prefixes and by two words
// (goals: p50 at most 2 ms and 4 ms; the ratio is against FTS5's own bm25 ranking in the same run),
// and recording playback progress while live observers watch the title. p50 and p99 are reported as
// counters (ms).
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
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

// Times the library repositories on real SQLite files in temporary folders. Each repository
// coroutine is run to its end on a fresh event loop, a stopwatch wraps the call, and the collected
// times become percentile counters after the loop. The search benchmarks share libraries that are
// filled once per size and live until the process ends; the others use a folder of their own,
// removed when the benchmark returns. A folder object must be made before the repository that uses
// it, so that it is destroyed after it and the files are closed before they are deleted.
struct TempFile {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("pellora-bench-" + base::Uuid::random().lowerText());
    // Removing the folder rather than the database file also takes the write-ahead log and
    // shared-memory files that SQLite keeps beside it.
    ~TempFile() { std::filesystem::remove_all(folder); }
};

template <class T>
T await(asio::awaitable<T> work) {
    asio::io_context io;
    std::exception_ptr error;
    // An optional cannot hold void, so int stands in for it and is never filled. Starting empty
    // also means that T needs no default constructor.
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> result;
    // `value` is an empty pack for a void coroutine and one value otherwise, so a single handler
    // serves both. When the coroutine threw, the value that comes with the exception means nothing
    // and is dropped.
    asio::co_spawn(io, std::move(work), [&](std::exception_ptr e, auto... value) {
        error = e;
        if constexpr (!std::is_void_v<T>) {
            if (!e) result.emplace(std::move(value)...);
        }
    });
    // Returns once no work is left, which is after the completion handler has run. Both `error`
    // and `result` are therefore settled when they are read below.
    io.run();
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// The overview is picked by `tmdbId` modulo 5, so the same id gets the same text in every run: id
// 7 gives index 2, the story of harbors. Without an id it is the first. An id must not be
// negative, as the remainder would then be a negative index.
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

// Seasons and episodes are both numbered from 1. `seasons(10, 20)` gives 200 episodes, all with
// today's air date.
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
    // With no samples, `size() - 1` below would wrap round and the indexing would read outside the
    // vector.
    if (millis.empty()) return;
    std::sort(millis.begin(), millis.end());
    state.counters["p50_ms"] = millis[millis.size() / 2];
    // The index rounds down: 300 samples give index 297, the third largest. Up to 100 samples it
    // is the last index, so p99 is then simply the slowest call.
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
        // The title is made outside the stopwatch. `n` gives each series its own name and id,
        // while the season drafts are the same for all.
        Title series = title(TitleKind::series, "Series " + std::to_string(n), n);
        ++n;
        // The time includes setting up the event loop inside `await`, not just the repository's
        // work.
        millis.push_back(timed([&] { await(repo.add(series, drafts)); }));
    }
    report(state, millis);
}
BENCHMARK(BM_AddSeries)->Iterations(300)->Unit(benchmark::kMillisecond);

// A library of `count` titles on a write-ahead-log file, built once per size.
SqlLibraryRepository& library(int count) {
    // The entries are never erased and the repository sits behind a pointer, so a returned
    // reference stays valid when another size is added later. In each pair the repository is
    // destroyed before its folder.
    static std::map<int, std::pair<std::unique_ptr<TempFile>, std::unique_ptr<SqlLibraryRepository>>> libraries;
    auto& entry = libraries[count];
    if (!entry.second) {
        entry.first = std::make_unique<TempFile>();
        entry.second =
            std::make_unique<SqlLibraryRepository>(AppDatabase::onDisk(entry.first->folder / "pellora.sqlite"));
        const char* words[] = {"quiet",  "harbor", "storm",  "night",  "river",  "amélie",  "garden", "winter",
                               "shadow", "empire", "return", "hollow", "summit", "lantern", "north",  "echo"};
        entry.second->database().writer()->writeNow([&](SqlConnection& c) {
            for (int i = 0; i < count; ++i) {
                // The three words are the lowest base-16 digits of `i`, lowest first: 291 is 1·256
                // + 2·16 + 3 and becomes "night storm harbor 291". The words repeat after 4,096
                // titles; the number at the end keeps each name distinct.
                const std::string name = std::string(words[i % 16]) + " " + words[(i / 16) % 16] + " " +
                                         words[(i / 256) % 16] + " " + std::to_string(i);
                insertRecord(c, title(i % 2 ? TitleKind::movie : TitleKind::series, name, i));
            }
        });
    }
    return *entry.second;
}

// The same ranked search written as FTS5's documentation has it, its own bm25() in the ORDER BY and
// the title rows joined in: the anchor of the library search in the same run.
std::vector<Title> searchWithFts5Ranking(SqlLibraryRepository& repo, const std::string& query, std::int64_t limit) {
    const std::optional<std::string> pattern = SqlLibraryRepository::searchPattern(query);
    if (!pattern) return {};
    return repo.database().writer()->readNow([&](SqlConnection& c) {
        // bm25() gives better matches lower values, so ascending order puts the best first, and
        // the rowid settles ties. The weights go by column: the first counts for nothing, the
        // second the most.
        SqlStatement& statement = c.cached(
            "SELECT title.* FROM titleSearch JOIN title ON title.id = titleSearch.titleId\n"
            "WHERE titleSearch MATCH ? AND title.deletedAt IS NULL\n"
            "ORDER BY bm25(titleSearch, 0.0, 10.0, 5.0, 1.0), titleSearch.rowid LIMIT ?");
        statement.bindAll(*pattern, limit);
        std::vector<Title> titles;
        while (statement.step()) titles.push_back(decodeRecord<Title>(statement));
        // The statement belongs to the connection's cache and outlives this call. SQLite refuses
        // new bindings on a statement that has been stepped but not reset.
        statement.reset();
        return titles;
    });
}

// Searches of `count` titles, each right after the anchor's search of the same text.
void BM_SearchLibrary(benchmark::State& state, const char* query) {
    // The library is fetched before the loop, so filling it on the first use of a size is not
    // timed.
    SqlLibraryRepository& repo = library(static_cast<int>(state.range(0)));
    std::vector<double> millis;
    std::vector<double> anchor;
    std::vector<double> ratios;
    std::size_t found = 0;
    for (auto _ : state) {
        // Both searches take the same text and limit, back to back, so a slow spell of the machine
        // tends to touch both sides of a ratio. The reported ratio is the median of these pairs,
        // not the quotient of the two medians.
        anchor.push_back(timed([&] { benchmark::DoNotOptimize(searchWithFts5Ranking(repo, query, 50)); }));
        millis.push_back(timed([&] { found = await(repo.searchLibrary(query, 50)).size(); }));
        ratios.push_back(millis.back() / anchor.back());
    }
    state.counters["results"] = static_cast<double>(found);
    report(state, millis);
    std::sort(anchor.begin(), anchor.end());
    std::sort(ratios.begin(), ratios.end());
    if (!anchor.empty()) {
        state.counters["fts5_bm25_p50_ms"] = anchor[anchor.size() / 2];
        state.counters["ours_vs_fts5_bm25"] = ratios[ratios.size() / 2];
    }
}
BENCHMARK_CAPTURE(BM_SearchLibrary, twoLetters, "ha")->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchLibrary, fiveLetters, "harbo")->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchLibrary, twoWords, "quiet harbo")->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

void BM_RecordProgress(benchmark::State& state) {
    TempFile file;
    const AppDatabase db = AppDatabase::onDisk(file.folder / "pellora.sqlite");
    SqlLibraryRepository library(db);
    SqlWatchStateRepository watch(db);
    const Title movie = await(library.add(title(TitleKind::movie, "Film", 1), {}));
    // Held until the benchmark returns, so the queues stay alive through all the timed writes.
    std::vector<base::AsyncQueue<std::vector<WatchState>>> observers;
    for (int i = 0; i < state.range(0); ++i) observers.push_back(watch.observeStates(movie.id));
    std::vector<double> millis;
    double position = 0;
    for (auto _ : state) {
        // The position moves on each time, so no call repeats the progress already recorded.
        position += 1;
        millis.push_back(timed([&] { await(watch.recordProgress(movie.id, movie.id, position, 7200, 0.9)); }));
    }
    report(state, millis);
}
// The run with no observers is the baseline; its distance from the run with five is what watching
// costs a write.
BENCHMARK(BM_RecordProgress)->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace
