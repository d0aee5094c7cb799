#pragma once
// Writes the synthetic test clips of demo mode: H.264 (High profile, yuv420p) in an MP4 file with
// the movie header first, every frame drawn from scratch (tinted gradient, colour bars, a sweep
// marker, a bouncing square, title, subtitle, running time code and frame counter), no sound.
//
// Stateless: any number of clips can be written at once, each on its own thread. generate() blocks
// its calling thread for the whole encoding, so callers run it on a thread of their own.

#include <atomic>
#include <filesystem>
#include <string>

#include "base/Error.hpp"

namespace pellora::engine {

namespace SampleVideoGenerator {

struct Spec {
    std::string title;        // large text of every frame, drawn in upper case
    std::string subtitle;     // second line, drawn with its case unchanged
    double duration = 0;      // seconds
    int width = 0;            // pixels; positive and even
    int height = 0;           // pixels; positive and even
    int framesPerSecond = 0;  // also the time scale of the presentation times
    double hue = 0;           // background tint, 0 to 1 around the colour wheel
    int bitsPerSecond = 0;    // average bit rate asked of the encoder

    friend bool operator==(const Spec&, const Spec&) = default;
};

// The clip could not be written: clip settings that cannot be encoded, or any failure of the file system,
// the encoder or the muxer.
class GeneratorError : public base::Error {
public:
    enum class Kind { writerFailed };

    static GeneratorError writerFailed(std::string reason);

    Kind kind() const noexcept { return m_kind; }
    // What went wrong, in a few words ("cannot open the H.264 encoder: Invalid argument").
    const std::string& reason() const noexcept { return m_reason; }

private:
    GeneratorError(Kind kind, std::string reason);

    Kind m_kind;
    std::string m_reason;
};

// The number of frames a clip has: frame rate times duration, truncated toward zero.
// GeneratorError when the clip settings cannot be encoded (see generate).
long long frameCount(const Spec& spec);

// Writes the complete clip to `destination`, replacing any file there, and returns when the file is
// finished. The clip is encoded under a temporary name beside the destination and renamed into
// place only when complete, so a failure or a crash never leaves a partial clip under the
// destination's name (a failure removes the temporary file; an old file at the destination is
// removed first). Clip settings with a non-finite or negative duration, a frame rate below 1, a size that
// is not positive and even, a non-finite hue, a bit rate below 1, or fewer than one frame are refused
// before anything is touched. Throws GeneratorError. An encode whose `abandon` turns true (the
// start that asked for it has been given up) stops at its next frame with GeneratorError, leaving
// nothing at the destination.
void generate(const Spec& spec, const std::filesystem::path& destination, const std::atomic<bool>* abandon = nullptr);

}  // namespace SampleVideoGenerator

}  // namespace pellora::engine
