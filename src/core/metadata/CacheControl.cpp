/*
 * Reads a cache-control header by lower-casing it once and walking it comma by comma.
 */
#include "core/metadata/CacheControl.hpp"

#include <string>

#include "base/Numbers.hpp"
#include "base/text/Text.hpp"

namespace pellora::core {

CacheDirectives parseCacheControl(std::optional<std::string_view> header) {
    CacheDirectives directives;
    if (!header) return directives;
    const std::string lowered = base::toLower(*header);
    std::string_view rest = lowered;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        // Without a further comma this takes all that is left, and the next line then ends the
        // loop.
        std::string_view piece = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        piece = base::trimBlanks(piece);
        if (piece == "no-store") {
            directives.noStore = true;
        } else if (piece == "no-cache") {
            directives.noCache = true;
        } else if (piece.starts_with("max-age=")) {
            // "max-age=" is eight characters long; a number that can't be read leaves an earlier
            // value in place.
            if (const auto seconds = base::parseDouble(piece.substr(8))) directives.maxAge = *seconds;
        }
    }
    return directives;
}

}  // namespace pellora::core
