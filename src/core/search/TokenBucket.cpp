/*
 * Works out how long a request must wait, from tokens that regrow with time and a block that can
 * only move later.
 */
#include "core/search/TokenBucket.hpp"

#include <algorithm>

namespace pellora::core {

TokenBucket TokenBucket::full(const IndexerRateLimit& limit, double now) {
    const auto capacity = static_cast<double>(limit.burst);
    return TokenBucket{
        .capacity = capacity, .interval = limit.minInterval, .tokens = capacity, .lastUpdate = now, .blockedUntil = 0};
}

double TokenBucket::acquireToken(double now) {
    double tokenWait = 0;
    if (interval > 0) {
        const double elapsed = std::max(0.0, now - lastUpdate);
        // The balance may go below zero: with interval 3 and no tokens, two requests at once reach
        // -1 and -2 and wait 3 and 6 seconds.
        tokens = std::min(tokens + elapsed / interval, capacity) - 1;
        lastUpdate = now;
        if (tokens < 0) tokenWait = interval * -tokens;
    }
    return std::max(tokenWait, blockedUntil - now);
}

void TokenBucket::blockUntil(double until) { blockedUntil = std::max(blockedUntil, until); }

}  // namespace pellora::core
