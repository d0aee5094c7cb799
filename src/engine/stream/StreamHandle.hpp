#pragma once
// What a started stream hands back: the torrent and file it reads, the episodes that file plays,
// the loopback URL that serves it, a fresh subscription to its statuses (the latest status first)
// and how the torrent's files map to episodes (absent for a movie). Move-only (the subscription).

#include <optional>
#include <vector>

#include "base/Url.hpp"
#include "base/async/AsyncQueue.hpp"
#include "core/packs/EpisodeRef.hpp"
#include "core/packs/PackMappingResult.hpp"
#include "engine/stream/StreamStatus.hpp"
#include "torrent/TorrentID.hpp"
#include "torrent/TorrentIndex.hpp"

namespace pellora::engine {

struct StreamHandle {
    torrent::TorrentID torrent;
    std::vector<core::EpisodeRef> episodes;  // in play order; S01E01 alone for a movie
    torrent::FileIndex fileIndex;
    base::Url url;
    base::AsyncQueue<StreamStatus> status;
    std::optional<core::PackMappingResult> mapping;
};

}  // namespace pellora::engine
