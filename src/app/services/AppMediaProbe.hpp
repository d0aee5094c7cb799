#pragma once
// The probe the importer is given: files of the MP4 family ("mp4", "m4v", "mov", in any case) go
// to the FFmpeg header reader, every other file to the libmpv probe. The chosen probe's answer or
// error comes back as it is, with one exception: where the headers give a video stream but no
// picture size (MPEG-4 Visual in MP4), the video stream's codec and size come from libmpv, and
// stay as the headers gave them when libmpv cannot say. Any executor, any number at once.

#include <memory>

#include "core/import/MediaProbe.hpp"

namespace pellora::app {

class AppMediaProbe final : public core::MediaProbing {
public:
    // Over the real probes.
    AppMediaProbe();
    AppMediaProbe(std::shared_ptr<core::MediaProbing> ffmpeg, std::shared_ptr<core::MediaProbing> mpv);

    asio::awaitable<core::MediaInfo> probe(std::filesystem::path file, std::chrono::milliseconds timeout) override;

    // Whether `file` goes to the MP4-family probe.
    static bool readsAsMP4Family(const std::filesystem::path& file);

private:
    std::shared_ptr<core::MediaProbing> m_ffmpeg;
    std::shared_ptr<core::MediaProbing> m_mpv;
};

}  // namespace pellora::app
