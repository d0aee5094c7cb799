// Feeds arbitrary bytes to the built-in providers' answer readers; the first byte picks the provider.
#include <cstdint>
#include <string_view>

#include "core/indexers/BuiltInProviderResults.hpp"
#include "core/indexers/IndexerError.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto provider = pellora::core::allBuiltInProviders[data[0] % pellora::core::allBuiltInProviders.size()];
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    static const auto base = *pellora::base::Url::parse("https://site.test/base/");
    try {
        (void)pellora::core::parseBuiltInProviderJSON(body, provider, pellora::base::Uuid(), "Fuzz", base);
    } catch (const pellora::core::IndexerError&) {
    }
    return 0;
}
