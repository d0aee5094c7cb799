#pragma once
// What the importer learns about a file before it becomes a library file, and the checks it applies:
// `MediaProbing` reads a file's duration, video codec, picture size and audio tracks into a
// `MediaInfo`; `MediaProbeError` names the ways probing or checking fails; the two checks of
// `MediaProbeValidation` refuse files that cannot be what the release promised.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "base/Error.hpp"
#include "core/library/MediaFile.hpp"
#include "core/release/ReleaseVocabulary.hpp"

namespace pellora::core {

class MediaProbeError : public base::Error {
public:
    enum class Kind { tooShort, codecMismatch, timedOut, invalidMedia, missingVideo, missingDuration };

    static MediaProbeError tooShort(double actual, double expected);
    static MediaProbeError codecMismatch(std::string claimed, std::string actual);
    static MediaProbeError timedOut();
    static MediaProbeError invalidMedia();
    static MediaProbeError missingVideo();
    static MediaProbeError missingDuration();

    Kind kind() const noexcept { return m_kind; }
    double actualSeconds() const noexcept { return m_actual; }
    double expectedSeconds() const noexcept { return m_expected; }
    const std::string& claimed() const noexcept { return m_claimed; }
    const std::string& actualCodec() const noexcept { return m_actualCodec; }

    friend bool operator==(const MediaProbeError& a, const MediaProbeError& b) {
        return a.m_kind == b.m_kind && a.m_actual == b.m_actual && a.m_expected == b.m_expected &&
               a.m_claimed == b.m_claimed && a.m_actualCodec == b.m_actualCodec;
    }

private:
    MediaProbeError(Kind kind, std::string message);
    Kind m_kind;
    double m_actual = 0;
    double m_expected = 0;
    std::string m_claimed;
    std::string m_actualCodec;
};

// Reads the header facts of a media file. `probe` resumes on the caller's executor with the
// description, or fails with a MediaProbeError or the reader's own error; it never holds the
// caller much beyond `timeout`.
class MediaProbing {
public:
    virtual ~MediaProbing() = default;
    virtual asio::awaitable<MediaInfo> probe(std::filesystem::path file, std::chrono::milliseconds timeout) = 0;
};

namespace MediaProbeValidation {

// Refuses a description without a usable duration (missingDuration), without a video codec and a
// positive picture size (missingVideo), or shorter than the larger of `minimumDuration` and
// (1 − `runtimeTolerance`) × the expected runtime (tooShort).
void validate(const MediaInfo& info, std::optional<double> expectedRuntimeSeconds, double minimumDuration,
              double runtimeTolerance);

// Refuses a probed codec name that names another codec than the release claims (codecMismatch).
// Passes when either is absent or the name is empty.
void validateCodecClaim(std::optional<VideoCodec> claimed, const std::optional<std::string>& probedCodec);

}  // namespace MediaProbeValidation

}  // namespace pellora::core
