/*
 * Decides which episodes are wanted and whether a movie is available. For episodes, a first pass
 * over the drafts finds the lowest and highest regular season, and a second gives each episode its
 * flag from the gate, the stored flags or the mode's rule. Movies take a separate path that
 * compares one date with `now`.
 */
#include "core/library/MonitoringRules.hpp"

#include <algorithm>
#include <optional>

#include "base/HashCombine.hpp"

// Mixes in both fields that equality compares, so equal keys hash alike, as the map lookups need.
std::size_t std::hash<pellora::core::MonitoredEpisodeKey>::operator()(
    const pellora::core::MonitoredEpisodeKey& key) const noexcept {
    std::size_t seed = 0;
    pellora::base::hashCombine(seed, key.season);
    pellora::base::hashCombine(seed, key.episode);
    return seed;
}

namespace pellora::core::MonitoringRules {

namespace {

bool modeFlag(MonitorMode mode, const SeasonDraft& season, const EpisodeDraft& episode, base::Date today,
              std::optional<std::int64_t> firstRegular, std::optional<std::int64_t> latestRegular) {
    switch (mode) {
        case MonitorMode::all:
            return true;
        case MonitorMode::future:
            // Both sides are starts of UTC days, so an episode that aired at 03:00 still counts at
            // 20:00 that day; one without an air date does not.
            return episode.airDate && base::startOfUtcDay(*episode.airDate) >= today;
        case MonitorMode::firstSeason:
            return firstRegular && season.seasonNumber == *firstRegular;
        case MonitorMode::latestSeason:
            return latestRegular && season.seasonNumber == *latestRegular;
        case MonitorMode::pilot:
            // Season 1 is taken literally, not as the lowest season present: drafts that begin at
            // season 2 have no pilot.
            return season.seasonNumber == 1 && episode.episodeNumber == 1;
        case MonitorMode::specific:
            return episode.monitored;
        case MonitorMode::none:
        case MonitorMode::movieOnly:
            return false;
    }
    return false;
}

}  // namespace

SeasonEpisodeFlags episodeFlags(MonitorMode mode, bool titleMonitored, const std::vector<SeasonDraft>& seasons,
                                base::Date now, const EpisodeFlags& existing) {
    std::optional<std::int64_t> firstRegular;
    std::optional<std::int64_t> latestRegular;
    for (const SeasonDraft& season : seasons) {
        // Specials must not count as the first season: drafts 0, 2 and 5 give 2 and 5, and
        // specials alone leave both values empty.
        if (season.seasonNumber < 1) continue;
        firstRegular = firstRegular ? std::min(*firstRegular, season.seasonNumber) : season.seasonNumber;
        latestRegular = latestRegular ? std::max(*latestRegular, season.seasonNumber) : season.seasonNumber;
    }
    const base::Date today = base::startOfUtcDay(now);

    SeasonEpisodeFlags result;
    for (const SeasonDraft& season : seasons) {
        EpisodeFlags flags;
        const bool gateOpen = mode != MonitorMode::none && titleMonitored && season.monitored;
        for (const EpisodeDraft& episode : season.episodes) {
            const MonitoredEpisodeKey key{season.seasonNumber, episode.episodeNumber};
            bool flag = false;
            if (gateOpen) {
                if (auto stored = existing.find(key); stored != existing.end()) {
                    // A stored flag wins over the mode's rule even when it is false.
                    flag = stored->second;
                } else {
                    flag = modeFlag(mode, season, episode, today, firstRegular, latestRegular);
                }
            }
            flags[key] = flag;
        }
        // Assignment replaces the whole entry, so a second draft of the same season drops the
        // first one's episodes instead of merging with them.
        result[season.seasonNumber] = std::move(flags);
    }
    return result;
}

bool movieIsAvailable(const Title& title, base::Date now) {
    if (!title.monitored) return false;
    std::optional<base::Date> date;
    switch (title.minimumAvailability.value_or(MinimumAvailability::released)) {
        case MinimumAvailability::announced:
            return true;
        case MinimumAvailability::inCinemas:
            date = title.inCinemasDate;
            break;
        case MinimumAvailability::released:
            date = title.releaseDate;
            break;
        case MinimumAvailability::digital:
            date = title.digitalReleaseDate;
            break;
    }
    // Without the date the movie is not available; a date equal to `now` counts. Exact moments are
    // compared here, not days.
    return date && *date <= now;
}

}  // namespace pellora::core::MonitoringRules
