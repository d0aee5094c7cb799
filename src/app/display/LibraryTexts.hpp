#pragma once
// Texts both library data sources put on posters and rows: season counts, time left and the
// "S1 · E2" label of an episode. Localisable; any thread.

#include <cstdint>

#include <QString>

namespace pellora::app {

// "1 Season", otherwise "N Seasons".
QString seasonsText(std::int64_t seasons);
// "N min left".
QString minutesLeftText(std::int64_t minutes);
// "S" season " · E" episode, no padding.
QString episodeLabel(std::int64_t season, std::int64_t episode);

}  // namespace pellora::app
