#pragma once
// A peer the stream session connects to directly right after adding its torrent. A plain value.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace pellora::engine {

struct PeerEndpoint {
    std::string host;
    std::int64_t port = 0;

    friend bool operator==(const PeerEndpoint&, const PeerEndpoint&) = default;
};

}  // namespace pellora::engine

template <>
struct std::hash<pellora::engine::PeerEndpoint> {
    std::size_t operator()(const pellora::engine::PeerEndpoint& peer) const noexcept {
        const std::size_t host = std::hash<std::string>{}(peer.host);
        return host ^ (std::hash<std::int64_t>{}(peer.port) + 0x9e3779b97f4a7c15ull + (host << 6) + (host >> 2));
    }
};
