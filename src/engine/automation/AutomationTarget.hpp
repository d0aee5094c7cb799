#pragma once
// The values the release automation works on: one wanted movie or episode with every rule needed to
// judge and download its releases, why a run happens, and what a run did. Plain values.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "core/decisions/CustomFormatConfig.hpp"
#include "core/decisions/DelayProfileConfig.hpp"
#include "core/decisions/WantedQuery.hpp"
#include "core/indexers/TorznabQuery.hpp"
#include "core/release/QualityProfileConfig.hpp"

namespace pellora::engine {

struct AutomationTarget {
    core::WantedTarget wanted;
    core::QualityProfileConfig profile;
    std::vector<core::CustomFormatConfig> formats;
    std::optional<core::DelayProfileConfig> delayProfile;  // absent: nothing is held back
    std::filesystem::path savePath;                        // where a grabbed release downloads to
    std::int64_t minimumSeeders = 0;
    std::optional<double> seedRatioGoal;
    std::optional<std::int64_t> seedTimeGoalMinutes;

    // The one targeted query of a search now: a movie query with the title's text, year, IMDb and
    // TMDB ids, or a TV query with the episode's numbers and the series' ids.
    core::TorznabQuery searchQuery() const;

    friend bool operator==(const AutomationTarget&, const AutomationTarget&) = default;
};

// Why a run happens: the scheduled sync of every indexer's recent feed, or a search the user asked for.
enum class AutomationSearchOrigin { rss, searchNow };

struct AutomationRunResult {
    std::int64_t searched = 0;         // releases handed to the run (summed over a search now's searches)
    std::int64_t accepted = 0;         // accepted decisions, summed over the targets
    std::int64_t grabbed = 0;          // at most one per target
    std::int64_t delayed = 0;          // held back by the delay profile, or put off for free space
    std::int64_t indexerFailures = 0;  // failed indexer outcomes of the searches

    AutomationRunResult& operator+=(const AutomationRunResult& other);
    friend bool operator==(const AutomationRunResult&, const AutomationRunResult&) = default;
};

}  // namespace pellora::engine

template <>
struct std::hash<pellora::engine::AutomationTarget> {
    std::size_t operator()(const pellora::engine::AutomationTarget& target) const noexcept;
};
