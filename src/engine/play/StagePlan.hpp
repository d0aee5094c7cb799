#pragma once
// The ordered searches of one play request, from the title's external ids to its text alone and,
// for episodes, on to season packs (and whole-series packs for specials); how one stage's results
// are judged and ordered into candidates; and the one-line summary of a candidate. Pure functions.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Date.hpp"
#include "core/decisions/CustomFormatConfig.hpp"
#include "core/decisions/ReleaseDecision.hpp"
#include "core/decisions/StreamabilityScorer.hpp"
#include "core/decisions/WantedItem.hpp"
#include "core/indexers/TorznabQuery.hpp"
#include "core/records/BlocklistEntry.hpp"
#include "core/records/IndexerRelease.hpp"
#include "engine/play/PlayRequest.hpp"

namespace pellora::engine {

struct Stage {
    core::TorznabQuery query;  // sent to every enabled indexer
    core::WantedItem wanted;   // what the stage's releases must match
    std::string label;         // written into each grab's diagnostics
};

// 2 stages for a movie, 4 for an episode or a season, 6 for an episode of season 0.
std::vector<Stage> stagePlan(const PlayRequest& request);

// The absolute number of the first known episode (season, episode), when it has one.
std::vector<std::int64_t> absoluteNumbers(const std::vector<core::PackEpisode>& episodes, std::int64_t season,
                                          std::int64_t episode);
// How many known episodes the season has; none when it has none.
std::optional<std::int64_t> episodeCount(const std::vector<core::PackEpisode>& episodes, std::int64_t season);

// What judging takes from the play configuration.
struct JudgingSettings {
    std::vector<core::CustomFormatConfig> formats;
    std::int64_t minimumSeeders = 0;
    std::optional<double> measuredThroughputBytesPerSecond;
};

// One stage's verdicts: every decision (accepted first) and the accepted ones scored for
// streaming, best first; the scores are the stage's candidates.
struct StageJudgement {
    std::vector<core::ReleaseDecision> decisions;
    std::vector<core::StreamabilityScore> candidates;
};

StageJudgement judgeStage(const Stage& stage, const std::vector<core::IndexerRelease>& releases,
                          const PlayRequest& request, const std::vector<core::BlocklistEntry>& blocklist,
                          const JudgingSettings& settings, base::Date now);

// The tier's name, " season pack" for a pack, then the seeder count in parentheses when known:
// "1080p WEB-DL season pack (1 seeder)".
std::string candidateSummary(const core::ReleaseDecision& decision);

}  // namespace pellora::engine
