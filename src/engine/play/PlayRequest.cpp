/*
 * Answers which episode a scope starts from, and hashes titles and scopes so that they can serve
 * as keys in unordered containers. Both hashes fold fields into a running seed, so they must stay
 * in step with the defaulted equality of their types.
 */
#include "engine/play/PlayRequest.hpp"

#include "base/HashCombine.hpp"

namespace pellora::engine {

std::optional<core::EpisodeRef> PlayScope::startEpisode() const {
    if (const auto* episode = std::get_if<Episode>(&value)) return episode->ref;
    if (const auto* season = std::get_if<Season>(&value)) return season->startingAt;
    return std::nullopt;
}

}  // namespace pellora::engine

// Covers the same fields as equality does; a field left out of equality must stay out of here, or
// equal titles could hash apart.
std::size_t std::hash<pellora::engine::PlayTitle>::operator()(const pellora::engine::PlayTitle& title) const noexcept {
    using pellora::base::hashCombine;
    std::size_t seed = 0;
    hashCombine(seed, title.id);
    hashCombine(seed, static_cast<int>(title.kind));
    hashCombine(seed, title.name);
    hashCombine(seed, title.year);
    hashCombine(seed, title.tmdbID);
    hashCombine(seed, title.tvdbID);
    hashCombine(seed, title.imdbID);
    for (const auto& alias : title.aliases) hashCombine(seed, alias);
    hashCombine(seed, title.aliases.size());
    hashCombine(seed, title.runtimeMinutes);
    return seed;
}

std::size_t std::hash<pellora::engine::PlayScope>::operator()(const pellora::engine::PlayScope& scope) const noexcept {
    using pellora::base::hashCombine;
    using pellora::engine::PlayScope;
    // Seeding with the alternative's index, 0 for a movie, 1 for an episode and 2 for a season,
    // separates the kinds; a movie has nothing to add and hashes to 0.
    std::size_t seed = scope.value.index();
    if (const auto* episode = std::get_if<PlayScope::Episode>(&scope.value)) hashCombine(seed, episode->ref);
    if (const auto* season = std::get_if<PlayScope::Season>(&scope.value)) {
        hashCombine(seed, season->number);
        hashCombine(seed, season->startingAt);
    }
    return seed;
}
