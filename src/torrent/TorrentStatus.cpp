/*
 * Checks a raw code's range before the cast, so only named TorrentState values come out.
 */
#include "torrent/TorrentStatus.hpp"

namespace pellora::torrent {

std::optional<TorrentState> torrentStateFrom(int32_t raw) {
    if (raw < 1 || raw > 6) return std::nullopt;
    return static_cast<TorrentState>(raw);
}

}  // namespace pellora::torrent
