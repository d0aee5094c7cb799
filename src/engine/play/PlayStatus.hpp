#pragma once
// One progress report of a play: its phase, the complete sentence shown for it, the attempt it
// belongs to (counted from 1) and, when it was derived from the stream session, that status. A
// plain value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/stream/StreamStatus.hpp"

namespace pellora::engine {

struct PlayStatus {
    enum class Phase { searching, choosing, connecting, buffering, ready, retrying, failed };

    Phase phase = Phase::searching;
    std::string message;
    std::int64_t attempt = 1;
    std::optional<StreamStatus> stream;

    friend bool operator==(const PlayStatus&, const PlayStatus&) = default;
};

// The phase's name ("searching"); the phase of an exact name, none for any other text.
std::string_view rawValue(PlayStatus::Phase phase) noexcept;
std::optional<PlayStatus::Phase> phaseFromRawValue(std::string_view text) noexcept;

}  // namespace pellora::engine
