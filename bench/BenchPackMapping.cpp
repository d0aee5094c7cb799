// Cost of mapping one large torrent: 2,000 files with ten multi-volume archive sets (goal: under 50 ms).
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "core/packs/PackFileMapper.hpp"

namespace {

using namespace pellora::core;

// Lays out a synthetic pack and its episode list once, then times only the mapping of the one to
// the other. The 800 episodes carry a running number across seasons, so season 2 episode 1 is
// number 41.
void BenchMap2000FilePack(benchmark::State& state) {
    std::vector<std::pair<std::string, std::int64_t>> entries;
    std::vector<PackEpisode> episodes;
    for (int s = 1; s <= 20; ++s) {
        for (int e = 1; e <= 40; ++e) {
            episodes.push_back(
                PackEpisode{{s, e}, (s - 1) * 40 + e, std::nullopt, fmt::format("Title {} {}", s, e), true});
            entries.emplace_back(fmt::format("Show.S{:02}/Show.S{:02}E{:02}.1080p.WEB-DL.x264-GRP.mkv", s, s, e),
                                 1'200'000'000);
            entries.emplace_back(fmt::format("Show.S{:02}/Show.S{:02}E{:02}.1080p.WEB-DL.x264-GRP.srt", s, s, e),
                                 50'000);
        }
    }
    for (int a = 0; a < 10; ++a) {
        for (int v = 0; v < 20; ++v) {
            // Season 21 lies outside the 20 seasons listed above, so these names match none of the
            // listed episodes.
            entries.emplace_back(fmt::format("Archives/Show.S21E{:02}.part{}.rar", a + 1, v + 1), 50'000'000);
        }
    }
    // Videos and subtitles make 1,600 entries and the archive volumes 200; the last 200 are copies
    // of this one.
    entries.resize(2000, {"extras/readme.nfo", 100});
    const auto files = PackFile::layout(entries);
    const PackSeriesContext series("Show", {}, episodes, {1, 2, 3});
    for (auto _ : state) benchmark::DoNotOptimize(PackFileMapper::map(files, series, {}));
}
BENCHMARK(BenchMap2000FilePack)->Unit(benchmark::kMillisecond);

}  // namespace
