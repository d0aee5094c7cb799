// The program's start as a person meets it: from starting the process to the main window's first
// frame, and to the home shelves drawn, read from the performance log ("perf window.firstFrame",
// "perf home.drawn") on the simulated library and in demo mode (fixture metadata, the loopback
// swarm; its clips made by one run before the timed ones). Under the X server of DISPLAY, else a
// private Xvfb. Goals: first frame within 400 ms, home drawn within 1 s in demo mode.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "ChildProcess.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct Launch {
    double firstFrame = 0;
    double homeDrawn = 0;
};

// One start of the program until its home shelves are drawn (or 60 s pass).
std::optional<Launch> launch(const fs::path& home, const std::vector<std::string>& preferences) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return std::nullopt;
    std::vector<std::string> arguments{PELLORA_PROGRAM};
    arguments.insert(arguments.end(), preferences.begin(), preferences.end());
    const auto started = Clock::now();
    const pid_t pid = pellora::bench::spawnProcess(
        arguments,
        {"PELLORA_PERF=1", "LC_ALL=en_US.UTF-8", "XDG_CONFIG_HOME=" + (home / "config").string(),
         "XDG_DATA_HOME=" + (home / "data").string(), "XDG_CACHE_HOME=" + (home / "cache").string(),
         "XDG_VIDEOS_DIR=" + (home / "videos").string(), "LIBGL_ALWAYS_SOFTWARE=1"},
        pipe[1]);
    ::close(pipe[1]);
    Launch result;
    std::string buffer;
    bool drawn = false;
    while (!drawn) {
        pollfd descriptor{pipe[0], POLLIN, 0};
        const auto left = std::chrono::seconds(60) - (Clock::now() - started);
        if (left <= Clock::duration::zero()) break;
        if (::poll(&descriptor, 1,
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count())) <= 0)
            break;
        char chunk[4096];
        const ssize_t n = ::read(pipe[0], chunk, sizeof chunk);
        if (n <= 0) break;
        const double at = std::chrono::duration<double>(Clock::now() - started).count();
        buffer.append(chunk, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = buffer.find('\n')) != std::string::npos) {
            const std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            if (line == "perf window.firstFrame" && result.firstFrame == 0) result.firstFrame = at;
            if (line == "perf home.drawn") {
                result.homeDrawn = at;
                drawn = true;
            }
        }
    }
    ::close(pipe[0]);
    pellora::bench::stopProcess(pid);
    if (!drawn || result.firstFrame == 0) return std::nullopt;
    return result;
}

void measure(benchmark::State& state, const std::vector<std::string>& preferences, bool warmUp) {
    static pellora::bench::PrivateDisplay display;
    const fs::path home = fs::temp_directory_path() / ("pellora-bench-launch-" + std::to_string(::getpid()));
    fs::create_directories(home);
    std::vector<std::string> all{"-hasSeenWelcome", "true"};
    all.insert(all.end(), preferences.begin(), preferences.end());
    if (warmUp && !launch(home, all)) {
        state.SkipWithError("the program never drew its home page");
        return;
    }
    double firstFrames = 0;
    double homes = 0;
    int runs = 0;
    for (auto _ : state) {
        const auto result = launch(home, all);
        if (!result) {
            state.SkipWithError("the program never drew its home page");
            break;
        }
        state.SetIterationTime(result->homeDrawn);
        firstFrames += result->firstFrame;
        homes += result->homeDrawn;
        ++runs;
    }
    if (runs > 0) {
        state.counters["firstFrame_ms"] = 1000 * firstFrames / runs;
        state.counters["homeDrawn_ms"] = 1000 * homes / runs;
    }
    std::error_code ignored;
    fs::remove_all(home, ignored);
}

void BenchAppLaunchSimulated(benchmark::State& state) { measure(state, {"-mockData", "true"}, false); }
void BenchAppLaunchDemo(benchmark::State& state) {
    measure(state, {"-demoSwarm", "true", "-tmdbFixtures", "true"}, true);
}

}  // namespace

BENCHMARK(BenchAppLaunchSimulated)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BenchAppLaunchDemo)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
