#pragma once
// The one narrow interface every indexer HTTP exchange goes through: a request value in, a
// response value out. Every status, 3xx, 4xx and 5xx included, comes back as a response; the
// indexer client maps statuses to errors. Implementations hold no per-request state and may be
// shared by many concurrent tasks.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "base/Url.hpp"

namespace pellora::core {

struct IndexerHTTPRequest {
    // The address to fetch, query included.
    base::Url url;
    // Seconds without progress after which the request gives up.
    double timeout = 60;
    // Fields set on this request; they replace a transport's default of the same name.
    std::map<std::string, std::string> headers;
    std::string method = "GET";
    std::optional<std::string> body;
    // The challenge solver's address; absent for a direct request.
    std::optional<base::Url> flareSolverrURL;
    // Receiving stops once the body grows past this many bytes, which fails the request with
    // `IndexerError::responseTooLarge`; absent for no limit.
    std::optional<std::size_t> maxResponseBytes;

    // The method and the address with secret query values replaced (headers and body left out).
    std::string description() const;

    friend bool operator==(const IndexerHTTPRequest&, const IndexerHTTPRequest&) = default;
};

struct IndexerHTTPResponse {
    std::int64_t statusCode = 0;
    std::map<std::string, std::string> headers;
    std::string body;

    // The value of a header whose name equals `name` ignoring ASCII case.
    std::optional<std::string> header(std::string_view name) const;

    friend bool operator==(const IndexerHTTPResponse&, const IndexerHTTPResponse&) = default;
};

class IndexerTransport {
public:
    virtual ~IndexerTransport() = default;
    // Throws the HTTP client's `base::HttpError` when no response arrives, an `IndexerError` for
    // failures of the transport's own, or the cancellation error. Pass a named request.
    virtual asio::awaitable<IndexerHTTPResponse> send(IndexerHTTPRequest request) = 0;
};

}  // namespace pellora::core
