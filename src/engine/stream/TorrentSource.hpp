#pragma once
// What a stream session adds to the torrent session: a magnet link as it stands, or the complete
// bytes of a torrent file. A plain value.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "torrent/TorrentID.hpp"

namespace pellora::engine {

struct TorrentSource {
    struct Magnet {
        std::string link;
        friend bool operator==(const Magnet&, const Magnet&) = default;
    };
    struct TorrentFile {
        std::vector<std::uint8_t> data;
        friend bool operator==(const TorrentFile&, const TorrentFile&) = default;
    };

    std::variant<Magnet, TorrentFile> value;

    static TorrentSource magnet(std::string link) { return {Magnet{std::move(link)}}; }
    static TorrentSource torrentFile(std::vector<std::uint8_t> data) { return {TorrentFile{std::move(data)}}; }

    bool isMagnet() const noexcept { return std::holds_alternative<Magnet>(value); }

    friend bool operator==(const TorrentSource&, const TorrentSource&) = default;

    // The identity the torrent session will give the torrent: the magnet's "urn:btih:" hash, or the
    // hash of the file's info dictionary (SHA-1; for a torrent of version 2 only, the first 20
    // bytes of its SHA-256). None when the source is malformed.
    std::optional<torrent::TorrentID> torrentID() const;
};

}  // namespace pellora::engine
