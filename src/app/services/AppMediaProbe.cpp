#include "app/services/AppMediaProbe.hpp"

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
    if (!extension.empty()) extension.erase(0, 1);
    extension = base::toAsciiLower(extension);
    return extension == "mp4" || extension == "m4v" || extension == "mov";
}

asio::awaitable<core::MediaInfo> AppMediaProbe::probe(std::filesystem::path file, std::chrono::milliseconds timeout) {
    auto& chosen = readsAsMP4Family(file) ? *m_ffmpeg : *m_mpv;
    co_return co_await chosen.probe(std::move(file), timeout);
}

}  // namespace pellora::app
