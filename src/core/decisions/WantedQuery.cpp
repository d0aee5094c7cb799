/*
 * Turns a title's monitoring state and its known files into a list of targets, each carrying the
 * item to search for. Both list builders return nothing for a title that is unmonitored or
 * deleted, then handle a movie or walk the episodes in the order given. A missing target carries
 * no current file, while a cutoff target carries the held file that isBelowCutoff judged too low.
 */
#include "core/decisions/WantedQuery.hpp"

#include "core/library/MonitoringRules.hpp"

namespace pellora::core::WantedQuery {
namespace {

WantedItem movieItem(const Title& title) { return WantedItem::movie(title.title, title.year); }

WantedItem episodeItem(const Title& title, const Episode& episode) {
    std::vector<std::int64_t> absolute;
    // Without an absolute number the list stays empty, so no placeholder number reaches the item.
    if (episode.absoluteNumber) absolute.push_back(*episode.absoluteNumber);
    std::optional<double> runtime;
    if (episode.runtime) runtime = static_cast<double>(*episode.runtime);
    return WantedItem::episode(title.title, episode.seasonNumber, {episode.episodeNumber}, std::move(absolute),
                               std::nullopt, runtime, std::nullopt);
}

bool isLiveAndMonitored(const Title& title) { return title.monitored && !title.deletedAt; }

}  // namespace

bool isBelowCutoff(const CurrentFile& file, const QualityProfileConfig& profile) {
    const auto index = profile.groupIndex(file.tier);
    // A tier that the profile does not place in a group counts as below the cutoff.
    if (!index) return true;
    if (*index < profile.cutoffGroupIndex()) return true;
    // Reached only when the group index is at or past the cutoff, where the score decides: with a
    // target of 100, a file scoring 80 is still below and one scoring 100 is not.
    return file.formatScore < profile.upgradeUntilFormatScore;
}

std::vector<WantedTarget> missing(const Title& title, const std::vector<Episode>& episodes,
                                  const std::set<base::Uuid>& fileEpisodeIDs, bool hasMovieFile, base::Date now) {
    std::vector<WantedTarget> out;
    if (!isLiveAndMonitored(title)) return out;
    if (title.kind == TitleKind::movie) {
        if (hasMovieFile || !MonitoringRules::movieIsAvailable(title, now)) return out;
        out.push_back({title, std::nullopt, movieItem(title), std::nullopt, WantedTarget::Reason::missing});
        return out;
    }
    const base::Date today = base::startOfUtcDay(now);
    for (const Episode& episode : episodes) {
        // Specials (season 0) and episodes without an air date are never reported missing, though
        // cutoffUnmet does consider them.
        if (!episode.monitored || episode.seasonNumber < 1 || !episode.airDate) continue;
        // Whole UTC days are compared, so at 09:00 an episode due at 20:00 the same day already
        // counts as aired.
        if (base::startOfUtcDay(*episode.airDate) > today) continue;
        if (fileEpisodeIDs.contains(episode.id)) continue;
        out.push_back({title, episode, episodeItem(title, episode), std::nullopt, WantedTarget::Reason::missing});
    }
    return out;
}

std::vector<WantedTarget> cutoffUnmet(const Title& title, const std::vector<Episode>& episodes,
                                      const std::map<base::Uuid, CurrentFile>& currentFiles,
                                      const QualityProfileConfig& profile) {
    std::vector<WantedTarget> out;
    if (!isLiveAndMonitored(title) || !profile.upgradeAllowed) return out;
    if (title.kind == TitleKind::movie) {
        const auto it = currentFiles.find(title.id);
        if (it != currentFiles.end() && isBelowCutoff(it->second, profile)) {
            out.push_back({title, std::nullopt, movieItem(title), it->second, WantedTarget::Reason::cutoffUnmet});
            return out;
        }
    }
    for (const Episode& episode : episodes) {
        if (!episode.monitored) continue;
        const auto it = currentFiles.find(episode.id);
        if (it == currentFiles.end() || !isBelowCutoff(it->second, profile)) continue;
        out.push_back({title, episode, episodeItem(title, episode), it->second, WantedTarget::Reason::cutoffUnmet});
    }
    return out;
}

}  // namespace pellora::core::WantedQuery
