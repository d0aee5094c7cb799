/*
 * Turns an automation target into an indexer query, adds up run results and hashes targets for use
 * as keys. The query depends only on the wanted title and episode; the profile, formats and limits
 * play no part in it. The hash does take those rules in, but stands for the title and episode by
 * their ids alone.
 */
#include "engine/automation/AutomationTarget.hpp"

#include "base/HashCombine.hpp"

namespace pellora::engine {

// The title's kind decides first, so an episode on a movie target is ignored. A series without an
// episode is searched with no season or episode number.
core::TorznabQuery AutomationTarget::searchQuery() const {
    const core::Title& title = wanted.title;
    if (title.kind == core::TitleKind::movie) {
        return core::TorznabQuery::movie(title.title, title.year, title.imdbId, title.tmdbId, std::nullopt,
                                         std::nullopt);
    }
    std::optional<std::int64_t> season;
    std::optional<std::int64_t> episode;
    if (wanted.episode) {
        season = wanted.episode->seasonNumber;
        episode = wanted.episode->episodeNumber;
    }
    return core::TorznabQuery::tv(title.title, season, episode, title.imdbId, title.tvdbId, title.tmdbId, std::nullopt,
                                  std::nullopt);
}

// Adds the tallies field by field, so a new counter must be added here as well.
AutomationRunResult& AutomationRunResult::operator+=(const AutomationRunResult& other) {
    searched += other.searched;
    accepted += other.accepted;
    grabbed += other.grabbed;
    delayed += other.delayed;
    indexerFailures += other.indexerFailures;
    return *this;
}

}  // namespace pellora::engine

namespace {

// Hashing presence first separates none from a present zero: the first feeds in 0, the second 1
// and then the zero.
template <class T>
void combineOptional(std::size_t& seed, const std::optional<T>& value) {
    pellora::base::hashCombine(seed, value.has_value() ? 1 : 0);
    if (value) pellora::base::hashCombine(seed, *value);
}

}  // namespace

std::size_t std::hash<pellora::engine::AutomationTarget>::operator()(
    const pellora::engine::AutomationTarget& target) const noexcept {
    using pellora::base::hashCombine;
    std::size_t seed = 0;
    // The wanted target: its title and episode by identity, then what is wanted and what is held.
    hashCombine(seed, target.wanted.title.id);
    combineOptional(seed, target.wanted.episode ? std::optional(target.wanted.episode->id) : std::nullopt);
    hashCombine(seed, target.wanted.item);
    combineOptional(seed, target.wanted.currentFile);
    hashCombine(seed, static_cast<int>(target.wanted.reason));
    hashCombine(seed, target.profile);
    // The count goes in ahead of the formats, marking where the list ends and the next field
    // begins.
    hashCombine(seed, target.formats.size());
    for (const auto& format : target.formats) hashCombine(seed, format);
    combineOptional(seed, target.delayProfile);
    hashCombine(seed, target.savePath.native());
    hashCombine(seed, target.minimumSeeders);
    // Both zeros of the ratio are one value.
    combineOptional(seed, target.seedRatioGoal ? std::optional(*target.seedRatioGoal + 0.0) : std::nullopt);
    combineOptional(seed, target.seedTimeGoalMinutes);
    return seed;
}
