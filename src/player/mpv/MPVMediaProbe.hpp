#pragma once
// Measures a media file with a headless libmpv engine (no video, no audio output, no hardware
// decoding, never a display): duration, container, video codec, picture size and audio tracks,
// for the files the importer's own header reader does not take. One engine per probe, shut down
// as soon as the answer is known, the file fails, the time-out passes or the caller cancels.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "base/async/Clock.hpp"
#include "core/import/MediaProbe.hpp"

namespace pellora::player {

class MPVPlaybackEngine;

class MPVMediaProbe final : public core::MediaProbing {
public:
    // The time-out runs on `clock` (the machine's steady clock when none is given).
    explicit MPVMediaProbe(std::shared_ptr<base::Clock> clock = nullptr);

    // Resumes on the caller's executor. Throws base::FileError for anything but a regular file
    // (before libmpv sees it), core::MediaProbeError (timedOut, invalidMedia),
    // MPVPlaybackEngine::EngineError when libmpv cannot be loaded or started, or the cancellation
    // error when the caller is cancelled.
    asio::awaitable<core::MediaInfo> probe(std::filesystem::path file, std::chrono::milliseconds timeout) override;

    // The measurement once the engine knows enough: a video track, a positive duration and a
    // picture size; absent until then.
    static std::optional<core::MediaInfo> readiness(const MPVPlaybackEngine& engine, const std::filesystem::path& file);

private:
    std::shared_ptr<base::Clock> m_clock;
};

}  // namespace pellora::player
