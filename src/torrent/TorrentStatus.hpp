#pragma once
// A torrent's state and a snapshot of its live status, as the session reports them.

#include <cstdint>
#include <optional>

namespace pellora::torrent {

// The session's state of a torrent; distinct from the stored state of a torrent record.
enum class TorrentState : int32_t {
    checkingFiles = 1,
    downloadingMetadata = 2,
    downloading = 3,
    finished = 4,
    seeding = 5,
    checkingResumeData = 6,
};

// The state for a raw code, or none outside 1 to 6.
std::optional<TorrentState> torrentStateFrom(int32_t raw);

struct TorrentStatus {
    TorrentState state = TorrentState::downloading;
    bool isPaused = false;
    bool hasMetadata = false;
    bool hasError = false;
    double progress = 0.0;  // 0 to 1
    int64_t totalWanted = 0;
    int64_t totalWantedDone = 0;
    int64_t payloadDownloaded = 0;
    int64_t payloadUploaded = 0;
    int downloadRate = 0;  // payload bytes per second
    int uploadRate = 0;
    int peerCount = 0;
    int seedCount = 0;
    int piecesHave = 0;
    int pieceCount = 0;  // 0 without metadata
    // Payload uploaded over the torrent's whole life, carried across restarts by its resume data;
    // `payloadUploaded` counts this session only.
    int64_t allTimeUploaded = 0;

    bool operator==(const TorrentStatus&) const = default;
};

}  // namespace pellora::torrent
