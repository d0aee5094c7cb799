// Magnet links come from indexers and redirects: any text must give peers with a host and a
// positive port, never fail.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/play/LinkResolution.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto peers = pellora::engine::magnetPeers(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& peer : peers) {
        if (peer.host.empty() || peer.port <= 0) std::abort();
    }
    return 0;
}
