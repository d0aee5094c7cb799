#pragma once
// The media probe over FFmpeg's libavformat: it opens a file, reads only its headers (for MP4 the
// moov box, wherever it lies; no packet is decoded and no stream analysis runs) and describes the
// first video stream and every audio stream. Codec texts are the container's sample-entry codes
// ("avc1", "hvc1", "hev1", "av01", "mp4a"), or FFmpeg's codec name where the container has none.
//
// Only a regular file is read: the file is opened without blocking and checked before libavformat
// reads it through that descriptor, so a FIFO or a device in a download's place is refused at once.
// Probes run on the probe's own worker threads; any number may run at once from any thread. A
// deadline checked at every read stops a slow one, and a timer on the caller's executor answers
// `timedOut` at the deadline even if a read never returns. Destroying the probe never waits for
// its workers: probes already asked for are still answered, and a read that never returns keeps
// only its own thread.

#include <chrono>
#include <filesystem>
#include <memory>

#include "core/import/MediaProbe.hpp"

namespace pellora::core {

class FfmpegMediaProbe final : public MediaProbing {
public:
    explicit FfmpegMediaProbe(std::size_t workers = 2);
    ~FfmpegMediaProbe() override;
    FfmpegMediaProbe(const FfmpegMediaProbe&) = delete;
    FfmpegMediaProbe& operator=(const FfmpegMediaProbe&) = delete;

    asio::awaitable<MediaInfo> probe(std::filesystem::path file, std::chrono::milliseconds timeout) override;

    // The blocking probe, on the calling thread, giving up once `deadline` has passed.
    static MediaInfo probeNow(const std::filesystem::path& file, std::chrono::steady_clock::time_point deadline);

private:
    struct Workers;
    std::shared_ptr<Workers> m_workers;
};

}  // namespace pellora::core
