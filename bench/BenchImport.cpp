// The importer's two long steps on real files generated in a temporary folder (deleted after):
// staging a 4 GiB file with the verified copy against `cp --reflink=never` on the same disk in the
// same run, and probing a 2 GB MP4 of two hours whose moov box sits at the end against ffprobe on the
// same file in the same run (goal: no slower).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Uuid.hpp"
#include "core/import/FfmpegMediaProbe.hpp"
#include "core/import/FileTransfer.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct ScratchFolder {
    ScratchFolder()
        : path(fs::temp_directory_path() / ("pellora-bench-import-" + pellora::base::Uuid::random().upperText())) {
        fs::create_directories(path);
    }
    ~ScratchFolder() { fs::remove_all(path); }
    fs::path path;
};

// Bytes that neither compress nor repeat within a page.
void writeGenerated(const fs::path& file, std::int64_t size) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::uint64_t> block(1 << 20);
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (std::int64_t written = 0; written < size;) {
        for (auto& word : block) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        const auto chunk = std::min<std::int64_t>(size - written, static_cast<std::int64_t>(block.size() * 8));
        written += ::write(fd, block.data(), static_cast<std::size_t>(chunk));
    }
    ::fsync(fd);
    ::close(fd);
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_StageCopy4GiBAgainstCp(benchmark::State& state) {
    ScratchFolder scratch;
    const std::int64_t size = std::int64_t{4} << 30;
    const fs::path source = scratch.path / "source.mkv";
    writeGenerated(source, size);
    pellora::core::FileTransfer transfer;
    double bestStage = 1e9, bestCp = 1e9, bestCpSync = 1e9;
    for (auto _ : state) {
        const fs::path cpTarget = scratch.path / "cp.mkv";
        auto start = Clock::now();
        const std::string cp = "cp --reflink=never '" + source.string() + "' '" + cpTarget.string() + "'";
        if (std::system(cp.c_str()) != 0) state.SkipWithError("cp failed");
        const auto cpDone = Clock::now();
        const std::string sync = "sync '" + cpTarget.string() + "'";
        if (std::system(sync.c_str()) != 0) state.SkipWithError("sync failed");
        const auto cpSynced = Clock::now();
        bestCp = std::min(bestCp, seconds(cpDone - start));
        bestCpSync = std::min(bestCpSync, seconds(cpSynced - start));
        fs::remove(cpTarget);

        start = Clock::now();
        const auto staged = transfer.stage(source, scratch.path / "Library" / "Film.mkv",
                                           pellora::core::FileTransferStrategy::copy, true, {});
        const auto stageDone = Clock::now();
        bestStage = std::min(bestStage, seconds(stageDone - start));
        state.SetIterationTime(seconds(stageDone - start));
        transfer.discard(staged);
    }
    state.counters["stage_s"] = bestStage;
    state.counters["cp_s"] = bestCp;
    state.counters["cp_sync_s"] = bestCpSync;
    // Speed relative to cp (higher is better; the goal is 0.9 or more). Staging ends with its copy
    // flushed to disk, as cp followed by sync does.
    state.counters["speed_vs_cp_sync"] = bestCpSync / bestStage;
    state.counters["speed_vs_cp"] = bestCp / bestStage;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}
BENCHMARK(BM_StageCopy4GiBAgainstCp)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ProbeTwoGigabyteMp4WithMoovAtTheEnd(benchmark::State& state) {
    ScratchFolder scratch;
    // One minute at 24 frames per second and about 2.2 Mbit/s, repeated for two hours: a file of
    // about 2 GB with 172,800 video samples, its moov written after the media data.
    const fs::path segment = scratch.path / "segment.mp4";
    const fs::path film = scratch.path / "film.mp4";
    const std::string make =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=640x360:rate=24:duration=60 "
        "-f lavfi -i sine=duration=60 -c:v libx264 -preset ultrafast -b:v 2200k -c:a aac '" +
        segment.string() + "' && ffmpeg -nostdin -hide_banner -loglevel error -y -stream_loop 119 -i '" +
        segment.string() + "' -c copy '" + film.string() + "'";
    if (std::system(make.c_str()) != 0) {
        state.SkipWithError("ffmpeg could not make the film");
        return;
    }
    state.counters["file_GB"] = static_cast<double>(fs::file_size(film)) / 1e9;
    // The anchor: ffprobe reading the same file's container and streams, right before each probe.
    const std::string ffprobe = "ffprobe -v error -show_format -show_streams '" + film.string() + "' > /dev/null";
    std::vector<double> ours;
    std::vector<double> theirs;
    std::vector<double> ratios;
    for (auto _ : state) {
        auto start = Clock::now();
        if (std::system(ffprobe.c_str()) != 0) state.SkipWithError("ffprobe failed");
        theirs.push_back(seconds(Clock::now() - start) * 1000);
        start = Clock::now();
        const auto info = pellora::core::FfmpegMediaProbe::probeNow(film, Clock::now() + std::chrono::seconds(30));
        ours.push_back(seconds(Clock::now() - start) * 1000);
        state.SetIterationTime(ours.back() / 1000);
        ratios.push_back(ours.back() / theirs.back());
        benchmark::DoNotOptimize(info);
        if (!info.durationSeconds || *info.durationSeconds < 7000) state.SkipWithError("the probe read a short film");
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    state.counters["probe_ms"] = median(ours);
    state.counters["probe_min_ms"] = *std::min_element(ours.begin(), ours.end());
    state.counters["probe_max_ms"] = *std::max_element(ours.begin(), ours.end());
    state.counters["ffprobe_ms"] = median(theirs);
    // Below 1 the probe is faster than ffprobe (the goal).
    state.counters["probe_vs_ffprobe"] = median(ratios);
}
BENCHMARK(BM_ProbeTwoGigabyteMp4WithMoovAtTheEnd)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
