/*
 * Flattens one mapping decision into a database row: the role is narrowed to what the table
 * stores, and each episode reference is exchanged for a library id through the caller's lookup.
 */
#include "core/packs/PackFileRecord.hpp"

#include <utility>

namespace pellora::core {

PackFileRole storedRole(const PackFileAssignment& assignment) {
    switch (assignment.role) {
        case PackRole::extra:
            return PackFileRole::extra;
        case PackRole::sample:
            return PackFileRole::sample;
        case PackRole::subtitle:
        case PackRole::nonMedia:
            return PackFileRole::ignored;
        // Takes in episode, multiEpisode, special and archiveVolume, and would silently take in a
        // new PackRole as well.
        default:
            return assignment.isPreferred ? PackFileRole::episode : PackFileRole::ignored;
    }
}

PackFileMapping makePackFileMapping(const PackFileAssignment& assignment, const base::InfoHash& infoHash,
                                    const EpisodeIDLookup& episodeID, base::Date now) {
    PackFileMapping row;
    row.infoHash = infoHash;
    row.fileIndex = assignment.fileIndex;
    row.path = assignment.path;
    row.size = assignment.size;
    row.role = storedRole(assignment);
    // Runs whatever the role, so an ignored row can still list episodes; read the ids together
    // with the role.
    for (const auto& ref : assignment.episodes) {
        if (auto id = episodeID(ref)) row.episodeIds.push_back(*id);
    }
    row.userCorrected = assignment.userCorrected;
    row.confidence = assignment.confidence;
    row.createdAt = now;
    row.updatedAt = now;
    return row;
}

}  // namespace pellora::core
