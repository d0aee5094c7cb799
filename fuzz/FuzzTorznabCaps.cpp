// Feeds arbitrary bytes to the Torznab capabilities reader: it must return or throw an indexer error.
#include <cstdint>
#include <string_view>

#include "core/indexers/IndexerError.hpp"
#include "core/indexers/TorznabCapabilities.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    try {
        const auto caps = pellora::core::TorznabCapabilities::parse(body);
        (void)pellora::core::TorznabCapabilities::fromJSON(caps.toJSON());
    } catch (const pellora::core::IndexerError&) {
    }
    return 0;
}
