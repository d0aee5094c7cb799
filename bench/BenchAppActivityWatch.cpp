// The activity screen's torrent watcher: one pass over the stored torrent rows as the session
// writes their progress every second, deciding whether the set of (info hash, state) pairs
// changed. Linear in the rows; goal at most 1 ms per pass over 500 rows.
#include <cstdio>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/screens/activity/ActivityRules.hpp"

using namespace pellora;
using namespace pellora::app;

namespace {

std::vector<core::Torrent> watchedRows(std::size_t count) {
    std::vector<core::Torrent> rows;
    rows.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        char hex[41];
        std::snprintf(hex, sizeof hex, "%040zx", i * 2654435761u);
        core::Torrent row;
        row.infoHash = base::InfoHash::from(hex);
        row.name = "Release " + std::to_string(i);
        row.state = i % 3 == 0 ? core::TorrentState::seeding : core::TorrentState::downloading;
        rows.push_back(std::move(row));
    }
    return rows;
}

void BenchAppActivityWatchPass(benchmark::State& state) {
    auto rows = watchedRows(static_cast<std::size_t>(state.range(0)));
    TorrentStateWatch watch;
    watch.reloadFor(rows);
    double progress = 0;
    for (auto _ : state) {
        // A second's writes: every row's progress moved, no state changed.
        progress += 0.001;
        for (auto& row : rows) row.progress = progress;
        benchmark::DoNotOptimize(watch.reloadFor(rows));
    }
    state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BenchAppActivityWatchPass)
    ->Arg(125)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);
