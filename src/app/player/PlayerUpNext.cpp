/*
 * Finds the listed episode that follows the current one, and turns the playback position into
 * whole seconds left, from which the ring's fraction is worked out; nothing is kept between calls.
 */
#include "app/player/PlayerUpNext.hpp"

#include <algorithm>
#include <cmath>

namespace pellora::app {

namespace {

constexpr double kUpNextWindow = 30;
constexpr double kUpNextMinimumDuration = 120;

}  // namespace

std::optional<ui::PlayerEpisode> nextEpisode(const std::vector<ui::PlayerEpisode>& episodes,
                                             const std::optional<QString>& currentID) {
    if (!currentID) return std::nullopt;
    const auto current = std::find_if(episodes.begin(), episodes.end(),
                                      [&](const ui::PlayerEpisode& episode) { return episode.id == *currentID; });
    if (current == episodes.end() || std::next(current) == episodes.end()) return std::nullopt;
    return *std::next(current);
}

std::optional<int> upNextCountdown(const UpNextInput& input) {
    // The negated comparison also hides the card for a NaN duration; exactly 120 seconds hides it
    // too.
    if (!input.hasNextEpisode || input.cancelled || !input.duration || !(*input.duration > kUpNextMinimumDuration))
        return std::nullopt;
    const double remaining = *input.duration - input.position;
    if (!(remaining > 0 && remaining <= kUpNextWindow) || input.failed) return std::nullopt;
    // Rounding up keeps the count within 1 to 30: 0.2 seconds left gives 1, 29.4 gives 30.
    return static_cast<int>(std::ceil(remaining));
}

// The window is a double, so the division keeps its fraction: 15 seconds gives 0.5.
double upNextFraction(int secondsRemaining) { return 1 - secondsRemaining / kUpNextWindow; }

}  // namespace pellora::app
