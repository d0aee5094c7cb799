/*
 * Turns an indexer request into a request for the HTTP client, sends it with redirects followed,
 * and turns the answer back into an indexer response. Default header fields are set first so the
 * request's own can replace them. Running out of redirects and an answer without a positive status
 * become IndexerError; other HttpError failures pass through to the caller unchanged.
 */
#include "core/search/URLSessionIndexerTransport.hpp"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/SecretRedactor.hpp"
#include "base/http/HttpClient.hpp"
#include "base/http/HttpError.hpp"
#include "base/http/HttpRedirects.hpp"
#include "base/text/Text.hpp"
#include "core/indexers/IndexerError.hpp"

namespace pellora::core {

namespace {

constexpr long kConnectionsPerHost = 4;
constexpr std::string_view kDefaultAccept = "application/xml, text/xml, */*";
using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Replaces a field whose name differs only in letter case, and takes the new spelling, so a list
// built through here holds each field once.
void setHeader(HeaderList& headers, const std::string& name, const std::string& value) {
    for (auto& [existing, existingValue] : headers) {
        if (base::equalsAsciiCaseInsensitive(existing, name)) {
            existing = name;
            existingValue = value;
            return;
        }
    }
    headers.emplace_back(name, value);
}

std::chrono::milliseconds idleTimeoutOf(double seconds) {
    // Zero, negative, infinite and NaN timeouts fall back to one minute.
    if (!std::isfinite(seconds) || seconds <= 0) return std::chrono::seconds(60);
    // Capped before the cast, since converting a double too large for the integer type is
    // undefined.
    const double ms = std::min(seconds * 1000.0, static_cast<double>(std::numeric_limits<std::int32_t>::max()));
    // Rounded up so that a tiny timeout does not become zero: 0.0004 s is 0.4 ms and gives 1 ms.
    return std::chrono::milliseconds(std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(ms))));
}

}  // namespace

// m_userAgent is declared before m_client, so it already holds the moved-in value when the client
// options read it.
URLSessionIndexerTransport::URLSessionIndexerTransport(std::string userAgent)
    : m_userAgent(std::move(userAgent)),
      m_client(std::make_unique<base::HttpClient>(
          base::HttpClientOptions{.maxConnectionsPerHost = kConnectionsPerHost, .userAgent = m_userAgent})) {}

// Defined here because destroying the unique_ptr needs the complete HttpClient, which the header
// only forward-declares.
URLSessionIndexerTransport::~URLSessionIndexerTransport() = default;

asio::awaitable<IndexerHTTPResponse> URLSessionIndexerTransport::send(IndexerHTTPRequest request) {
    base::HttpRequest http;
    http.method = request.method;
    http.url = request.url;
    setHeader(http.headers, "User-Agent", m_userAgent);
    setHeader(http.headers, "Accept", std::string(kDefaultAccept));
    for (const auto& [name, value] : request.headers) setHeader(http.headers, name, value);
    if (request.body) http.body = *request.body;
    http.idleTimeout = idleTimeoutOf(request.timeout);
    http.maxBodySize = request.maxResponseBytes.value_or(std::numeric_limits<std::size_t>::max());
    http.redact = [](std::string_view text) { return base::SecretRedactor::redactQueryValues(text); };

    base::HttpResponse response;
    try {
        response = co_await base::sendFollowingRedirects(*m_client, std::move(http),
                                                         base::RedirectPolicy{.maxRedirects = kMaxRedirects});
    } catch (const base::HttpError& error) {
        if (error.code() != base::HttpErrorCode::httpTooManyRedirects) throw;
        throw IndexerError::network("The server redirected more than " + std::to_string(kMaxRedirects) + " times.");
    }
    if (response.status <= 0) throw IndexerError::malformedResponse("The server did not answer with HTTP.");
    IndexerHTTPResponse out;
    out.statusCode = response.status;
    for (auto& [name, value] : response.headers) out.headers.emplace(name, std::move(value));
    out.body = std::move(response.body);
    co_return out;
}

}  // namespace pellora::core
