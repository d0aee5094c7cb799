#pragma once
// The metadata transport over the application's HTTP client: nothing is cached below the
// metadata client, an unreachable network fails at once, redirects are decided hop by hop
// (base::sendFollowingRedirects: an https start stays on https, "Authorization" never follows a
// redirect to another origin). Stateless beyond its client; any number of tasks may send at once.

#include <memory>
#include <string>

#include "core/metadata/MetadataTransport.hpp"

namespace pellora::base {
class HttpClient;
}

namespace pellora::core {

class URLSessionMetadataTransport final : public MetadataTransport {
public:
    // Shares `client` when one is given, else makes its own.
    explicit URLSessionMetadataTransport(std::shared_ptr<base::HttpClient> client = nullptr);
    ~URLSessionMetadataTransport() override;

    asio::awaitable<MetadataHTTPResponse> send(MetadataHTTPRequest request) override;

    // The idle time-out of a request, in seconds.
    static constexpr double kRequestTimeout = 20;

private:
    std::shared_ptr<base::HttpClient> m_client;
};

}  // namespace pellora::core
