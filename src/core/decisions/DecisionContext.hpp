#pragma once
// The inputs of one decision run besides the candidates: what is wanted, profile and formats, the
// held file, blocklist, seeder and space limits, delay profile, the current time, indexer
// priorities, the pack rule and the episode searched for. A plain value the engine only reads.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "base/Date.hpp"
#include "base/Uuid.hpp"
#include "core/decisions/CustomFormatConfig.hpp"
#include "core/decisions/DelayProfileConfig.hpp"
#include "core/decisions/Rejection.hpp"
#include "core/decisions/ReleaseBlocklist.hpp"
#include "core/decisions/WantedItem.hpp"
#include "core/release/QualityProfileConfig.hpp"

namespace pellora::core {

struct DecisionContext {
    WantedItem wanted;
    QualityProfileConfig profile;
    std::vector<CustomFormatConfig> formats;
    std::optional<CurrentFile> current;
    ReleaseBlocklist blocklist;
    std::int64_t minimumSeeders = 0;
    std::optional<std::int64_t> freeSpaceBytes;  // absent: no space test
    std::int64_t reservedFreeSpaceBytes = 0;
    std::optional<DelayProfileConfig> delayProfile;
    base::Date now{};
    bool ignoreDelay = false;
    std::map<base::Uuid, std::int64_t> indexerPriorities;  // lower preferred; missing counts as 25
    bool allowPacksForEpisodes = false;
    std::optional<base::Uuid> episodeID;
};

// Why a release is no upgrade over the held file under the profile, or nothing when it is one.
std::optional<Rejection> upgradeRejection(const QualityProfileConfig& profile, const CurrentFile& current,
                                          QualityTier candidateTier, std::int64_t candidateScore);

}  // namespace pellora::core
