#pragma once
// The settings every indexer client of the application shares: time-outs, retries and back-off,
// the capabilities lifetime, the response size limit and the user agent. A plain value, fixed for
// the lifetime of a client.

#include <cstdint>
#include <string>

namespace pellora::core {

struct IndexerClientConfiguration {
    // Seconds allowed for one HTTP request (at least 90 when a challenge solver is in the way).
    double requestTimeout = 20;
    // Attempts of one request, the first one included.
    std::int64_t maxAttempts = 3;
    // Back-off before the first retry, before jitter, in seconds.
    double backoffBase = 1;
    // Cap of the back-off; a Retry-After longer than this is not waited for.
    double backoffMax = 30;
    // Share of the back-off that is randomised.
    double backoffJitter = 0.5;
    // Seconds that fetched capabilities stay fresh.
    double capsTTL = 86400;
    std::int64_t maxResponseBytes = 33554432;
    // Result limit of a Torznab search when neither the query nor the capabilities give one.
    std::int64_t defaultLimit = 100;
    // Prowlarr per-indexer searches running at once (below 1 counts as 1).
    std::int64_t prowlarrConcurrency = 10;
    std::string userAgent = "Pellora";

    friend bool operator==(const IndexerClientConfiguration&, const IndexerClientConfiguration&) = default;
};

}  // namespace pellora::core
