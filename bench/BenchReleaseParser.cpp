// Throughput of the release parser over a generated corpus of varied names: films, episodes, packs,
// daily shows, anime and file paths (goal: at least 1,000,000 names per second on one core), and the
// whole-process time per name of the parse-names driver over the same names, written as JSON lines.
// The driver's anchor is parse-torrent-title, which cannot run here: its figure of 43.7 us per name
// (whole process, buffered output) was measured beside ours on the project's machines, and the ratio
// against that figure is printed (goal: at least 10).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/Uuid.hpp"
#include "core/release/ReleaseParser.hpp"

namespace {

// Builds the names on the first call and returns a copy of them on every call, so callers copy
// outside their timed loops. The fixed seed repeats the same names from run to run of one build.
// The order in which the picks inside one format call are drawn is the compiler's choice, so
// another compiler may give other names.
std::vector<std::string> corpus() {
    static const std::vector<std::string> names = [] {
        const char* titles[] = {"The Matrix",      "Blade Runner 2049",    "Marvel's Agents of S.H.I.E.L.D.",
                                "Breaking Bad",    "2001 A Space Odyssey", "The Office US",
                                "Amélie",          "Shingeki no Kyojin",   "Tom & Jerry",
                                "Doctor Who 2005", "Dune Part Two",        "The Last of Us",
                                "One Piece",       "Planet Earth II",      "Mr. Robot"};
        const char* resolutions[] = {"720p", "1080p", "2160p", "480p", "1080i"};
        const char* sources[] = {"BluRay", "WEB-DL", "WEBRip", "HDTV", "Blu-Ray", "UHD.BluRay.REMUX", "DVDRip", "WEB"};
        const char* codecs[] = {"x264", "x265", "H.264", "HEVC", "H 265", "AV1", "XviD"};
        const char* audio[] = {"DTS-HD.MA.5.1", "DDP5.1", "AAC2.0", "TrueHD.7.1.Atmos", "AC3", "DD+5.1", "FLAC"};
        const char* extras[] = {"",      "PROPER",   "REPACK",   "HDR10", "DV.HDR", "10bit", "German.DL",
                                "MULTi", "iNTERNAL", "Extended", "AMZN",  "NF",     "DSNP"};
        const char* groups[] = {"GRP", "SPARKS", "NTb", "FLUX", "RARBG", "YIFY", "EVO", "CtrlHD"};
        const char* animeGroups[] = {"SubsPlease", "Erai-raws", "HorribleSubs", "Judas"};
        std::mt19937 rng(20240315);
        // Takes the array by reference so that std::size sees its length; the distribution
        // includes its upper bound, hence the minus one. All picks share rng, so one added or
        // removed pick changes the names after it.
        const auto pick = [&](const auto& array) {
            return array[std::uniform_int_distribution<std::size_t>(0, std::size(array) - 1)(rng)];
        };
        // Replaces spaces alone: "Tom & Jerry" becomes "Tom.&.Jerry", and apostrophes, hyphens and
        // existing dots stay.
        const auto dotted = [](std::string s) {
            for (char& c : s) {
                if (c == ' ') c = '.';
            }
            return s;
        };
        std::vector<std::string> out;
        out.reserve(12000);
        // Each pass adds exactly one name, so i runs from 0 to 11,999 and each value of i % 8
        // gives 1,500 names: 3,000 films, 3,000 episodes and 1,500 of each other form.
        for (int i = 0; out.size() < 12000; ++i) {
            const std::string title = pick(titles);
            const int year = 1960 + i % 64;
            const int season = 1 + i % 12;
            const int episode = 1 + i % 24;
            switch (i % 8) {
                case 0:
                case 1:
                    // An empty extra leaves its separator behind, as in "x264.-GRP" here or
                    // "1080p..WEB" among the episodes, so the parser also meets doubled
                    // separators.
                    out.push_back(
                        dotted(fmt::format("{}.{}.{}.{}.{}.{}.{}-{}", title, year, pick(resolutions), pick(sources),
                                           pick(audio), pick(codecs), pick(extras), pick(groups))));
                    break;
                case 2:
                case 3:
                    out.push_back(dotted(fmt::format("{}.S{:02}E{:02}.Episode.Name.{}.{}.{}.{}-{}", title, season,
                                                     episode, pick(resolutions), pick(extras), pick(sources),
                                                     pick(codecs), pick(groups))));
                    break;
                case 4:
                    // Not dotted, so spaces and brackets survive. The number stands for an
                    // absolute episode: i = 4 has season 5 and episode 5, giving 5 + 60 = 65, and
                    // i = 20 gives 21 + 108 = 129, which is wider than the two-digit padding.
                    // rng() yields 32 bits, which fit the eight hex digits.
                    out.push_back(fmt::format("[{}] {} - {:02}v2 [{}][{:08X}].mkv", pick(animeGroups), title,
                                              episode + season * 12, pick(resolutions), rng()));
                    break;
                case 5:
                    // Adding one to the season keeps the range from ending where it starts: i = 5
                    // has season 6 and gives S01-S07.
                    out.push_back(dotted(fmt::format("{} S{:02}-S{:02} COMPLETE {} {} {}-{}", title, 1, season + 1,
                                                     pick(resolutions), pick(sources), pick(codecs), pick(groups))));
                    break;
                case 6:
                    // Days stop at 28, so each date exists in any month; i = 6 gives 2006.07.07.
                    out.push_back(dotted(fmt::format("{}.{}.{:02}.{:02}.{}.{}-{}", title, 2000 + i % 30, 1 + i % 12,
                                                     1 + i % 28, pick(resolutions), pick(sources), pick(groups))));
                    break;
                default:
                    // A path with folders, left undotted: i = 7 gives year 1967, "Season 8"
                    // unpadded in the folder and S08E08 in the file name.
                    out.push_back(fmt::format("{} ({})/Season {}/{} - S{:02}E{:02} - Episode Title [{} {}].mkv", title,
                                              year, season, title, season, episode, pick(sources), pick(resolutions)));
                    break;
            }
        }
        return out;
    }();
    return names;
}

void BM_ReleaseParserParse(benchmark::State& state) {
    // The copy is made before timing starts. One iteration parses one name, so a run shorter than
    // 12,000 iterations sees just the front of the list.
    const auto names = corpus();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pellora::core::ReleaseParser::parse(names[i]));
        if (++i == names.size()) i = 0;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.counters["names_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReleaseParserParse);

void BM_NormalizeTitle(benchmark::State& state) {
    // One title with inner periods, one with a non-ASCII letter and one with an ampersand, taken
    // in turn.
    const std::string titles[] = {"Marvel's Agents of S.H.I.E.L.D.", "Amélie Poulain", "Tom & Jerry"};
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pellora::core::ReleaseParser::normalizeTitle(titles[i]));
        if (++i == std::size(titles)) i = 0;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_NormalizeTitle);

constexpr double kParseTorrentTitleMicrosPerName = 43.7;

void BM_ParseNamesDriverWholeProcess(benchmark::State& state) {
    namespace fs = std::filesystem;
    // Resolved from the running executable, so the driver is found whatever the working directory
    // is.
    const fs::path driver = fs::read_symlink("/proc/self/exe").parent_path() / "parse-names";
    if (!fs::exists(driver)) {
        state.SkipWithError("parse-names is not built beside the benchmark");
        return;
    }
    const fs::path input = fs::temp_directory_path() / ("pellora-names-" + pellora::base::Uuid::random().lowerText());
    constexpr int kRepeats = 10;
    std::size_t count = 0;
    {
        // The inner scope closes the stream, which flushes it before the driver reads the file.
        // Ten repeats make 120,000 names, over which the cost of starting the process is spread.
        std::ofstream out(input);
        for (int r = 0; r < kRepeats; ++r) {
            for (const std::string& name : corpus()) {
                out << name << '\n';
                ++count;
            }
        }
    }
    const std::string command = "'" + driver.string() + "' < '" + input.string() + "' > /dev/null";
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) state.SkipWithError("parse-names failed");
        const double took = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        micros.push_back(took / static_cast<double>(count));
        // Wants seconds, while took is in microseconds. A run of 600,000 us over 120,000 names is
        // 5 us per name and 0.6 s here.
        state.SetIterationTime(took / 1e6);
    }
    fs::remove(input);
    std::sort(micros.begin(), micros.end());
    // Seven iterations give seven values, so this is the fourth of the sorted list.
    const double median = micros[micros.size() / 2];
    state.counters["names"] = static_cast<double>(count);
    state.counters["us_per_name"] = median;
    state.counters["us_per_name_min"] = micros.front();
    state.counters["us_per_name_max"] = micros.back();
    // Both figures are microseconds per name, so above 1 means ours is faster: 43.7 / 5 is 8.74.
    state.counters["parse_torrent_title_figure_vs_ours"] = kParseTorrentTitleMicrosPerName / median;
}
// Manual time, because the work happens in a child process whose CPU time the benchmark's own
// clock does not count.
BENCHMARK(BM_ParseNamesDriverWholeProcess)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
