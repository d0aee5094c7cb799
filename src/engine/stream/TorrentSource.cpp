#include "engine/stream/TorrentSource.hpp"

#include "base/InfoHash.hpp"

namespace pellora::engine {

std::optional<torrent::TorrentID> TorrentSource::torrentID() const {
    if (const auto* magnet = std::get_if<Magnet>(&value)) {
        auto hash = base::InfoHash::fromMagnet(magnet->link);
        if (!hash || hash->size() != 40) return std::nullopt;
        return torrent::TorrentID{std::move(*hash)};
    }
    auto hash = base::InfoHash::fromTorrentFile(std::get<TorrentFile>(value).data);
    if (!hash) return std::nullopt;
    return torrent::TorrentID{std::move(*hash)};
}

}  // namespace pellora::engine
