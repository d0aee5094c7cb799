#pragma once
// The direct indexer transport. It runs on the application's HTTP client (one libcurl multi
// handle on the "pellora.http" thread), with at most 4 connections per host, cookies and caches in
// memory only, and redirects decided here hop by hop: a request that starts on https never follows
// a redirect to another scheme (the 3xx comes back as the response), and credential headers are
// dropped once a hop leaves the first request's origin. Stateless beyond its client; any number
// of tasks may send through it at once.

#include <memory>
#include <string>

#include "core/search/IndexerTransport.hpp"

namespace pellora::base {
class HttpClient;
}

namespace pellora::core {

class URLSessionIndexerTransport final : public IndexerTransport {
public:
    // Every request carries "User-Agent: <userAgent>" and "Accept: application/xml, text/xml, */*"
    // unless it sets these fields itself.
    explicit URLSessionIndexerTransport(std::string userAgent);
    ~URLSessionIndexerTransport() override;

    asio::awaitable<IndexerHTTPResponse> send(IndexerHTTPRequest request) override;

    // Redirects followed for one request before it fails.
    static constexpr int kMaxRedirects = 16;

private:
    std::string m_userAgent;
    std::unique_ptr<base::HttpClient> m_client;
};

}  // namespace pellora::core
