// Judging and ranking the results of one episode search against 30 regular-expression formats:
// 2,000 candidates (goal: at most 10 ms) and 20,000 (goal: at most 100 ms), and how the time per
// candidate grows from the one to the other in the same run (goal: linear, a ratio near 1).

#include <algorithm>
#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "core/decisions/ReleaseDecisionEngine.hpp"

namespace {

using namespace pellora;

std::vector<core::ReleaseCandidate> makeCandidates(int count) {
    const char* sources[] = {"WEB-DL", "WEBRip", "BluRay", "HDTV"};
    const char* resolutions[] = {"720p", "1080p", "2160p"};
    const char* groups[] = {"NTb", "FLUX", "GRP", "CtrlHD"};
    std::vector<core::ReleaseCandidate> candidates;
    candidates.reserve(static_cast<std::size_t>(count));
    const base::Uuid indexer = base::Uuid::random();
    for (int i = 0; i < count; ++i) {
        core::IndexerRelease release;
        release.indexerID = indexer;
        release.guid = std::to_string(i);
        const int episode = i % 7 == 0 ? 6 : 5;
        release.title = fmt::format("Harbor.Lights.S02E{:02}.{}.{}.DDP5.1.x264-{}", episode, resolutions[i % 3],
                                    sources[i % 4], groups[i % 4]);
        release.size = (std::int64_t{1} << 28) * (1 + i % 12);
        release.seeders = i % 50;
        release.infoHash = base::InfoHash::from(fmt::format("{:040x}", i));
        release.publishDate = base::kReferenceDate + std::chrono::hours(i);
        candidates.emplace_back(std::move(release));
    }
    return candidates;
}

core::DecisionContext makeContext() {
    core::QualityProfileConfig profile;
    profile.name = "HD";
    profile.groups = {{"720p", {core::QualityTier::hdtv720p, core::QualityTier::webDL720p}, true},
                      {"1080p", {core::QualityTier::webDL1080p, core::QualityTier::webRip1080p}, true},
                      {"Bluray", {core::QualityTier::bluray1080p}, false}};
    const char* patterns[] = {"\\b(amzn|nf|tag{})\\b",       "\\bx\\.?26[45]{}?\\b",  "\\bddp?[ .]?5\\.1{}?\\b",
                              "\\bweb[ .-]?(dl|rip|x{})\\b", "^harbor\\..*lights{}?", "\\b(flux|ntb|g{})\\b"};
    std::vector<core::CustomFormatConfig> formats;
    for (int i = 0; i < 30; ++i) {
        core::CustomFormatConfig format{base::Uuid::random(), fmt::format("Format {}", i), {}};
        format.specifications.emplace_back("", core::SpecificationType::releaseTitle,
                                           fmt::format(fmt::runtime(patterns[i % 6]), i));
        profile.formatScores[format.id.upperText()] = (i % 5) * 10 - 15;
        formats.push_back(std::move(format));
    }
    core::DecisionContext context{core::WantedItem::episode("Harbor Lights", 2, {5}, {}, std::nullopt, 45.0),
                                  std::move(profile), std::move(formats)};
    context.minimumSeeders = 3;
    context.freeSpaceBytes = std::int64_t{1} << 32;
    context.now = base::kReferenceDate + std::chrono::hours(2000);
    return context;
}

// The application hands its freshly built candidates over to the engine; the copy that stands in for
// building them is not timed.
double decideMs(const core::ReleaseDecisionEngine& engine, const std::vector<core::ReleaseCandidate>& candidates) {
    auto input = candidates;
    const auto start = std::chrono::steady_clock::now();
    auto decisions = engine.decide(std::move(input));
    benchmark::DoNotOptimize(decisions);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_DecideOneEpisodeSearch(benchmark::State& state) {
    const auto candidates = makeCandidates(static_cast<int>(state.range(0)));
    const core::ReleaseDecisionEngine engine(makeContext());
    std::vector<double> millis;
    for (auto _ : state) {
        millis.push_back(decideMs(engine, candidates));
        state.SetIterationTime(millis.back() / 1000);
    }
    state.counters["median_ms"] = median(millis);
    state.counters["min_ms"] = *std::min_element(millis.begin(), millis.end());
    state.counters["max_ms"] = *std::max_element(millis.begin(), millis.end());
    state.counters["us_per_candidate"] = median(millis) * 1000 / static_cast<double>(candidates.size());
}
BENCHMARK(BM_DecideOneEpisodeSearch)->Arg(2'000)->Arg(20'000)->UseManualTime()->Unit(benchmark::kMillisecond);

// 2,000 and 20,000 candidates in turn: the time per candidate of the larger run over the smaller's,
// from the medians of each, since one run's heap state sways the next.
void BM_DecideGrowth(benchmark::State& state) {
    const auto small = makeCandidates(2'000);
    const auto large = makeCandidates(20'000);
    const core::ReleaseDecisionEngine engine(makeContext());
    std::vector<double> smallMs;
    std::vector<double> largeMs;
    for (auto _ : state) {
        smallMs.push_back(decideMs(engine, small));
        largeMs.push_back(decideMs(engine, large));
    }
    state.counters["per_candidate_20000_vs_2000"] = median(largeMs) / 10 / median(smallMs);
}
BENCHMARK(BM_DecideGrowth)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
