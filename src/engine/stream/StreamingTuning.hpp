#pragma once
// How the torrent session's scheduling is tuned while a stream runs: a faster "tick_interval"
// and no random first pieces ("initial_picker_threshold" 0), restored when the stream ends or its
// torrent finishes. A plain value.

#include <cstdint>
#include <optional>

namespace pellora::engine {

struct StreamingTuning {
    // "tick_interval" while streaming, in milliseconds; absent leaves it untouched throughout.
    std::optional<std::int64_t> activeTickInterval = 100;
    // "tick_interval" afterwards (only when `activeTickInterval` is present).
    std::int64_t idleTickInterval = 500;
    // "initial_picker_threshold" 0 while streaming, 4 afterwards.
    bool priorityFirstPicking = true;

    // Changes no session setting.
    static const StreamingTuning disabled;

    friend bool operator==(const StreamingTuning&, const StreamingTuning&) = default;
};

inline const StreamingTuning StreamingTuning::disabled{std::nullopt, 500, false};

}  // namespace pellora::engine
