#include "engine/stream/TorrentSource.hpp"

#include "base/InfoHash.hpp"

namespace pellora::engine {

std::optional<torrent::TorrentID> TorrentSource::torrentID() const {
    if (const auto* magnet = std::get_if<Magnet>(&value)) {
        // A 64-digit hash comes only from a link of a torrent with no version-1 hash, which the session
        // names by it.
        return base::InfoHash::fromMagnet(magnet->link);
    }
    return base::InfoHash::fromTorrentFile(std::get<TorrentFile>(value).data);
}

}  // namespace pellora::engine
