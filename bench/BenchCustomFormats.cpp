// Scoring a decision run's candidates against the built-in formats plus user formats with regular
// expressions (goal: 2,000 candidates against 64 formats well under 20 ms).

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "core/decisions/BuiltInFormats.hpp"
#include "core/decisions/CompiledFormat.hpp"

namespace {

using namespace pellora;
using core::SpecificationType;

// Everything is derived from the index, so each run gets the same input. Year, source, extra and
// group follow i % 35 and the resolution i % 3, so titles repeat after 105 candidates: 2,000
// candidates carry 105 distinct titles, told apart by guid.
std::vector<core::ReleaseCandidate> makeCandidates(int count) {
    const char* sources[] = {"WEB-DL", "WEBRip", "BluRay", "HDTV", "BluRay.REMUX"};
    const char* resolutions[] = {"720p", "1080p", "2160p"};
    const char* extras[] = {"DDP5.1.H.264", "DV.HDR10.DDP5.1.Atmos.H.265", "TrueHD.7.1.x265", "AAC2.0.x264",
                            "PROPER.DTS-HD.MA.5.1.AVC"};
    const char* groups[] = {"NTb", "FLUX", "YIFY", "SubsPlease", "FraMeSToR", "CtrlHD", "GRP"};
    std::vector<core::ReleaseCandidate> candidates;
    candidates.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        core::IndexerRelease release;
        release.indexerID = core::BuiltInFormats::all()[0].id;
        release.guid = std::to_string(i);
        release.title = fmt::format("Some.Movie.Title.{}.{}.{}.{}-{}", 1990 + i % 35, resolutions[i % 3],
                                    sources[i % 5], extras[i % 5], groups[i % 7]);
        // 1, 2, 4 or 8 GiB in turn; the 64-bit one is needed because the larger sizes do not fit
        // an int.
        release.size = std::int64_t{1} << (30 + i % 4);
        release.downloadVolumeFactor = (i % 11 == 0) ? 0.0 : 1.0;
        candidates.emplace_back(std::move(release));
    }
    return candidates;
}

std::vector<core::CustomFormatConfig> makeFormats() {
    std::vector<core::CustomFormatConfig> formats = core::BuiltInFormats::all();
    // Patterns of the kind users write, each made distinct so that every one compiles on its own.
    const char* patterns[] = {
        "\\b(amzn|nf|dsnp|tag{})\\b",          "\\bx\\.?26[45]{}?\\b",      "\\bdts[ .-]?hd{}?\\b",
        "\\b(19|20)\\d\\d\\.2160p{}?",         "\\bremux\\b.*\\bavc{}?\\b", "\\bddp?[ .]?5\\.1{}?\\b",
        "\\bweb[ .-]?(dl|rip|x{})\\b",         "^some\\..*title{}?",        "\\b(atmos|truehd[ .]7\\.1|y{})\\b",
        "\\b(dv|dovi|dolby[ .]?vision|z{})\\b"};
    for (int i = 0; i < 50; ++i) {
        core::CustomFormatConfig format{base::Uuid::random(), fmt::format("User {}", i), {}};
        // The pattern is chosen at run time, so fmt::runtime is needed in place of a compile-time
        // format string. Braces belong to fmt here: a quantifier such as \d{2} would have to be
        // written \d{{2}}. For i = 12 the third pattern becomes \bdts[ .-]?hd12?\b, where the last
        // ? covers the 2 alone.
        format.specifications.emplace_back("", SpecificationType::releaseTitle,
                                           fmt::format(fmt::runtime(patterns[i % 10]), i));
        // Conditions pile up by index: format 12 has all three, format 3 adds the resolution,
        // format 4 the group, and format 1 keeps the title alone.
        if (i % 3 == 0) format.specifications.emplace_back("", SpecificationType::resolution, "2160p");
        if (i % 4 == 0) format.specifications.emplace_back("", SpecificationType::releaseGroup, "FLUX|NTb");
        formats.push_back(std::move(format));
    }
    return formats;
}

void BM_ScoreCandidates(benchmark::State& state) {
    const auto candidates = makeCandidates(2000);
    const auto formats = makeFormats();
    std::map<std::string, std::int64_t> scores;
    // Each format gets its own positive score, from 10 upwards, under its id's upper-case text.
    for (std::size_t i = 0; i < formats.size(); ++i) scores[formats[i].id.upperText()] = 10 + static_cast<int>(i);
    for (auto _ : state) {
        // Built inside the loop, so setting up the scorer counts towards each iteration along with
        // scoring the candidates.
        const core::FormatScorer scorer(formats, scores);
        std::int64_t total = 0;
        for (const auto& candidate : candidates) total += scorer.score(candidate).score;
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(candidates.size()));
}
BENCHMARK(BM_ScoreCandidates)->Unit(benchmark::kMillisecond);

}  // namespace
