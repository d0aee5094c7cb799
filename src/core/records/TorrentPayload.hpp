#pragma once
// How a torrent can be added to the session again after a restart: its magnet link, its torrent
// file, or the resume data the torrent library wrote. A plain value.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellora::core {

struct TorrentPayload {
    enum class Kind { magnet, file, resume };

    Kind kind = Kind::magnet;
    std::vector<std::byte> data;

    static TorrentPayload magnet(std::string_view link) {
        const auto* bytes = reinterpret_cast<const std::byte*>(link.data());
        return TorrentPayload{Kind::magnet, std::vector<std::byte>(bytes, bytes + link.size())};
    }

    friend bool operator==(const TorrentPayload&, const TorrentPayload&) = default;
};

// The stored case name, and back (absent for any other text).
std::string_view kindName(TorrentPayload::Kind kind);
std::optional<TorrentPayload::Kind> torrentPayloadKind(std::string_view name);

}  // namespace pellora::core
