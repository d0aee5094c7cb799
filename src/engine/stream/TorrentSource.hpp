#pragma once
// What a stream session adds to the torrent session: a magnet link as it stands, or the complete
// bytes of a torrent file. A plain value.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace pellora::engine {

struct TorrentSource {
    struct Magnet {
        std::string link;
    };
    struct TorrentFile {
        std::vector<std::uint8_t> data;
    };

    std::variant<Magnet, TorrentFile> value;

    static TorrentSource magnet(std::string link) { return {Magnet{std::move(link)}}; }
    static TorrentSource torrentFile(std::vector<std::uint8_t> data) { return {TorrentFile{std::move(data)}}; }

    bool isMagnet() const noexcept { return std::holds_alternative<Magnet>(value); }
};

}  // namespace pellora::engine
