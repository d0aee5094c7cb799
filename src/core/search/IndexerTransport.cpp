/*
 * Describes a request with its secret query values redacted and looks up response headers by name.
 */
#include "core/search/IndexerTransport.hpp"

#include "base/SecretRedactor.hpp"
#include "base/text/Text.hpp"

namespace pellora::core {

std::string IndexerHTTPRequest::description() const {
    return method + " " + base::SecretRedactor::redactQueryValues(url.toString());
}

std::optional<std::string> IndexerHTTPResponse::header(std::string_view name) const {
    // The map's own lookup is case-sensitive, so the fields are scanned; the first match in key
    // order wins.
    for (const auto& [key, value] : headers) {
        if (base::equalsAsciiCaseInsensitive(key, name)) return value;
    }
    return std::nullopt;
}

}  // namespace pellora::core
