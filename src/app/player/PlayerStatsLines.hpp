#pragma once
// The rows of the player's statistics panel, made from the engine's statistics and snapshot, in the
// user's number format. Pure functions; main thread or any thread.

#include <vector>

#include <QString>

#include "player/PlaybackEngine.hpp"

namespace pellora::app {

struct StatsLine {
    QString label;
    QString value;
    friend bool operator==(const StatsLine&, const StatsLine&) = default;
};

// Video, Decode, Frame rate, Video bitrate, Audio, Dropped, Color, Buffer; rows without a value
// are left out, except Decode, Dropped and Buffer, which show "—".
std::vector<StatsLine> statsLines(const player::PlaybackStats& stats, const player::PlaybackSnapshot& snapshot);
// "820 kb/s" below a million bits per second, else "4.3 Mb/s"; "—" for a rate that is not a
// finite, representable number.
QString bitrateText(double bitsPerSecond);
// "13 s ahead" (rounded, halves away from zero); "—" for a time that is not finite.
QString bufferAheadText(double seconds);

}  // namespace pellora::app
