#pragma once
// Shared pieces of the player tests: an io_context on its own thread, awaiting an engine's events
// with a generous upper bound (never a sleep), and generated media files.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <asio/io_context.hpp>

#include "player/PlaybackEngine.hpp"

namespace pellora::test {

// An io_context running on one thread for the life of the object.
class IoThread {
public:
    IoThread();
    ~IoThread();
    asio::any_io_executor executor() { return m_context.get_executor(); }
    asio::io_context& context() { return m_context; }
    // Returns once everything posted to the thread or to a strand of it before the call has run
    // (the thread's name is "test.io").
    void settle();

private:
    asio::io_context m_context;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> m_work;
    std::thread m_thread;
};

// Reads an engine's event stream on `io` until `done` says so, the stream ends or `bound` passes;
// returns every event read. The bound only guards against a hang: the waits are on events.
std::vector<player::PlaybackEvent> collectUntil(IoThread& io, player::PlaybackEngine& engine,
                                                const std::function<bool(const player::PlaybackEvent&)>& done,
                                                std::chrono::seconds bound = std::chrono::seconds(30));

bool isState(const player::PlaybackEvent& event, player::PlaybackState::Kind kind);

// Runs ffmpeg with `arguments` (inputs, maps, codecs) writing `output`; throws on failure.
void ffmpeg(const std::string& arguments, const std::filesystem::path& output);

// A 2 s clip, 64x48 at 10 fps: H.264 video, two audio tracks (eng stereo "Main", fre mono
// "Commentary") and, for MKV, one English SRT subtitle track.
void writeClip(const std::filesystem::path& output);
// Audio only (AAC in M4A or MP3).
void writeAudioOnly(const std::filesystem::path& output);

}  // namespace pellora::test
