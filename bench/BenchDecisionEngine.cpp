// Judging and ranking the results of one episode search: 1,000 candidates against 30 regular-
// expression formats (goal: under 20 ms per run).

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
        release.infoHash = base::InfoHash{fmt::format("{:040x}", i)};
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

void BM_DecideOneEpisodeSearch(benchmark::State& state) {
    const auto candidates = makeCandidates(1000);
    const core::ReleaseDecisionEngine engine(makeContext());
    for (auto _ : state) {
        auto decisions = engine.decide(candidates);
        benchmark::DoNotOptimize(decisions);
    }
}
BENCHMARK(BM_DecideOneEpisodeSearch)->Unit(benchmark::kMillisecond);

}  // namespace
