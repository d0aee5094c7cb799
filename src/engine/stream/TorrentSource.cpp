#include "engine/stream/TorrentSource.hpp"

#include "base/InfoHash.hpp"

namespace pellora::engine {

std::optional<torrent::TorrentID> TorrentSource::torrentID() const {
    if (const auto* magnet = std::get_if<Magnet>(&value)) {
        auto hash = base::InfoHash::fromMagnet(magnet->link);
        if (!hash || hash->hex().size() != 40) return std::nullopt;
        return hash;
    }
    return base::InfoHash::fromTorrentFile(std::get<TorrentFile>(value).data);
}

}  // namespace pellora::engine
