#pragma once
// A torrent's identity: the 40 hexadecimal digits of its info hash as the session writes them.

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

namespace pellora::torrent {

struct TorrentID {
    // Kept exactly as given: ids are equal only when their texts are.
    std::string hex;

    bool operator==(const TorrentID&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const TorrentID& id) { return out << id.hex; }

}  // namespace pellora::torrent

template <>
struct std::hash<pellora::torrent::TorrentID> {
    std::size_t operator()(const pellora::torrent::TorrentID& id) const noexcept {
        return std::hash<std::string>{}(id.hex);
    }
};
