// Feeds arbitrary bytes to the Torznab result reader: it must return or throw an indexer error.
#include <cstdint>
#include <string_view>

#include "core/indexers/IndexerError.hpp"
#include "core/indexers/TorznabResultParser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    try {
        (void)pellora::core::TorznabResultParser::parse(body, pellora::base::Uuid(), "Fuzz");
    } catch (const pellora::core::IndexerError&) {
    }
    return 0;
}
