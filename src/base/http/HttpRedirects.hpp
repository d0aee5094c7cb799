#pragma once
// Following redirects by hand over HttpClient, one hop at a time: a start on https follows only
// https (schemes compared ignoring case), credential headers are dropped once a hop leaves the
// first request's origin, and a 303 (or a 301/302 after a POST) continues as a GET. A redirect
// that may not be followed, or one without a usable Location, comes back as the response.

#include <array>
#include <string_view>

#include <asio/awaitable.hpp>

#include "base/Url.hpp"
#include "base/http/HttpClient.hpp"

namespace pellora::base {

// Header fields that carry credentials for the origin they were meant for.
inline constexpr std::array<std::string_view, 4> kCredentialHeaders = {"x-api-key", "authorization",
                                                                       "proxy-authorization", "cookie"};

struct RedirectPolicy {
    // Redirects followed for one request; one more fails with `httpTooManyRedirects`.
    int maxRedirects = 16;
};

bool isRedirectStatus(long status) noexcept;
// Whether a redirect may be followed, given the request the exchange started with.
bool redirectAllowed(const Url& firstRequest, const Url& target);
// Scheme, host (ASCII case ignored) and port, with the default ports of http and https filled in.
bool sameOrigin(const Url& a, const Url& b);

// Sends `request` and follows the redirects the rules above allow. Throws what HttpClient::send
// throws, and HttpError(httpTooManyRedirects) past the policy's limit. Pass a named request.
asio::awaitable<HttpResponse> sendFollowingRedirects(HttpClient& client, HttpRequest request,
                                                     RedirectPolicy policy = {});

}  // namespace pellora::base
