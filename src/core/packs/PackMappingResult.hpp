#pragma once
// What mapping a torrent's files to episodes decided: one assignment per file, the contested
// episodes, the gaps, the multi-volume archives and the warnings. Plain values.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/TorrentIndex.hpp"
#include "core/packs/EpisodeRef.hpp"

namespace pellora::core {

// What one file of a pack is; the raw value is the case name.
enum class PackRole { episode, multiEpisode, special, extra, sample, subtitle, archiveVolume, nonMedia };

std::string_view rawValue(PackRole role);
std::optional<PackRole> packRoleFromRawValue(std::string_view text);
// episode, multiEpisode, special and archiveVolume hold episodes.
bool carriesEpisodes(PackRole role);

enum class ArchiveFormat { rar, zip, sevenZip, other };

struct ArchiveVolume {
    base::FileIndex fileIndex;
    std::string path;
    std::int64_t size = 0;
    std::int64_t offset = 0;  // within the torrent's payload
    std::int64_t number = 0;

    friend bool operator==(const ArchiveVolume&, const ArchiveVolume&) = default;
};

// One archive and its volumes in volume order (never empty).
struct ArchiveSet {
    std::string id;  // unique within one mapping
    ArchiveFormat format = ArchiveFormat::other;
    std::string baseName;
    std::string directory;
    std::vector<ArchiveVolume> volumes;
    std::vector<std::int64_t> missingVolumes;
    std::vector<EpisodeRef> episodes;

    bool isComplete() const { return missingVolumes.empty(); }
    std::int64_t totalSize() const;
    std::vector<base::FileIndex> fileIndexes() const;

    friend bool operator==(const ArchiveSet&, const ArchiveSet&) = default;
};

struct PackFileAssignment {
    base::FileIndex fileIndex;
    std::string path;
    std::int64_t size = 0;
    std::int64_t offset = 0;  // the file's first byte within the torrent's payload
    PackRole role = PackRole::nonMedia;
    std::vector<EpisodeRef> episodes;
    double confidence = 0;
    std::string reason;
    bool isPreferred = false;  // the file to play for its episodes
    bool userCorrected = false;
    std::optional<base::FileIndex> attachedTo;  // a subtitle's video file
    std::optional<std::string> archiveSetID;
    std::optional<std::int64_t> archiveVolume;
    bool isSuspicious = false;

    bool carriesEpisodes() const { return core::carriesEpisodes(role); }
    bool isUnmatched() const { return carriesEpisodes() && episodes.empty(); }

    friend bool operator==(const PackFileAssignment&, const PackFileAssignment&) = default;
};

struct PackConflict {
    EpisodeRef episode;
    base::FileIndex winner;
    std::vector<base::FileIndex> losers;
    std::string reason;

    friend bool operator==(const PackConflict&, const PackConflict&) = default;
};

struct PackWarning {
    struct SuspiciousExecutable {
        base::FileIndex fileIndex;
        friend bool operator==(const SuspiciousExecutable&, const SuspiciousExecutable&) = default;
    };
    struct TitleMismatch {
        base::FileIndex fileIndex;
        friend bool operator==(const TitleMismatch&, const TitleMismatch&) = default;
    };
    struct UnmatchedFile {
        base::FileIndex fileIndex;
        friend bool operator==(const UnmatchedFile&, const UnmatchedFile&) = default;
    };
    struct IncompleteArchive {
        std::string setID;
        std::vector<std::int64_t> missingVolumes;
        friend bool operator==(const IncompleteArchive&, const IncompleteArchive&) = default;
    };

    std::variant<SuspiciousExecutable, TitleMismatch, UnmatchedFile, IncompleteArchive> value;

    friend bool operator==(const PackWarning&, const PackWarning&) = default;
};

struct PackMappingResult {
    std::vector<PackFileAssignment> assignments;  // one per file, by file index
    std::vector<PackConflict> conflicts;
    std::vector<EpisodeRef> gaps;
    std::vector<ArchiveSet> archiveSets;
    std::vector<PackWarning> warnings;
    bool hasOpaqueArchives = false;

    bool needsFallback() const { return !gaps.empty(); }
    std::vector<base::FileIndex> suspiciousFiles() const;
    // Preferred, episode-carrying assignments that list the episode, in assignment order.
    std::vector<PackFileAssignment> files(const EpisodeRef& ref) const;
    // Every episode a preferred, episode-carrying assignment lists, once each, ascending.
    std::vector<EpisodeRef> coveredEpisodes() const;
};

}  // namespace pellora::core
