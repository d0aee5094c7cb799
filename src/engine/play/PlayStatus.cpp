/*
 * Converts phases to their names and back through one table, so both directions agree.
 */
#include "engine/play/PlayStatus.hpp"

#include <array>

namespace pellora::engine {
namespace {
// Indexed by the enum's numeric value: `buffering` is 3 and so finds the fourth name. Reordering
// the phases means reordering this.
constexpr std::array<std::string_view, 7> kNames{"searching", "choosing", "connecting", "buffering",
                                                 "ready",     "retrying", "failed"};
}

std::string_view rawValue(PlayStatus::Phase phase) noexcept { return kNames[static_cast<std::size_t>(phase)]; }

std::optional<PlayStatus::Phase> phaseFromRawValue(std::string_view text) noexcept {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i] == text) return static_cast<PlayStatus::Phase>(i);
    }
    return std::nullopt;
}

}  // namespace pellora::engine
