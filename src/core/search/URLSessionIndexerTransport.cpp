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

#include "base/http/HttpClient.hpp"
#include "base/text/Text.hpp"
#include "core/indexers/IndexerError.hpp"
#include "base/SecretRedactor.hpp"

namespace pellora::core {

namespace {

constexpr long kConnectionsPerHost = 4;
constexpr std::string_view kDefaultAccept = "application/xml, text/xml, */*";
// Fields that carry credentials for the origin they were meant for.
constexpr std::array<std::string_view, 4> kCredentialHeaders = {"x-api-key", "authorization",
                                                                "proxy-authorization", "cookie"};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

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

void removeHeaders(HeaderList& headers, std::string_view name) {
    std::erase_if(headers, [name](const auto& header) { return base::equalsAsciiCaseInsensitive(header.first, name); });
}

struct Origin {
    std::string scheme;
    std::string host;
    std::optional<std::uint16_t> port;

    friend bool operator==(const Origin&, const Origin&) = default;
};

Origin originOf(const base::Url& url) {
    Origin origin{url.lowercaseScheme(), base::toAsciiLower(url.decodedHost().value_or("")), url.portNumber()};
    if (!origin.port) {
        if (origin.scheme == "http") origin.port = 80;
        if (origin.scheme == "https") origin.port = 443;
    }
    return origin;
}

bool isRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::chrono::milliseconds idleTimeoutOf(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return std::chrono::seconds(60);
    const double ms = std::min(seconds * 1000.0, static_cast<double>(std::numeric_limits<std::int32_t>::max()));
    return std::chrono::milliseconds(std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(ms))));
}

}  // namespace

bool redirectAllowed(const base::Url& firstRequest, const base::Url& target) {
    if (firstRequest.lowercaseScheme() != "https") return true;
    return target.lowercaseScheme() == "https";
}

URLSessionIndexerTransport::URLSessionIndexerTransport(std::string userAgent)
    : m_userAgent(std::move(userAgent)),
      m_client(std::make_unique<base::HttpClient>(
          base::HttpClientOptions{.maxConnectionsPerHost = kConnectionsPerHost, .userAgent = m_userAgent})) {}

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

    const base::Url first = request.url;
    const Origin firstOrigin = originOf(first);
    for (int hop = 0;; ++hop) {
        base::HttpResponse response = co_await m_client->send(http);
        if (response.status <= 0) throw IndexerError::malformedResponse("The server did not answer with HTTP.");

        std::optional<base::Url> target;
        if (isRedirect(response.status)) {
            if (const std::string* location = response.header("location")) {
                if (auto reference = base::Url::parse(base::trimSpacesAndTabs(*location))) {
                    target = http.url.resolve(*reference);
                }
            }
        }
        if (!target || !redirectAllowed(first, *target)) {
            IndexerHTTPResponse out;
            out.statusCode = response.status;
            for (auto& [name, value] : response.headers) out.headers.emplace(name, std::move(value));
            out.body = std::move(response.body);
            co_return out;
        }
        if (hop + 1 > kMaxRedirects) {
            throw IndexerError::network("The server redirected more than " + std::to_string(kMaxRedirects) +
                                        " times.");
        }

        // A 303 always continues as a GET; 301 and 302 turn a POST into a GET, as browsers do.
        const bool becomesGet = (response.status == 303 && http.method != "HEAD") ||
                                ((response.status == 301 || response.status == 302) && http.method == "POST");
        if (becomesGet) {
            http.method = "GET";
            http.body.clear();
            removeHeaders(http.headers, "content-type");
            removeHeaders(http.headers, "content-length");
        }
        if (originOf(*target) != firstOrigin) {
            for (std::string_view name : kCredentialHeaders) removeHeaders(http.headers, name);
        }
        http.url = std::move(*target);
    }
}

}  // namespace pellora::core
