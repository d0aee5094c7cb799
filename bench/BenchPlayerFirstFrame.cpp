// Time from `load` to the first frame of the headless libmpv engine (null video and audio output):
// the engine's first "playing" state, which libmpv reaches once the first frame is decoded and
// handed to the video output. Measured for a local 720p H.264/AAC file and for the same file read
// from the loopback stream server. Goal: under 150 ms for the local file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

#include <fmt/format.h>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include "core/streaming/FileByteSource.hpp"
#include "core/streaming/StreamServer.hpp"
#include "player/mpv/MPVPlaybackEngine.hpp"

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

void BM_FirstFrameLocalFile(benchmark::State& state) { firstFrame(state, false); }
void BM_FirstFrameLoopbackStream(benchmark::State& state) { firstFrame(state, true); }

BENCHMARK(BM_FirstFrameLocalFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FirstFrameLoopbackStream)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
