// Release names and file paths come from indexers and downloads: any bytes must parse without reading
// outside the name, and every text of the result must be valid UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/text/Utf8.hpp"
#include "core/release/ReleaseParser.hpp"

namespace {

void checkTexts(const pellora::core::ParsedRelease& r) {
    const auto valid = [](std::string_view s) {
        if (!pellora::base::isValidUtf8(s)) std::abort();
    };
    valid(r.input);
    valid(r.title);
    for (const auto* o :
         {&r.audioChannels, &r.releaseGroup, &r.crc32, &r.streamingService, &r.container, &r.episodeTitle}) {
        if (*o) valid(**o);
    }
    for (const auto& t : r.unparsedTokens) valid(t);
    valid(r.normalizedTitle());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    checkTexts(pellora::core::ReleaseParser::parse(name));
    checkTexts(pellora::core::ReleaseParser::parseFileName(name));
    checkTexts(pellora::core::ReleaseParser::parseName(name, true));
    return 0;
}
