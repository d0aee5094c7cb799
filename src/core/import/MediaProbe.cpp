/*
 * Builds the errors for media files that cannot be used and applies two independent checks to
 * facts that a probe has already gathered. `validate` looks at duration, picture and length, while
 * `validateCodecClaim` compares the probed codec name with the release's claim through a table of
 * name fragments. Both return nothing on success and throw a MediaProbeError at the first failed
 * condition. They keep no state and open no file.
 */
#include "core/import/MediaProbe.hpp"

#include <cmath>
#include <span>
#include <string_view>

#include "base/RawValue.hpp"
#include "base/text/Text.hpp"

namespace pellora::core {

MediaProbeError::MediaProbeError(Kind kind, std::string message) : base::Error(std::move(message)), m_kind(kind) {}

// `validate` passes the length it required as `expected`, so that number is the computed minimum
// and not the full runtime.
MediaProbeError MediaProbeError::tooShort(double actual, double expected) {
    MediaProbeError error(Kind::tooShort, "This file is much shorter than the expected runtime and may be a sample.");
    error.m_actual = actual;
    error.m_expected = expected;
    return error;
}

MediaProbeError MediaProbeError::codecMismatch(std::string claimed, std::string actual) {
    MediaProbeError error(Kind::codecMismatch, "The video's codec doesn't match what the release name claims.");
    error.m_claimed = std::move(claimed);
    error.m_actualCodec = std::move(actual);
    return error;
}

MediaProbeError MediaProbeError::timedOut() {
    return MediaProbeError(Kind::timedOut, "Pellora couldn't inspect this file in time.");
}

MediaProbeError MediaProbeError::invalidMedia() {
    return MediaProbeError(Kind::invalidMedia, "The file couldn't be read as a media file.");
}

MediaProbeError MediaProbeError::missingVideo() {
    return MediaProbeError(Kind::missingVideo, "This file has no video stream.");
}

MediaProbeError MediaProbeError::missingDuration() {
    return MediaProbeError(Kind::missingDuration, "Pellora couldn't verify the video's duration.");
}

namespace MediaProbeValidation {

void validate(const MediaInfo& info, std::optional<double> expectedRuntimeSeconds, double minimumDuration,
              double runtimeTolerance) {
    // NaN has to be caught here: every comparison with it is false, so the length check below
    // would let it pass.
    if (!info.durationSeconds || !std::isfinite(*info.durationSeconds) || !(*info.durationSeconds > 0)) {
        throw MediaProbeError::missingDuration();
    }
    if (!info.videoCodec || !info.width || *info.width <= 0 || !info.height || *info.height <= 0) {
        throw MediaProbeError::missingVideo();
    }
    // With a runtime of 6000 s, a tolerance of 0.25 and a minimum of 300 s, the threshold is 4500
    // s and wins; 4499 s is refused and 4500 s passes. Without an expected runtime the threshold
    // is 0, which leaves a positive minimum to decide.
    const double threshold = (1.0 - runtimeTolerance) * expectedRuntimeSeconds.value_or(0.0);
    const double required = minimumDuration <= threshold ? threshold : minimumDuration;
    if (*info.durationSeconds < required) {
        throw MediaProbeError::tooShort(*info.durationSeconds, required);
    }
}

namespace {

// The texts that a probed codec name of each claimed codec contains. Besides the usual names,
// the sample-entry codes a container writes: hev1 and hvc1 for HEVC and Dolby Vision's dvh1 and
// dvhe, av01 for AV1, mp4v for MPEG-4 Visual (which is what Xvid and DivX encode, and what FFmpeg
// and libmpv call "mpeg4" where the container names no code, as in AVI and Matroska).
std::span<const std::string_view> fragments(VideoCodec codec) {
    // The arrays are static because the returned span only points at them. Short and coded
    // spellings both appear where neither contains the other: "av01" does not contain "av1", nor
    // "vp09" "vp9".
    static constexpr std::string_view h264[] = {"h264", "avc"};
    static constexpr std::string_view h265[] = {"h265", "hevc", "hvc", "hev1", "dvh1", "dvhe"};
    static constexpr std::string_view av1[] = {"av1", "av01"};
    static constexpr std::string_view vp9[] = {"vp9", "vp09"};
    static constexpr std::string_view xvid[] = {"xvid", "mp4v", "mpeg4"};
    static constexpr std::string_view divx[] = {"divx", "mp4v", "mpeg4"};
    static constexpr std::string_view mpeg2[] = {"mpeg2", "mp2v"};
    static constexpr std::string_view vc1[] = {"vc1"};
    switch (codec) {
        case VideoCodec::h264:
            return h264;
        case VideoCodec::h265:
            return h265;
        case VideoCodec::av1:
            return av1;
        case VideoCodec::vp9:
            return vp9;
        case VideoCodec::xvid:
            return xvid;
        case VideoCodec::divx:
            return divx;
        case VideoCodec::mpeg2:
            return mpeg2;
        case VideoCodec::vc1:
            return vc1;
    }
    return {};
}

}  // namespace

// A match anywhere in the lower-cased name is enough, so profile suffixes do no harm: a claim of
// h265 accepts "HEVC" and "hvc1.2.4", but refuses "avc1".
void validateCodecClaim(std::optional<VideoCodec> claimed, const std::optional<std::string>& probedCodec) {
    if (!claimed || !probedCodec || probedCodec->empty()) return;
    std::string lower = *probedCodec;
    for (char& c : lower) c = base::toAsciiLower(c);
    for (std::string_view fragment : fragments(*claimed)) {
        if (lower.find(fragment) != std::string::npos) return;
    }
    // The error carries the probed name in its own spelling, not the lower-cased copy.
    throw MediaProbeError::codecMismatch(std::string(base::rawValue(*claimed)), *probedCodec);
}

}  // namespace MediaProbeValidation

}  // namespace pellora::core
