/*
 * Sends a request and sends it again along the Location of each redirect, until an answer is
 * final, a redirect may not be followed or the hop limit is passed. One request is rewritten in
 * place, so a method change or a dropped header lasts for all later hops, while the first URL is
 * kept aside as the fixed point for the https and origin checks.
 */
#include "base/http/HttpRedirects.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/http/HttpError.hpp"
#include "base/text/Text.hpp"

namespace pellora::base {

namespace {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Removes every field of that name, as the list can hold repeats.
void removeHeaders(HeaderList& headers, std::string_view name) {
    std::erase_if(headers, [name](const auto& header) { return equalsAsciiCaseInsensitive(header.first, name); });
}

struct Origin {
    std::string scheme;
    std::string host;
    std::optional<std::uint16_t> port;

    friend bool operator==(const Origin&, const Origin&) = default;
};

Origin originOf(const Url& url) {
    Origin origin{url.lowercaseScheme(), toAsciiLower(url.decodedHost().value_or("")), url.portNumber()};
    // https without a port and https with port 443 both end as 443 and compare equal. Other
    // schemes without a port stay empty.
    if (!origin.port) {
        if (origin.scheme == "http") origin.port = 80;
        if (origin.scheme == "https") origin.port = 443;
    }
    return origin;
}

}  // namespace

bool isRedirectStatus(long status) noexcept {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool redirectAllowed(const Url& firstRequest, const Url& target) {
    if (firstRequest.lowercaseScheme() != "https") return true;
    return target.lowercaseScheme() == "https";
}

bool sameOrigin(const Url& a, const Url& b) { return originOf(a) == originOf(b); }

asio::awaitable<HttpResponse> sendFollowingRedirects(HttpClient& client, HttpRequest request, RedirectPolicy policy) {
    // Copied because request.url is overwritten at the end of each hop.
    const Url first = request.url;
    for (int hop = 0;; ++hop) {
        HttpResponse response = co_await client.send(request);

        std::optional<Url> target;
        if (isRedirectStatus(response.status)) {
            if (const std::string* location = response.header("location")) {
                // A relative Location resolves against the current hop's URL, not the first one.
                // If parsing fails, `target` stays empty and the response is returned below.
                if (auto reference = Url::parse(trimSpacesAndTabs(*location))) target = request.url.resolve(*reference);
            }
        }
        if (!target || !redirectAllowed(first, *target)) co_return response;
        // With a limit of 16, hops 0 to 15 are followed; a 17th redirect arrives at hop 16, and 17
        // > 16 throws.
        if (hop + 1 > policy.maxRedirects) {
            throw HttpError(HttpErrorCode::httpTooManyRedirects,
                            "more than " + std::to_string(policy.maxRedirects) + " redirects");
        }

        // A 303 always continues as a GET; 301 and 302 turn a POST into a GET, as browsers do.
        const bool becomesGet = (response.status == 303 && request.method != "HEAD") ||
                                ((response.status == 301 || response.status == 302) && request.method == "POST");
        if (becomesGet) {
            request.method = "GET";
            request.body.clear();
            removeHeaders(request.headers, "content-type");
            removeHeaders(request.headers, "content-length");
        }
        if (!sameOrigin(*target, first)) {
            for (std::string_view name : kCredentialHeaders) removeHeaders(request.headers, name);
        }
        // Must come last, since the origin check above still reads `target`.
        request.url = std::move(*target);
    }
}

}  // namespace pellora::base
