#pragma once
// Decides, for every file of one torrent, what it is (episode, special, sample, extra, subtitle,
// archive volume, clutter) and which episodes it holds, applying the user's corrections, settling
// files that claim the same episode and listing wanted episodes the pack lacks. Pure; any thread.

#include <cstdint>
#include <map>
#include <vector>

#include "base/TorrentIndex.hpp"
#include "core/packs/EpisodeRef.hpp"
#include "core/packs/PackFile.hpp"
#include "core/packs/PackMappingResult.hpp"
#include "core/packs/PackSeriesContext.hpp"

namespace pellora::core::PackFileMapper {

// Corrections map a file index to the episodes the user gave it; an empty list means "not an episode"
// (for a subtitle: attached to nothing).
PackMappingResult map(const std::vector<PackFile>& files, const PackSeriesContext& series,
                      const std::map<base::FileIndex, std::vector<EpisodeRef>>& corrections);

}  // namespace pellora::core::PackFileMapper
