#pragma once
// When a stream may be handed to the player: the facts of one evaluation and the interface of a
// rule over them. A rule is a pure function of its input (no state, no input or output, never
// fails); implementations are immutable values, safe to share between threads.

#include <cstdint>

namespace pellora::engine {

struct ReadinessInput {
    std::int64_t fileLength = 0;         // bytes of the streamed file
    std::int64_t playhead = 0;           // offset in the file, never beyond fileLength
    std::int64_t bytesAhead = 0;         // bytes present without a gap from the playhead on
    bool headComplete = false;           // every piece of the head range is present
    bool tailComplete = false;           // every piece of the tail range is present
    std::int64_t headBytes = 0;          // configured head size, not shortened for short files
    std::int64_t downloadRate = 0;       // bytes per second, as the torrent session reports it
    double estimatedBytesPerSecond = 1;  // rate at which playback consumes the file, at least 1

    // Bytes from the playhead to the end of the file; 0 when the playhead is at or past the end.
    std::int64_t remainingBytes() const noexcept { return fileLength > playhead ? fileLength - playhead : 0; }
};

class StreamReadinessPolicy {
public:
    virtual ~StreamReadinessPolicy() = default;

    // True when the stream may be handed to the player now.
    virtual bool isReady(const ReadinessInput& input) const = 0;
};

}  // namespace pellora::engine
