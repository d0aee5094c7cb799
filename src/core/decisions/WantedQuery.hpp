#pragma once
// What the automation should look for in one library title: the monitored movie or aired monitored
// episodes with no file yet (missing), and the held files still below the profile's cutoff.
// Pure functions of their arguments: no clock, no storage.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "base/Date.hpp"
#include "base/Uuid.hpp"
#include "core/decisions/ReleaseBlocklist.hpp"
#include "core/decisions/WantedItem.hpp"
#include "core/library/Episode.hpp"
#include "core/library/Title.hpp"
#include "core/release/QualityProfileConfig.hpp"

namespace pellora::core {

struct WantedTarget {
    enum class Reason : std::uint8_t { missing, cutoffUnmet };

    Title title;
    std::optional<Episode> episode;  // absent for a movie
    WantedItem item;
    std::optional<CurrentFile> currentFile;  // absent for missing targets
    Reason reason = Reason::missing;

    friend bool operator==(const WantedTarget&, const WantedTarget&) = default;
};

namespace WantedQuery {

std::vector<WantedTarget> missing(const Title& title, const std::vector<Episode>& episodes,
                                  const std::set<base::Uuid>& fileEpisodeIDs, bool hasMovieFile, base::Date now);
// `currentFiles` is keyed by a movie's title id or an episode's id.
std::vector<WantedTarget> cutoffUnmet(const Title& title, const std::vector<Episode>& episodes,
                                      const std::map<base::Uuid, CurrentFile>& currentFiles,
                                      const QualityProfileConfig& profile);
// Whether a held file still falls short of what the profile aims for.
bool isBelowCutoff(const CurrentFile& file, const QualityProfileConfig& profile);

}  // namespace WantedQuery

}  // namespace pellora::core
