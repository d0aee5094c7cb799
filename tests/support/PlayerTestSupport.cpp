/*
 * Keeps an io_context running on a background thread, collects playback events there by racing a
 * reading coroutine against a timer, and makes small media files with ffmpeg. The test thread
 * blocks on a future until the race ends and then takes the vector the reader filled. Both media
 * writers only build argument strings; one shared function runs the command and turns a failed
 * exit into an exception.
 */
#include "support/PlayerTestSupport.hpp"

#include <fstream>
#include <future>
#include <stdexcept>

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_future.hpp>

#include "base/NamedThread.hpp"
#include "base/async/Race.hpp"
#include "support/RunCommand.hpp"

namespace pellora::test {

// The work guard is made before the thread starts, so run() does not return at once for lack of
// work. This relies on the members being declared in the order context, guard, thread.
IoThread::IoThread()
    : m_work(asio::make_work_guard(m_context)),
      m_thread(base::startNamedThread("test.io", [this] { m_context.run(); })) {}

// Must not be called from the io thread itself: the wait would block the one thread that runs the
// posted handlers.
void IoThread::settle() {
    // Two hops: a strand that was running when work was posted to it queues itself again behind
    // what was posted to the thread meanwhile, once.
    std::promise<void> done;
    asio::post(m_context, [this, &done] { asio::post(m_context, [&done] { done.set_value(); }); });
    done.get_future().wait();
}

IoThread::~IoThread() {
    // stop() makes run() return even with handlers still queued or timers pending; the join must
    // follow before the context is destroyed.
    m_work.reset();
    m_context.stop();
    m_thread.join();
}

namespace {

asio::awaitable<bool> readEvents(player::PlaybackEngine& engine,
                                 const std::function<bool(const player::PlaybackEvent&)>& done,
                                 std::vector<player::PlaybackEvent>& seen) {
    for (;;) {
        auto event = co_await engine.events().next();
        if (!event) co_return false;
        // The event is stored before it is tested, so the one that satisfies `done` is the last in
        // the result.
        seen.push_back(*event);
        if (done(*event)) co_return true;
    }
}

asio::awaitable<bool> timeout(std::chrono::seconds bound) {
    asio::steady_timer timer(co_await asio::this_coro::executor, bound);
    co_await timer.async_wait(asio::use_awaitable);
    co_return false;
}

}  // namespace

std::vector<player::PlaybackEvent> collectUntil(IoThread& io, player::PlaybackEngine& engine,
                                                const std::function<bool(const player::PlaybackEvent&)>& done,
                                                std::chrono::seconds bound) {
    std::vector<player::PlaybackEvent> seen;
    auto reading = readEvents(engine, done, seen);
    auto limit = timeout(bound);
    auto future = asio::co_spawn(io.executor(), base::race(std::move(reading), std::move(limit)), asio::use_future);
    // The race's result is dropped, but an exception it ends with is rethrown here. A caller tells
    // a match from a timeout or an ended stream by looking at the returned events.
    future.get();
    return seen;
}

bool isState(const player::PlaybackEvent& event, player::PlaybackState::Kind kind) {
    const auto* state = std::get_if<player::PlaybackEvent::State>(&event.value);
    return state != nullptr && state->value.kind() == kind;
}

void ffmpeg(const std::string& arguments, const std::filesystem::path& output) {
    // 2>&1 sends ffmpeg's messages into the captured output, which is where the exception below
    // gets its text.
    const auto result = pellora::test::runCommand("ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments +
                                                  " '" + output.string() + "' 2>&1");
    if (result.status != 0) throw std::runtime_error("ffmpeg failed: " + result.output);
}

void writeClip(const std::filesystem::path& output) {
    const bool mkv = output.extension() == ".mkv";
    std::string subtitleInput;
    std::string subtitleMap;
    if (mkv) {
        const auto srt = output.parent_path() / (output.stem().string() + "-subtitle.srt");
        // The temporary stream closes at the end of this statement, so the subtitle file is
        // complete before ffmpeg opens it. For clip.mkv it is clip-subtitle.srt in the same
        // folder.
        std::ofstream(srt) << "1\n00:00:00,000 --> 00:00:01,500\nHello\n";
        subtitleInput = " -i '" + srt.string() + "'";
        // Inputs count from 0: video, two tones, then this file, hence 3:s.
        subtitleMap = " -map 3:s -c:s srt -metadata:s:s:0 language=eng -metadata:s:s:0 title='English SDH'";
    }
    // -g 5 at 10 fps allows at most five frames between keyframes, so seeks have a keyframe at
    // least every half second.
    ffmpeg(
        "-f lavfi -i testsrc=size=64x48:rate=10:duration=2 "
        "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=2 "
        "-f lavfi -i sine=frequency=660:sample_rate=8000:duration=2" +
            subtitleInput + " -map 0:v -map 1:a -map 2:a" + subtitleMap +
            " -c:v libx264 -preset ultrafast -g 5 -pix_fmt yuv420p -c:a aac -b:a 24k"
            " -ac:a:0 2 -ac:a:1 1"
            " -metadata:s:a:0 language=eng -metadata:s:a:0 title=Main"
            " -metadata:s:a:1 language=fre -metadata:s:a:1 title=Commentary",
        output);
}

void writeAudioOnly(const std::filesystem::path& output) {
    ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=8000:duration=2 -c:a aac -b:a 24k", output);
}

}  // namespace pellora::test
