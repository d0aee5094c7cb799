#pragma once
// Recognises the archive volumes among a torrent's files (RAR old and new naming, split ZIP, 7z,
// numbered splits, tar and gzip) and groups them into numbered archive sets with their missing
// volumes. Pure functions.

#include <string>
#include <string_view>
#include <vector>

#include "core/packs/PackFile.hpp"
#include "core/packs/PackMappingResult.hpp"

namespace pellora::core {

struct SplitPath {
    std::string directory;  // the pieces but the last, joined with "/"
    std::string name;       // the last piece
};

// Cuts at every "/" and "\", dropping empty pieces.
SplitPath splitPath(std::string_view path);

std::string_view rawValue(ArchiveFormat format);
std::optional<ArchiveFormat> archiveFormatFromRawValue(std::string_view text);

namespace ArchiveGrouper {

// A missing-volume list longer than this is cut there; the set still counts as incomplete.
inline constexpr std::size_t kMaxMissingVolumes = 1000;

// True when the path's last component names an archive volume.
bool isArchiveName(std::string_view path);
// The archive sets among the files, ordered by the file index of each set's first volume.
std::vector<ArchiveSet> group(const std::vector<PackFile>& files);

}  // namespace ArchiveGrouper

}  // namespace pellora::core
