#pragma once
// Up-next: which episode follows the one playing, and when the countdown card shows. Pure rules;
// any thread.

#include <optional>
#include <vector>

#include <QString>

#include "ui/player/PlayerValues.hpp"

namespace pellora::app {

// The entry right after `currentID` in `episodes`; none without a current entry, or when it is
// not listed or is the last.
std::optional<ui::PlayerEpisode> nextEpisode(const std::vector<ui::PlayerEpisode>& episodes,
                                             const std::optional<QString>& currentID);

struct UpNextInput {
    bool hasNextEpisode = false;
    bool cancelled = false;
    bool failed = false;
    double position = 0;
    std::optional<double> duration;
};

// The seconds the card counts down (the time left, rounded up), shown in the last 30 seconds of
// media longer than 120 seconds while a next episode exists, up-next was not cancelled and nothing
// failed; none while the card is hidden.
std::optional<int> upNextCountdown(const UpNextInput& input);

// The countdown ring's fraction: 0 with 30 seconds left, 1 at the end.
double upNextFraction(int secondsRemaining);

}  // namespace pellora::app
