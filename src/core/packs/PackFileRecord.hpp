#pragma once
// Turns one pack file assignment into its stored row: episode-carrying files are stored as "episode"
// when preferred and "ignored" otherwise; extras and samples keep their role; the rest is "ignored".

#include <functional>
#include <optional>

#include "base/Date.hpp"
#include "base/InfoHash.hpp"
#include "base/Uuid.hpp"
#include "core/packs/PackMappingResult.hpp"
#include "core/records/PackFileMapping.hpp"

namespace pellora::core {

using EpisodeIDLookup = std::function<std::optional<base::Uuid>(const EpisodeRef&)>;

PackFileRole storedRole(const PackFileAssignment& assignment);

// References the lookup cannot resolve are left out; both time stamps are `now`.
PackFileMapping makePackFileMapping(const PackFileAssignment& assignment, const base::InfoHash& infoHash,
                                    const EpisodeIDLookup& episodeID, base::Date now = base::currentDate());

}  // namespace pellora::core
