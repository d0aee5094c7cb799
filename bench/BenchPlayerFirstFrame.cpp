// The player's first frame, two ways.
// - Time from `load` to the first frame of the headless libmpv engine (null video and audio
//   output): the engine's first "playing" state, which libmpv reaches once the first frame is
//   decoded and handed to the video output. Measured for a local 720p H.264/AAC file and for the
//   same file read from the loopback stream server. Goal: under 150 ms for the local file.
// - The player's start as a person meets it: from starting `pellora --play <clip>` to the clip's
//   colour at full strength on the screen, against `mpv --vo=gpu` on the same clip and X server,
//   the two in turn; then the resident memory of each after two seconds of playing. Goals: at most
//   1.3x mpv's time and 1.3x its memory. Under the X server of DISPLAY, else a private Xvfb.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <fmt/format.h>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include "core/streaming/FileByteSource.hpp"
#include "core/streaming/StreamServer.hpp"
#include "player/mpv/MPVPlaybackEngine.hpp"

#include "ChildProcess.hpp"

namespace {

using namespace pellora;

class Fixture {
public:
    Fixture() : m_folder(std::filesystem::temp_directory_path() / fmt::format("pellora-bench-player-{}", ::getpid())) {
        std::filesystem::create_directories(m_folder);
        m_clip = m_folder / "clip.mp4";
        const auto command = fmt::format(
            "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1280x720:rate=30:duration=10 "
            "-f lavfi -i sine=frequency=440:duration=10 -c:v libx264 -preset veryfast -g 60 -pix_fmt yuv420p "
            "-c:a aac -movflags +faststart '{}'",
            m_clip.string());
        if (std::system(command.c_str()) != 0) throw std::runtime_error("ffmpeg failed");
        m_work.emplace(asio::make_work_guard(m_io));
        m_thread = std::thread([this] { m_io.run(); });
        m_server = core::StreamServer::create(m_io.get_executor());
        auto source = std::make_shared<core::FileByteSource>(m_clip);
        m_streamURL = asio::co_spawn(m_io, m_server->registerStream(source, "clip.mp4"), asio::use_future).get().url;
    }
    ~Fixture() {
        asio::co_spawn(m_io, m_server->stop(), asio::use_future).get();
        m_work.reset();
        m_io.stop();
        m_thread.join();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    asio::io_context& io() { return m_io; }
    base::Url localURL() const { return player::fileURL(m_clip); }
    const base::Url& streamURL() const { return m_streamURL; }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_clip;
    asio::io_context m_io;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> m_work;
    std::thread m_thread;
    std::shared_ptr<core::StreamServer> m_server;
    base::Url m_streamURL;
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

asio::awaitable<bool> untilPlaying(player::MPVPlaybackEngine& engine) {
    for (;;) {
        auto event = co_await engine.events().next();
        if (!event) co_return false;
        if (const auto* s = std::get_if<player::PlaybackEvent::State>(&event->value)) {
            if (s->value == player::PlaybackState::playing()) co_return true;
            if (s->value.isFailed()) co_return false;
        }
    }
}

void firstFrame(benchmark::State& state, bool stream) {
    auto& f = fixture();
    player::MPVPlaybackEngine::Configuration configuration;
    configuration.headless = true;
    configuration.hwdec = "no";
    auto engine = player::MPVPlaybackEngine::create(f.io().get_executor(), configuration);
    const auto url = stream ? f.streamURL() : f.localURL();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        engine->load(url);
        const bool playing = asio::co_spawn(f.io(), untilPlaying(*engine), asio::use_future).get();
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (!playing) {
            state.SkipWithError("the clip did not play");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        engine->stop();
    }
    engine->shutdown();
}

// MARK: The whole program against mpv

namespace fs = std::filesystem;
using WallClock = std::chrono::steady_clock;

// Reads two 8 x 8 blocks of the X screen, 200 pixels left and right of its centre: the clip is one
// saturated magenta, which nothing else on screen shows, so the blocks hold it at full strength
// once a frame of the clip is shown as a person sees it, not while anything still fades over it
// (the player's card, a first frame being faded in). They lie clear of the card's texts, which may
// fade over a picture already shown. The controls' shade reaches them at under a tenth.
class ScreenCentre {
public:
    ScreenCentre() : m_connection(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(m_connection)) throw std::runtime_error("no X server to draw on");
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;
        m_x = static_cast<std::int16_t>(screen->width_in_pixels / 2 - 4);
        m_y = static_cast<std::int16_t>(screen->height_in_pixels / 2 - 4);
    }
    ~ScreenCentre() { xcb_disconnect(m_connection); }
    ScreenCentre(const ScreenCentre&) = delete;
    ScreenCentre& operator=(const ScreenCentre&) = delete;

    bool showsClip() { return blockShowsClip(m_x - 200, m_y) && blockShowsClip(m_x + 200, m_y); }

private:
    bool blockShowsClip(int x, int y) {
        xcb_get_image_reply_t* reply =
            xcb_get_image_reply(m_connection,
                                xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root,
                                              static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 8, 8, ~0U),
                                nullptr);
        if (!reply) return false;
        const std::uint8_t* pixels = xcb_get_image_data(reply);
        const int length = xcb_get_image_data_length(reply);
        bool all = length >= 8 * 8 * 4;
        // Depth 24 at 32 bits a pixel, least significant byte first: blue, green, red, unused.
        // Full strength: within about a sixth of (255, 0, 255); two-thirds of it fails.
        for (int i = 0; all && i + 3 < length; i += 4) {
            all = pixels[i] >= 215 && pixels[i + 1] <= 40 && pixels[i + 2] >= 215;
        }
        std::free(reply);
        return all;
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    std::int16_t m_x = 0;
    std::int16_t m_y = 0;
};

struct ProgramStart {
    double firstFrameSeconds = 0;
    double residentMiB = 0;
};

double residentMiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

// One start of `arguments` in a fresh home, until the clip shows (or 30 s pass), then two
// seconds of playing. The cache folder outlives the home, so the shader caches that the first,
// uncounted start of each program fills serve the starts that are counted, as they serve a
// person's every start after the first.
std::optional<ProgramStart> startProgram(ScreenCentre& screen, const std::vector<std::string>& arguments,
                                         const fs::path& folder) {
    using namespace std::chrono_literals;
    // What the last program drew must be gone first.
    for (int i = 0; i < 500 && screen.showsClip(); ++i) std::this_thread::sleep_for(2ms);
    const fs::path home = folder / "home";
    std::error_code ignored;
    fs::remove_all(home, ignored);
    fs::create_directories(home);
    const auto started = WallClock::now();
    const pid_t pid = bench::spawnProcess(
        arguments, {"HOME=" + home.string(), "LC_ALL=en_US.UTF-8", "XDG_CONFIG_HOME=" + (home / "config").string(),
                    "XDG_DATA_HOME=" + (home / "data").string(), "XDG_CACHE_HOME=" + (folder / "cache").string()});
    std::optional<ProgramStart> result;
    while (WallClock::now() - started < 30s) {
        if (screen.showsClip()) {
            result =
                ProgramStart{.firstFrameSeconds = std::chrono::duration<double>(WallClock::now() - started).count()};
            break;
        }
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return std::nullopt;
        std::this_thread::sleep_for(1ms);
    }
    if (result) {
        std::this_thread::sleep_for(2s);
        result->residentMiB = residentMiB(pid);
    }
    bench::stopProcess(pid);
    return result;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void printFigures(const char* what, const std::vector<double>& values, const char* unit) {
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    std::printf("player start: %s median %.3g%s (%.3g-%.3g)\n", what, median(values), unit, *low, *high);
}

void BM_PlayerStartAgainstMpv(benchmark::State& state) {
    static bench::PrivateDisplay display("1320x840x24");
    const fs::path folder = fs::temp_directory_path() / fmt::format("pellora-bench-player-start-{}", ::getpid());
    fs::create_directories(folder);
    const fs::path clip = folder / "magenta.mp4";
    const auto command = fmt::format(
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
        "color=c=0xff00ff:size=1280x720:rate=30:duration=30 "
        "-f lavfi -i sine=frequency=440:duration=30 -c:v libx264 -preset veryfast -g 60 -pix_fmt yuv420p "
        "-c:a aac -movflags +faststart '{}'",
        clip.string());
    if (std::system(command.c_str()) != 0) {
        state.SkipWithError("ffmpeg failed");
        return;
    }
    ScreenCentre screen;
    const std::vector<std::string> ours{PELLORA_PROGRAM, "--play", clip.string()};
    // "--gpu-sw" lets mpv use a software OpenGL as Qt does (under Xvfb there is no other).
    const std::vector<std::string> theirs{"mpv", "--vo=gpu", "--gpu-sw", "--no-terminal", clip.string()};
    // One of each first, not counted: it fills the file cache and the shader caches alike.
    startProgram(screen, ours, folder);
    startProgram(screen, theirs, folder);
    std::vector<double> oursSeconds, mpvSeconds, timeRatios, oursMiB, mpvMiB, memoryRatios;
    for (auto _ : state) {
        const auto a = startProgram(screen, ours, folder);
        const auto b = startProgram(screen, theirs, folder);
        if (!a || !b) {
            state.SkipWithError(!a ? "pellora never showed the clip" : "mpv never showed the clip");
            break;
        }
        state.SetIterationTime(a->firstFrameSeconds);
        oursSeconds.push_back(a->firstFrameSeconds);
        mpvSeconds.push_back(b->firstFrameSeconds);
        timeRatios.push_back(a->firstFrameSeconds / b->firstFrameSeconds);
        oursMiB.push_back(a->residentMiB);
        mpvMiB.push_back(b->residentMiB);
        memoryRatios.push_back(b->residentMiB > 0 ? a->residentMiB / b->residentMiB : 0);
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    if (timeRatios.empty()) return;
    state.counters["pellora_ms"] = 1000 * median(oursSeconds);
    state.counters["mpv_ms"] = 1000 * median(mpvSeconds);
    state.counters["firstFrame_pellora_vs_mpv"] = median(timeRatios);
    state.counters["pellora_MiB"] = median(oursMiB);
    state.counters["mpv_MiB"] = median(mpvMiB);
    state.counters["resident_pellora_vs_mpv"] = median(memoryRatios);
    printFigures("pellora first frame", oursSeconds, " s");
    printFigures("mpv first frame", mpvSeconds, " s");
    printFigures("first frame ratio pellora/mpv", timeRatios, "");
    printFigures("pellora resident", oursMiB, " MiB");
    printFigures("mpv resident", mpvMiB, " MiB");
    printFigures("resident ratio pellora/mpv", memoryRatios, "");
}

void BM_FirstFrameLocalFile(benchmark::State& state) { firstFrame(state, false); }
void BM_FirstFrameLoopbackStream(benchmark::State& state) { firstFrame(state, true); }

BENCHMARK(BM_FirstFrameLocalFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FirstFrameLoopbackStream)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PlayerStartAgainstMpv)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
