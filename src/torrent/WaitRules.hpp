#pragma once
// What each of the session's waits makes of one event: its result, a thrown TorrentError, or none
// for an event that is not about this wait. Torrents compare by their id texts.

#include <cstdint>
#include <optional>
#include <vector>

#include "torrent/TorrentEvent.hpp"
#include "torrent/TorrentIndex.hpp"

namespace pellora::torrent::waits {

// A TCP listening event gives its port; a TCP listen failure fails; other sockets are foreign.
std::optional<int> listenPort(const TorrentEvent& event);
// The torrent's metadata-received event ends the wait; its metadata failure fails it.
std::optional<bool> metadata(const TorrentEvent& event, const TorrentID& torrent);
// The first read of this torrent's piece gives its bytes; a failed read of it fails.
std::optional<std::vector<uint8_t>> pieceRead(const TorrentEvent& event, const TorrentID& torrent, PieceIndex piece);
std::optional<std::vector<uint8_t>> resumeData(const TorrentEvent& event, const TorrentID& torrent);

}  // namespace pellora::torrent::waits
