#pragma once
// The stored mapping of every torrent's files to library episodes: the mapper's automatic rows and
// the user's corrections, keyed by info hash (any case) and file index. A corrected row is never
// replaced by a later automatic mapping. Every operation is one read or one write transaction.

#include <cstdint>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/InfoHash.hpp"
#include "base/TorrentIndex.hpp"
#include "base/Uuid.hpp"
#include "core/records/PackFileMapping.hpp"

namespace pellora::core {

class PackMappingRepository {
public:
    virtual ~PackMappingRepository() = default;

    // The rows of one torrent, by file index.
    virtual asio::awaitable<std::vector<PackFileMapping>> mappings(base::InfoHash infoHash) = 0;
    // Replaces the torrent's automatic rows with `mappings`, leaving the corrected files alone.
    virtual asio::awaitable<void> applyAutomatic(base::InfoHash infoHash, std::vector<PackFileMapping> mappings) = 0;
    // Stores the user's correction of one file (creating the row when the file was never mapped).
    virtual asio::awaitable<void> correct(base::InfoHash infoHash, base::FileIndex fileIndex,
                                          std::vector<base::Uuid> episodeIds, PackFileRole role) = 0;
    // Rows of any torrent that list the episode (once per listing), by info hash and file index.
    virtual asio::awaitable<std::vector<PackFileMapping>> mappingsForEpisode(base::Uuid episodeId) = 0;
    // Forgets one torrent, corrections included.
    virtual asio::awaitable<void> removeAll(base::InfoHash infoHash) = 0;
};

}  // namespace pellora::core
