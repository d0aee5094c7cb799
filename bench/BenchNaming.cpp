// Cost of naming imported files: 10,000 episode names with the default templates (goal: under 20 ms).
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/naming/NamingConfig.hpp"
#include "core/naming/NamingContext.hpp"
#include "core/naming/RenderedName.hpp"

namespace {

using namespace pellora::core;

// Prepares 10,000 naming contexts once, then times rendering them all with a default-constructed
// config, so one iteration is the whole batch and not a single name. Titles, seasons and episodes
// vary with the position in the list.
std::vector<NamingContext> contexts() {
    std::vector<NamingContext> result;
    for (int i = 0; i < 10'000; ++i) {
        NamingContext c;
        c.kind = NamingContext::Kind::episode;
        c.title = i % 3 == 0 ? "Star Trek: Picard" : "The Show";
        c.year = 2020;
        c.season = 1 + i % 5;
        c.episodes = {1 + i % 24};
        // Every seventh file covers two consecutive episodes, which exercises multi-episode names:
        // `i` = 7 gives episodes 8 and 9.
        if (i % 7 == 0) c.episodes.push_back(2 + i % 24);
        c.episodeTitles = {"Episode Title Number " + std::to_string(i)};
        c.parsed.source = Source::webDL;
        c.parsed.resolution = Resolution::p1080;
        c.ext = "mkv";
        result.push_back(std::move(c));
    }
    return result;
}

void BenchRender10000Names(benchmark::State& state) {
    const auto all = contexts();
    const NamingConfig config;
    for (auto _ : state) {
        for (const auto& c : all) benchmark::DoNotOptimize(config.render(c));
    }
}
BENCHMARK(BenchRender10000Names)->Unit(benchmark::kMillisecond);

}  // namespace
