/*
 * Picks a probe by file extension and patches the header reader's answer from the decoder's when
 * the picture size is missing. Both probes sit behind one interface, so tests can pass their own.
 */
#include "app/services/AppMediaProbe.hpp"

#include <optional>

#include "base/async/Cancellation.hpp"
#include "base/text/Text.hpp"
#include "core/import/FfmpegMediaProbe.hpp"
#include "player/mpv/MPVMediaProbe.hpp"

namespace pellora::app {

AppMediaProbe::AppMediaProbe()
    : AppMediaProbe(std::make_shared<core::FfmpegMediaProbe>(), std::make_shared<player::MPVMediaProbe>()) {}

AppMediaProbe::AppMediaProbe(std::shared_ptr<core::MediaProbing> ffmpeg, std::shared_ptr<core::MediaProbing> mpv)
    : m_ffmpeg(std::move(ffmpeg)), m_mpv(std::move(mpv)) {}

bool AppMediaProbe::readsAsMP4Family(const std::filesystem::path& file) {
    auto extension = file.extension().string();
    // `extension()` keeps the dot, so "Film.MP4" gives ".MP4", then "MP4", then "mp4";
    // "film.mp4.part" gives "part" and goes to libmpv.
    if (!extension.empty()) extension.erase(0, 1);
    extension = base::toAsciiLower(extension);
    return extension == "mp4" || extension == "m4v" || extension == "mov";
}

namespace {
bool knowsPictureSize(const core::MediaInfo& info) {
    return info.width && *info.width > 0 && info.height && *info.height > 0;
}
}  // namespace

asio::awaitable<core::MediaInfo> AppMediaProbe::probe(std::filesystem::path file, std::chrono::milliseconds timeout) {
    if (!readsAsMP4Family(file)) co_return co_await m_mpv->probe(std::move(file), timeout);
    // `file` is copied here, not moved, because the second probe below may still need it.
    core::MediaInfo info = co_await m_ffmpeg->probe(file, timeout);
    if (!info.videoCodec || knowsPictureSize(info)) co_return info;
    // The headers leave some codecs' picture size to the decoder (MPEG-4 Visual in MP4): the
    // video stream's facts then come from libmpv, which decodes the first frame.
    std::optional<core::MediaInfo> decoded;
    try {
        decoded = co_await m_mpv->probe(std::move(file), timeout);
    } catch (...) {
        // Cancellation must reach the caller; any other failure leaves `decoded` empty, and the
        // headers' answer is returned.
        if (base::isCancellation(std::current_exception())) throw;
    }
    // Codec, width and height are replaced together, so they describe one reader's view of the
    // stream; the other fields stay the headers'.
    if (decoded && knowsPictureSize(*decoded)) {
        info.videoCodec = decoded->videoCodec;
        info.width = decoded->width;
        info.height = decoded->height;
    }
    co_return info;
}

}  // namespace pellora::app
