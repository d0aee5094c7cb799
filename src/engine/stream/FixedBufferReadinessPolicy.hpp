#pragma once
// The readiness rule the application ships: head and tail present, and a fixed run of bytes ahead
// of the playhead (the head size plus `bytesAfterHead`, or more when a cushion of playback seconds
// asks for more), never more than what is left of the file. A plain value.

#include <cstdint>
#include <optional>

#include "engine/stream/StreamReadinessPolicy.hpp"

namespace pellora::engine {

class FixedBufferReadinessPolicy final : public StreamReadinessPolicy {
public:
    explicit FixedBufferReadinessPolicy(std::int64_t bytesAfterHead,
                                        std::optional<double> cushionSeconds = std::nullopt)
        : bytesAfterHead(bytesAfterHead), cushionSeconds(cushionSeconds) {}

    bool isReady(const ReadinessInput& input) const override;

    // Bytes demanded ahead of the playhead on top of the head size.
    std::int64_t bytesAfterHead;
    // Seconds of playback demanded ahead of the playhead; absent, zero or negative demands none.
    std::optional<double> cushionSeconds;
};

}  // namespace pellora::engine
