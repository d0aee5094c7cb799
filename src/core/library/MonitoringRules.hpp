#pragma once
// Which episodes of a series are wanted, and whether a movie counts as available. Pure functions
// over values: no state, no database, no clock of their own (the caller passes `now`); "today" is
// the UTC calendar day of `now`. Safe to call from any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "base/Date.hpp"
#include "core/library/MonitorMode.hpp"
#include "core/library/SeasonDraft.hpp"
#include "core/library/Title.hpp"

namespace pellora::core {

// An episode by (season number, episode number).
struct MonitoredEpisodeKey {
    std::int64_t season = 0;
    std::int64_t episode = 0;

    friend bool operator==(const MonitoredEpisodeKey&, const MonitoredEpisodeKey&) = default;
};

}  // namespace pellora::core

template <>
struct std::hash<pellora::core::MonitoredEpisodeKey> {
    std::size_t operator()(const pellora::core::MonitoredEpisodeKey& key) const noexcept;
};

namespace pellora::core {

using EpisodeFlags = std::unordered_map<MonitoredEpisodeKey, bool>;
// Season number to the flags of that season's episodes; every season draft has an entry.
using SeasonEpisodeFlags = std::unordered_map<std::int64_t, EpisodeFlags>;

namespace MonitoringRules {

// The monitored flag of every episode draft. A season's gate is open when the mode is not `none`,
// the title is monitored and the season draft is; a closed gate gives false, an open one the flag
// in `existing` when there is one, otherwise the mode's rule. Later drafts with the same numbers
// replace earlier ones.
SeasonEpisodeFlags episodeFlags(MonitorMode mode, bool titleMonitored, const std::vector<SeasonDraft>& seasons,
                                base::Date now, const EpisodeFlags& existing);

// Whether a monitored movie counts as available at `now`, by the one date its minimum availability
// names (an absent value behaves as `released`; `announced` is available at once).
bool movieIsAvailable(const Title& title, base::Date now);

}  // namespace MonitoringRules

}  // namespace pellora::core
