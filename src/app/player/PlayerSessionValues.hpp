#pragma once
// The player session's values as the player's views read them: artwork, episodes and tracks as QML
// values, the speed texts, and the heads-up texts of a seek.
// Pure functions in the user's locale; main thread.

#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QVariant>

#include "player/PlaybackEngine.hpp"
#include "ui/models/DisplayModels.hpp"
#include "ui/player/PlayerValues.hpp"

namespace pellora::app {

// The rates the speed menu offers, slowest first.
inline constexpr double kPlayerSpeeds[] = {0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0};

// A rate with at most two fraction digits in the user's number format: "1.5", "2", "0.75".
QString rateText(double rate);
// The rate followed by "×": "1.25×".
QString speedText(double rate);
// [PlayerSpeedOption]: "Normal" for 1, else the speed text.
QVariantList speedOptions();
// The row of the speed menu that shows `speed` as chosen: the offered rate within a thousandth of
// it, or −1 when the speed is none of them.
int chosenSpeedIndex(double speed);

// A number, or undefined.
QVariant optionalValue(const std::optional<double>& value);
// A PlayerEpisodeValue.
QVariant episodeValue(const ui::PlayerEpisode& episode, bool current);
// [PlayerTrackValue] with each track's menu title.
QVariantList trackList(const std::vector<player::MediaTrack>& tracks);

// "+10 s", "−60 s": the whole seconds of a relative seek with their sign.
QString seekMessage(double seconds);

// The user's locale name for the track labels ("en_US").
std::string trackLocale();

}  // namespace pellora::app
