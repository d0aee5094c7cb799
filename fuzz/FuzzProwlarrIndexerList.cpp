// Feeds arbitrary bytes to the reader of Prowlarr's indexer list: it must return or throw an indexer error.
#include <cstdint>
#include <string_view>

#include "core/indexers/IndexerError.hpp"
#include "core/search/ProwlarrIndexerList.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    try {
        (void)pellora::core::parseProwlarrIndexerList(body);
    } catch (const pellora::core::IndexerError&) {
    }
    return 0;
}
