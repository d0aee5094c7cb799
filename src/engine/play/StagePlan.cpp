/*
 * Turns a play request into an ordered list of searches and judges what one search brought back.
 * stagePlan branches on the request's scope and pairs each search by external ids with the same
 * search by title text alone. Each stage carries its query together with the wanted item its
 * releases are held against, so judgeStage can work on one stage by itself, given the same request
 * again for the profile and episode id. Inside judgeStage the decisions come first, because the
 * ranking reads them. Nothing is kept between calls.
 */
#include "engine/play/StagePlan.hpp"

#include <utility>

#include <fmt/format.h>

#include "core/decisions/DecisionContext.hpp"
#include "core/decisions/ReleaseBlocklist.hpp"
#include "core/decisions/ReleaseCandidate.hpp"
#include "core/decisions/ReleaseDecisionEngine.hpp"
#include "core/release/QualityTier.hpp"

namespace pellora::engine {
namespace {

using core::TorznabQuery;
using core::WantedItem;

// A default-constructed value has all three ids absent, which is how stagePlan asks for a search
// by title alone.
struct Ids {
    std::optional<std::string> imdb;
    std::optional<std::int64_t> tvdb;
    std::optional<std::int64_t> tmdb;
};

Ids idsOf(const PlayTitle& title) { return {title.imdbID, title.tvdbID, title.tmdbID}; }

TorznabQuery tv(const PlayTitle& title, std::optional<std::int64_t> season, std::optional<std::int64_t> episode,
                const Ids& ids) {
    return TorznabQuery::tv(title.name, season, episode, ids.imdb, ids.tvdb, ids.tmdb, std::nullopt, std::nullopt);
}

// Builds the item for exactly one episode. The absolute number and the season's episode count are
// looked up in the request's known episodes, so an episode missing from that list still gives a
// usable item, just without an absolute number.
WantedItem episodeWanted(const PlayRequest& request, const core::EpisodeRef& ref) {
    return WantedItem::episode(
        request.title.name, ref.season, {ref.episode}, absoluteNumbers(request.episodes, ref.season, ref.episode),
        std::nullopt, request.title.runtimeMinutes, episodeCount(request.episodes, ref.season), request.title.aliases);
}

}  // namespace

std::vector<std::int64_t> absoluteNumbers(const std::vector<core::PackEpisode>& episodes, std::int64_t season,
                                          std::int64_t episode) {
    for (const auto& known : episodes) {
        if (known.ref.season != season || known.ref.episode != episode) continue;
        // The first match decides, even if a later duplicate has a number and this one has none.
        // The braces make a one-element list: absolute number 37 gives {37}.
        if (known.absolute) return {*known.absolute};
        return {};
    }
    return {};
}

std::optional<std::int64_t> episodeCount(const std::vector<core::PackEpisode>& episodes, std::int64_t season) {
    std::int64_t count = 0;
    for (const auto& known : episodes) count += known.ref.season == season ? 1 : 0;
    // Zero matches means the season is unknown, not that it is empty, so no count is reported.
    // With S1E1, S1E2 and S2E1 known, season 1 gives 2 and season 3 gives none.
    if (count == 0) return std::nullopt;
    return count;
}

std::vector<Stage> stagePlan(const PlayRequest& request) {
    const PlayTitle& title = request.title;
    const Ids ids = idsOf(title);
    const Ids none;
    std::vector<Stage> stages;

    if (std::holds_alternative<PlayScope::Movie>(request.scope.value)) {
        const WantedItem wanted = WantedItem::movie(title.name, title.year, title.runtimeMinutes, title.aliases);
        stages.push_back({TorznabQuery::movie(title.name, title.year, ids.imdb, ids.tmdb, std::nullopt, std::nullopt),
                          wanted, "movie by id"});
        // Same wanted item as the search by id: dropping the ids widens what is searched for, not
        // what is accepted.
        stages.push_back(
            {TorznabQuery::movie(title.name, title.year, std::nullopt, std::nullopt, std::nullopt, std::nullopt),
             wanted, "movie by title"});
        return stages;
    }

    if (const auto* episode = std::get_if<PlayScope::Episode>(&request.scope.value)) {
        const core::EpisodeRef ref = episode->ref;
        const WantedItem wanted = episodeWanted(request, ref);
        stages.push_back({tv(title, ref.season, ref.episode, ids), wanted, "episode by id"});
        stages.push_back({tv(title, ref.season, ref.episode, none), wanted, "episode by title"});
        // Without an episode number the query covers the whole season, but the wanted item stays
        // the single episode. A pack can pass for it because judgeStage sets
        // allowPacksForEpisodes.
        stages.push_back({tv(title, ref.season, std::nullopt, ids), wanted, "season packs by id"});
        stages.push_back({tv(title, ref.season, std::nullopt, none), wanted, "season packs by title"});
        // For season 0 the search widens once more, dropping the season as well, which brings the
        // plan from four stages to six.
        if (ref.season == 0) {
            stages.push_back({tv(title, std::nullopt, std::nullopt, ids), wanted, "complete packs by id"});
            stages.push_back({tv(title, std::nullopt, std::nullopt, none), wanted, "complete packs by title"});
        }
        return stages;
    }

    // The last scope is fetched with std::get, which throws std::bad_variant_access for any other
    // alternative, so a newly added scope needs its own branch above.
    const auto& season = std::get<PlayScope::Season>(request.scope.value);
    const WantedItem whole = WantedItem::season(
        title.name, season.number, episodeCount(request.episodes, season.number), title.runtimeMinutes, title.aliases);
    const core::EpisodeRef first = season.startingAt;
    const WantedItem firstEpisode = episodeWanted(request, first);
    stages.push_back({tv(title, season.number, std::nullopt, ids), whole, "season by id"});
    stages.push_back({tv(title, season.number, std::nullopt, none), whole, "season by title"});
    // From here the wanted item changes from the whole season to the episode playback starts at,
    // so these two stages are judged as episode searches.
    stages.push_back({tv(title, first.season, first.episode, ids), firstEpisode, "first episode by id"});
    stages.push_back({tv(title, first.season, first.episode, none), firstEpisode, "first episode by title"});
    return stages;
}

StageJudgement judgeStage(const Stage& stage, const std::vector<core::IndexerRelease>& releases,
                          const PlayRequest& request, const std::vector<core::BlocklistEntry>& blocklist,
                          const JudgingSettings& settings, base::Date now) {
    std::vector<core::ReleaseCandidate> candidates;
    candidates.reserve(releases.size());
    // Candidates keep the order of the releases, one for each, with nothing filtered out yet.
    for (const auto& release : releases) candidates.emplace_back(release);

    // The context holds its own wanted item built from the stage, so moving the context into the
    // engine below leaves stage.wanted intact for the scoring input. Delays are ignored and no
    // free-space figure is supplied.
    core::DecisionContext context{
        .wanted = stage.wanted,
        .profile = request.profile,
        .formats = settings.formats,
        .current = std::nullopt,
        .blocklist = core::ReleaseBlocklist(blocklist),
        .minimumSeeders = settings.minimumSeeders,
        .freeSpaceBytes = std::nullopt,
        .reservedFreeSpaceBytes = 0,
        .delayProfile = std::nullopt,
        .now = now,
        .ignoreDelay = true,
        .indexerPriorities = {},
        .allowPacksForEpisodes = true,
        .episodeID = request.episodeID,
    };
    StageJudgement judgement;
    judgement.decisions = core::ReleaseDecisionEngine(std::move(context)).decide(std::move(candidates));

    // Seeders and latency are left absent because nothing has been observed at this point; the
    // throughput is the only measurement passed on, and it may be absent too.
    const core::StreamabilityInput input{
        .wanted = stage.wanted,
        .measuredThroughputBytesPerSecond = settings.measuredThroughputBytesPerSecond,
        .containerOverrides = {},
        .metadataFiles = {},
        .observedSeeders = std::nullopt,
        .observedLatencySeconds = std::nullopt,
    };
    judgement.candidates = core::StreamabilityScorer::rank(judgement.decisions, input);
    return judgement;
}

std::string candidateSummary(const core::ReleaseDecision& decision) {
    std::string summary(core::displayName(decision.tier));
    if (decision.isPack) summary += " season pack";
    // Tests whether a count is known, not whether it is above zero: a known 0 prints "(0
    // seeders)", 1 prints "(1 seeder)", and an unknown count adds nothing.
    if (const auto& seeders = decision.candidate.release.seeders) {
        summary += fmt::format(" ({} seeder{})", *seeders, *seeders == 1 ? "" : "s");
    }
    return summary;
}

}  // namespace pellora::engine
