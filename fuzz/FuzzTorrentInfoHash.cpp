// Torrent files come from indexers: any bytes must give either no hash or 40 lower-case
// hexadecimal digits (64 for a torrent with only a version-2 hash), never read outside the data or
// recurse without bound.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "base/InfoHash.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto hash = pellora::base::InfoHash::fromTorrentFile(std::span<const std::uint8_t>(data, size));
    if (hash) {
        if (hash->hex().size() != 40 && hash->hex().size() != 64) std::abort();
        for (char c : hash->hex()) {
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) std::abort();
        }
    }
    return 0;
}
