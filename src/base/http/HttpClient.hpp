#pragma once
// The application's HTTP client: one libcurl multi handle driven by its own thread
// ("pellora.http"). A request is an awaitable that resumes on the caller's executor; cancelling the
// caller removes the transfer and throws the cancellation error. Redirects are never followed: a
// 3xx comes back as a response and the caller decides each hop. Only http and https are spoken,
// TLS peers are always verified and cookies live in memory only. Thread-safe; awaiting coroutines
// must run on a strand or a single-threaded context.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/Url.hpp"

namespace pellora::base {

struct HttpRequest {
    std::string method = "GET";
    Url url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Gives up when connecting takes longer, or when no byte arrives for this long. The caller
    // bounds the total.
    std::chrono::milliseconds idleTimeout{std::chrono::seconds(60)};
    // Receiving stops, with `dataLengthExceedsMaximum`, once the decoded body grows past this.
    std::size_t maxBodySize = std::size_t{32} * 1024 * 1024;
    // Applied to curl's error texts before they go into an error's technical detail, so a secret
    // in the request never leaks through them.
    std::function<std::string(std::string_view)> redact;
};

struct HttpResponse {
    long status = 0;
    // Names lower-cased; repeated headers joined with ", ".
    std::map<std::string, std::string> headers;
    // Decoded (gzip and deflate are undone).
    std::string body;

    const std::string* header(std::string_view lowerCaseName) const;
};

struct HttpClientOptions {
    // Connections open at once to one host; further requests to it wait their turn.
    long maxConnectionsPerHost = 6;
    std::string userAgent = "Pellora";
};

class HttpClient {
public:
    explicit HttpClient(HttpClientOptions options = {});
    // Stops the thread; requests still running end with the cancellation error.
    ~HttpClient();

    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Throws `HttpError` when no response arrives, the cancellation error when cancelled. Pass a
    // named request: g++ 12 may destroy a temporary argument of a `co_await` expression twice.
    asio::awaitable<HttpResponse> send(HttpRequest request);

    struct Engine;

private:
    std::shared_ptr<Engine> m_engine;
};

}  // namespace pellora::base
