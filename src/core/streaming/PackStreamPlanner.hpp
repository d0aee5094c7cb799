#pragma once
// Turns the mapping of a torrent's files to episodes into stream units in play order, and makes
// the stream plan for a start episode and a stream mode. A plain value; any thread.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/packs/PackMappingResult.hpp"
#include "core/streaming/StreamPlan.hpp"

namespace pellora::core {

class PackStreamPlanner {
public:
    // pieceLength must be greater than 0; order is a preferred play order of episodes.
    PackStreamPlanner(const PackMappingResult& mapping, std::int64_t pieceLength,
                      const std::optional<std::vector<EpisodeRef>>& order, StreamPlanOptions options);

    std::int64_t pieceLength() const noexcept { return m_pieceLength; }
    std::int64_t torrentSize() const noexcept { return m_torrentSize; }
    const StreamPlanOptions& options() const noexcept { return m_options; }
    const std::vector<StreamUnit>& units() const noexcept { return m_units; }

    // The refs of every unit in play order, one after another.
    std::vector<EpisodeRef> playableEpisodes() const;
    StreamPlan makePlan(const std::optional<EpisodeRef>& start, const StreamMode& mode) const;

private:
    std::int64_t m_pieceLength;
    std::int64_t m_torrentSize = 0;
    StreamPlanOptions m_options;
    std::vector<StreamUnit> m_units;
    std::vector<PackFileAssignment> m_assignments;
};

}  // namespace pellora::core
