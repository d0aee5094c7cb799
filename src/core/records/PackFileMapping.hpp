#pragma once
// Which episodes one file of a torrent provides, or that it is set aside (table `packFileMapping`,
// keyed by info hash and file index). There is no reference to the torrent row: the user's
// corrections outlive removing and re-adding the torrent.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/Date.hpp"
#include "base/InfoHash.hpp"
#include "base/TorrentIndex.hpp"
#include "base/Uuid.hpp"
#include "core/records/db/Record.hpp"

namespace pellora::core {

enum class PackFileRole { episode, extra, sample, ignored };

}  // namespace pellora::core

namespace pellora::base {

template <>
struct RawValueNames<core::PackFileRole> {
    static constexpr std::array<std::string_view, 4> names{"episode", "extra", "sample", "ignored"};
};

}  // namespace pellora::base

namespace pellora::core {

struct PackFileMapping {
    base::InfoHash infoHash;
    base::FileIndex fileIndex;
    std::string path;  // inside the torrent
    std::int64_t size = 0;
    PackFileRole role = PackFileRole::episode;
    std::vector<base::Uuid> episodeIds;  // stored as a JSON array of upper-case UUID text
    bool userCorrected = false;
    std::optional<double> confidence;
    base::Date createdAt;
    base::Date updatedAt;

    friend bool operator==(const PackFileMapping&, const PackFileMapping&) = default;
};

template <>
struct RecordTraits<PackFileMapping> {
    static constexpr std::string_view table = "packFileMapping";
    static constexpr std::size_t keyCount = 2;
    static constexpr auto fields = std::make_tuple(
        column("infoHash", &PackFileMapping::infoHash), column("fileIndex", &PackFileMapping::fileIndex),
        column("path", &PackFileMapping::path), column("size", &PackFileMapping::size),
        column("role", &PackFileMapping::role), column("episodeIds", &PackFileMapping::episodeIds),
        column("userCorrected", &PackFileMapping::userCorrected), column("confidence", &PackFileMapping::confidence),
        column("createdAt", &PackFileMapping::createdAt), column("updatedAt", &PackFileMapping::updatedAt));
};

}  // namespace pellora::core
