/*
 * Finds headers on both sides of a metadata request. A request keeps its list as given and is
 * scanned ignoring case; a response is folded to lower-case names once, in make, so its lookup is
 * a plain map search.
 */
#include "core/metadata/MetadataTransport.hpp"

#include "base/text/Text.hpp"

namespace pellora::core {

const std::string* MetadataHTTPRequest::header(std::string_view name) const {
    for (const auto& [existing, value] : headers) {
        // The pointer leads into the list, so it lasts only while the request lives and its
        // headers stay unchanged.
        if (base::equalsAsciiCaseInsensitive(existing, name)) return &value;
    }
    return nullptr;
}

MetadataHTTPResponse MetadataHTTPResponse::make(std::int64_t status,
                                                const std::vector<std::pair<std::string, std::string>>& headers,
                                                std::string body) {
    MetadataHTTPResponse response{.status = status, .headers = {}, .body = std::move(body)};
    // emplace leaves a present key alone: given "ETag" and then "etag", the first value stays.
    for (const auto& [name, value] : headers) response.headers.emplace(base::toLower(name), value);
    return response;
}

const std::string* MetadataHTTPResponse::header(const std::string& lowerCaseName) const {
    const auto found = headers.find(lowerCaseName);
    return found == headers.end() ? nullptr : &found->second;
}

}  // namespace pellora::core
