/*
 * Converts pack roles to and from their text names and answers questions about a finished mapping
 * by scanning its volumes or assignments on each call, with nothing cached. Both episode queries
 * demand a preferred, episode-carrying assignment, so a file that is not preferred shows up in
 * neither.
 */
#include "core/packs/PackMappingResult.hpp"

#include <array>
#include <numeric>
#include <set>

namespace pellora::core {
namespace {

// Indexed by the enum's numeric value, so the order must match the declaration of PackRole: sample
// is 4 and its name sits at index 4. A case added in the middle there shifts every later name.
constexpr std::array<std::string_view, 8> kRoleNames{"episode", "multiEpisode", "special",       "extra",
                                                     "sample",  "subtitle",     "archiveVolume", "nonMedia"};

}  // namespace

std::string_view rawValue(PackRole role) { return kRoleNames[static_cast<std::size_t>(role)]; }

std::optional<PackRole> packRoleFromRawValue(std::string_view text) {
    // The match is exact, case included; unknown text gives nullopt.
    for (std::size_t i = 0; i < kRoleNames.size(); ++i) {
        if (kRoleNames[i] == text) return static_cast<PackRole>(i);
    }
    return std::nullopt;
}

bool carriesEpisodes(PackRole role) {
    return role == PackRole::episode || role == PackRole::multiEpisode || role == PackRole::special ||
           role == PackRole::archiveVolume;
}

std::int64_t ArchiveSet::totalSize() const {
    // The 64-bit seed sets the type of the running sum; a plain 0 would add up in int and break on
    // large archives.
    return std::accumulate(volumes.begin(), volumes.end(), std::int64_t{0},
                           [](std::int64_t sum, const ArchiveVolume& v) { return sum + v.size; });
}

std::vector<base::FileIndex> ArchiveSet::fileIndexes() const {
    std::vector<base::FileIndex> indexes;
    indexes.reserve(volumes.size());
    for (const auto& volume : volumes) indexes.push_back(volume.fileIndex);
    return indexes;
}

std::vector<base::FileIndex> PackMappingResult::suspiciousFiles() const {
    std::vector<base::FileIndex> indexes;
    for (const auto& a : assignments) {
        if (a.isSuspicious) indexes.push_back(a.fileIndex);
    }
    return indexes;
}

std::vector<PackFileAssignment> PackMappingResult::files(const EpisodeRef& ref) const {
    std::vector<PackFileAssignment> result;
    for (const auto& a : assignments) {
        if (a.isPreferred && a.carriesEpisodes() &&
            std::find(a.episodes.begin(), a.episodes.end(), ref) != a.episodes.end()) {
            result.push_back(a);
        }
    }
    return result;
}

std::vector<EpisodeRef> PackMappingResult::coveredEpisodes() const {
    // The set removes repeats and sorts: files listing episodes 1, 2 and 2, 3 yield 1, 2, 3.
    std::set<EpisodeRef> covered;
    for (const auto& a : assignments) {
        if (a.isPreferred && a.carriesEpisodes()) covered.insert(a.episodes.begin(), a.episodes.end());
    }
    return {covered.begin(), covered.end()};
}

}  // namespace pellora::core
