#pragma once
// The rate-limit state of one indexer client: `capacity` requests back to back, one token regained
// per `interval` seconds, and an optional block set by a server's Retry-After. Times are readings
// of the client's IndexerClock. Mutated only on the owning client's strand.

#include "core/records/IndexerDefinition.hpp"

namespace pellora::core {

struct TokenBucket {
    double capacity = 1;
    double interval = 0;
    // Negative while requests wait behind the limit.
    double tokens = 1;
    double lastUpdate = 0;
    // No request may start before this reading; 0 when never set.
    double blockedUntil = 0;

    // A full bucket for `limit` at reading `now`.
    static TokenBucket full(const IndexerRateLimit& limit, double now);

    // Takes one token at reading `now` and returns the seconds to wait before the request may
    // start (0 when it may start at once). The token is taken before the wait, so waiting requests
    // keep their places.
    double acquireToken(double now);

    // No request starts before reading `until` (the block only ever moves later).
    void blockUntil(double until);

    friend bool operator==(const TokenBucket&, const TokenBucket&) = default;
};

}  // namespace pellora::core
