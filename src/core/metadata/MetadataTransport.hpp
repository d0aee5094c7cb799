#pragma once
// The one seam through which every metadata request reaches the network: a finished request goes
// in, the status, headers and body come back. Every status (304, 4xx, 5xx included) is a result;
// only a failure to get a response at all is an error. Implementations (the HTTP client, a fixture
// router) may be called from any task at once.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/Url.hpp"

namespace pellora::core {

struct MetadataHTTPRequest {
    std::string method = "GET";
    base::Url url;
    std::vector<std::pair<std::string, std::string>> headers;
    double timeout = 60;  // seconds

    // The value of a header, names compared ignoring ASCII case; null when absent.
    const std::string* header(std::string_view name) const;
};

struct MetadataHTTPResponse {
    std::int64_t status = 0;
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;

    // Lower-cases the header names; of two names that become equal, the first one given stays.
    static MetadataHTTPResponse make(std::int64_t status,
                                     const std::vector<std::pair<std::string, std::string>>& headers, std::string body);
    // Looked up by the lower-case name only.
    const std::string* header(const std::string& lowerCaseName) const;

    friend bool operator==(const MetadataHTTPResponse&, const MetadataHTTPResponse&) = default;
};

class MetadataTransport {
public:
    virtual ~MetadataTransport() = default;
    // Throws base::HttpError when no response arrives (the client tells connectivity failures from
    // the rest by its code), the cancellation error when cancelled.
    virtual asio::awaitable<MetadataHTTPResponse> send(MetadataHTTPRequest request) = 0;
};

}  // namespace pellora::core
