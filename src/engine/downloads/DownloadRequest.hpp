#pragma once
// What a caller asks the download manager to download and keep: where the torrent comes from, the
// search result it was found as, the library title and episodes it is for and where its files go.
// Plain values.

#include <filesystem>
#include <optional>
#include <vector>

#include "base/Uuid.hpp"
#include "core/records/IndexerRelease.hpp"
#include "engine/stream/TorrentSource.hpp"

namespace pellora::engine {

// A magnet link (`DownloadSource::magnet(text)`) or a torrent file's bytes
// (`DownloadSource::torrentFile(bytes)`): the same value a stream session adds.
using DownloadSource = TorrentSource;

struct DownloadRequest {
    DownloadSource source;
    core::IndexerRelease release;  // title, infoHash, size, minimumRatio and minimumSeedTime are read
    base::Uuid titleId;
    std::vector<base::Uuid> episodeIds;  // empty for a movie
    std::optional<base::Uuid> grabId;
    std::filesystem::path savePath;  // the folder the torrent's files go into
    std::optional<double> seedRatioGoal;
    std::optional<std::int64_t> seedTimeGoalMinutes;
    std::optional<std::int64_t> downloadLimit;  // bytes per second
    std::optional<std::int64_t> uploadLimit;    // bytes per second

    friend bool operator==(const DownloadRequest&, const DownloadRequest&) = default;
};

}  // namespace pellora::engine
