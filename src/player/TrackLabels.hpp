#pragma once
// The words the track menus and heads-up notices show for a track, the keyboard's track cycling and
// the subtitle delay's step, rounding and label. Pure functions; `locale` is an ICU locale
// identifier ("en_US", "de_DE"), the user's current locale in every caller.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "player/PlaybackEngine.hpp"

namespace pellora::player {

// The language's name in `locale`, each word capitalised; none for no, an empty, an undetermined
// ("und", "zxx", "mis", "mul") or an unknown code.
std::optional<std::string> languageName(const MediaTrack& track, std::string_view locale);
// "Dolby Digital Plus", "SRT", ... or the codec in capitals; none without a codec.
std::optional<std::string> codecName(const MediaTrack& track);
// "Mono", "Stereo", "5.1", "7.1" or "<n> ch"; none for no count or one below 1.
std::optional<std::string> channelLayout(const MediaTrack& track);
// The language name, else the title, else "Track <id>"; a subtitle gets " (Forced)", " (SDH)" or
// " (Commentary)".
std::string displayName(const MediaTrack& track, std::string_view locale);
// Codec name and channel layout (audio) or "External" (other kinds), joined with " · ".
std::optional<std::string> detail(const MediaTrack& track);
// The display name, followed by " — " and the detail when there is one.
std::string menuTitle(const MediaTrack& track, std::string_view locale);

namespace TrackCycling {

// The audio track after `current`, wrapping; none with fewer than two tracks.
std::optional<std::int64_t> nextAudio(const std::vector<MediaTrack>& tracks, std::optional<std::int64_t> current);

// Outer absent: nothing to do (no tracks). Inner absent: turn subtitles off. Otherwise the id.
// The cycle is off, first, second, ..., last, off.
std::optional<std::optional<std::int64_t>> nextSubtitle(const std::vector<MediaTrack>& tracks,
                                                        std::optional<std::int64_t> current);

}  // namespace TrackCycling

namespace SubtitleDelay {

inline constexpr double step = 0.1;
// The sum, snapped to the nearest tenth (halves away from zero).
double adjusted(double delay, double by);
// "0.0 s", "+0.1 s", "−0.1 s" (U+2212), with a full stop whatever the locale.
std::string label(double delay);

}  // namespace SubtitleDelay

}  // namespace pellora::player
