/*
 * Carries one metadata request over HTTP: the method, URL and headers are copied into the client's
 * request, the redirect-following send is awaited, and status, headers and body move into the
 * reply. A status above 0 goes back as it is, so judging it is the caller's part. The client
 * pointer is never null, because the constructor makes a client when none is given.
 */
#include "core/metadata/URLSessionMetadataTransport.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "base/SecretRedactor.hpp"
#include "base/http/HttpClient.hpp"
#include "base/http/HttpError.hpp"
#include "base/http/HttpRedirects.hpp"

namespace pellora::core {

URLSessionMetadataTransport::URLSessionMetadataTransport(std::shared_ptr<base::HttpClient> client)
    : m_client(client ? std::move(client) : std::make_shared<base::HttpClient>()) {}

URLSessionMetadataTransport::~URLSessionMetadataTransport() = default;

asio::awaitable<MetadataHTTPResponse> URLSessionMetadataTransport::send(MetadataHTTPRequest request) {
    base::HttpRequest http;
    http.method = request.method;
    http.url = request.url;
    http.headers = request.headers;
    // A NaN, infinite, zero or negative time-out falls back to kRequestTimeout, and a longer one
    // is cut to it: 5 stays 5, 60 becomes 20.
    const double seconds = std::isfinite(request.timeout) && request.timeout > 0
                               ? std::min(request.timeout, kRequestTimeout)
                               : kRequestTimeout;
    // Rounding up keeps a tiny positive time-out from becoming 0 ms: 0.0004 s gives 1 ms.
    http.idleTimeout = std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(seconds * 1000)));
    http.redact = [](std::string_view text) { return base::SecretRedactor::redactQueryValues(text); };
    base::HttpResponse response = co_await base::sendFollowingRedirects(*m_client, std::move(http));
    if (response.status <= 0) throw base::HttpError(base::HttpErrorCode::badServerResponse);
    MetadataHTTPResponse out{
        .status = response.status, .headers = std::move(response.headers), .body = std::move(response.body)};
    co_return out;
}

}  // namespace pellora::core
