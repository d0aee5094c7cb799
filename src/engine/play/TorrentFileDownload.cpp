/*
 * Follows a download link hop by hop until it yields a body that passes as a torrent file, or
 * throws. fetchTorrentData owns the loop and checks each redirect target before requesting it,
 * while request sends a single hop and translates client failures into TorrentSourceError. The
 * loop depends on redirect answers reaching it as ordinary responses. downloadTorrentFile wraps
 * all this into a callable that shares ownership of the client.
 */
#include "engine/play/TorrentFileDownload.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include "base/SecretRedactor.hpp"
#include "base/async/Cancellation.hpp"
#include "base/http/HttpClient.hpp"
#include "base/http/HttpError.hpp"
#include "base/text/Text.hpp"
#include "engine/play/TorrentSourceError.hpp"

namespace pellora::engine::TorrentFileDownload {
namespace {

using base::HttpErrorCode;

bool isWebScheme(const base::Url& url) {
    const std::string scheme = url.lowercaseScheme();
    return scheme == "http" || scheme == "https";
}

// The second test catches a target that carries the magnet's hash parameter without starting with
// the scheme. Matching is done on a lower-case copy, so the caller's text keeps its case.
bool looksLikeMagnet(std::string_view text) {
    const std::string lower = base::toAsciiLower(text);
    return lower.starts_with("magnet:") || lower.find("xt=urn:btih:") != std::string::npos;
}

// One request; client failures become the link's errors.
asio::awaitable<base::HttpResponse> request(base::HttpClient& client, const base::Url& url) {
    base::HttpRequest http;
    http.url = url;
    http.idleTimeout = std::chrono::seconds(60);
    // One byte past the limit is enough to know the body is too large.
    http.maxBodySize = static_cast<std::size_t>(maxTorrentBytes);
    http.redact = [](std::string_view text) { return base::SecretRedactor::redactQueryValues(text); };
    try {
        co_return co_await client.send(std::move(http));
    } catch (const base::HttpError& error) {
        switch (error.code()) {
            case HttpErrorCode::cancelled:
                // There is no break here, so this relies on the call throwing; if it returned,
                // control would fall into the size-limit case.
                base::throwCancellation();
            case HttpErrorCode::dataLengthExceedsMaximum:
                throw TorrentSourceError::tooLarge(maxTorrentBytes);
            // What answered was no HTTP server.
            case HttpErrorCode::badServerResponse:
                throw TorrentSourceError::notATorrent();
            case HttpErrorCode::badURL:
            case HttpErrorCode::unsupportedURL:
                throw TorrentSourceError::unsupportedScheme();
            default:
                throw TorrentSourceError::network(error.code(), error.technicalDetail());
        }
    }
}

}  // namespace

void validateTorrentBytes(const Bytes& data) {
    if (static_cast<std::int64_t>(data.size()) > maxTorrentBytes) throw TorrentSourceError::tooLarge(maxTorrentBytes);
    // Emptiness is tested first because front() on an empty vector is undefined. Only the first
    // byte is examined, so a body can pass and still fail to parse later.
    if (data.empty() || data.front() != 0x64) throw TorrentSourceError::notATorrent();
}

asio::awaitable<Bytes> fetchTorrentData(base::HttpClient& client, base::Url url, int maxRedirects) {
    if (!isWebScheme(url)) throw TorrentSourceError::unsupportedScheme();
    const int budget = std::max(maxRedirects, 0);
    int redirects = 0;
    base::Url current = std::move(url);
    for (;;) {
        base::HttpResponse response = co_await request(client, current);
        const long status = response.status;
        if (status >= 300 && status <= 399) {
            const std::string* location = response.header("location");
            const std::string target(location ? base::trimWhitespaceAndNewlines(*location) : std::string_view{});
            // A 3xx without a usable Location is reported under its own status, so a bare 304
            // becomes httpStatus(304).
            if (target.empty()) throw TorrentSourceError::httpStatus(status);
            // Must come before the scheme check, which would otherwise turn a magnet target into
            // unsupportedScheme and lose the link.
            if (looksLikeMagnet(target)) throw TorrentSourceError::redirectToMagnet(target);
            const std::optional<base::Url> reference = base::Url::parse(target);
            if (!reference) throw TorrentSourceError::unsupportedScheme();
            // Relative targets are resolved against the hop that sent them, not against the first
            // URL.
            base::Url next = current.resolve(*reference);
            if (!next.isAbsolute() || !isWebScheme(next)) throw TorrentSourceError::unsupportedScheme();
            // With a budget of 5, five redirects are followed and the sixth throws, after six
            // requests. A magnet target on that sixth answer is still reported as a magnet, since
            // it was checked earlier.
            if (redirects == budget) throw TorrentSourceError::httpStatus(tooManyRedirectsStatus);
            ++redirects;
            current = std::move(next);
            continue;
        }
        if (status < 200 || status > 299) throw TorrentSourceError::httpStatus(status);
        Bytes body(response.body.begin(), response.body.end());
        validateTorrentBytes(body);
        co_return body;
    }
}

namespace {
// Keeps the client alive for as long as the fetch runs.
asio::awaitable<Bytes> fetchWith(std::shared_ptr<base::HttpClient> client, base::Url url) {
    co_return co_await fetchTorrentData(*client, std::move(url), defaultMaxRedirects);
}
}  // namespace

Fetch downloadTorrentFile(std::shared_ptr<base::HttpClient> client) {
    // The lambda itself is no coroutine: it passes a copy of the shared pointer into fetchWith's
    // frame, so a running fetch survives the destruction of this callable.
    return [client = std::move(client)](base::Url url) { return fetchWith(client, std::move(url)); };
}

}  // namespace pellora::engine::TorrentFileDownload
