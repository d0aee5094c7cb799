#pragma once
// The wait before a retry (exponential, capped, with jitter) and the reading of an HTTP
// Retry-After header. Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>

#include "base/Date.hpp"

namespace pellora::core::IndexerBackoff {

// min(base × 2^attempt, max) × ((1 − jitter) + random × jitter), with `attempt` (retries already
// made) clamped to 0...30 and `jitter` and `random` to 0...1.
double delay(std::int64_t attempt, double base, double max, double jitter, double random);

// Seconds to wait, from delta-seconds or an HTTP date (0 once the date has passed); absent when
// the value is absent, empty or unreadable.
std::optional<double> parseRetryAfter(const std::optional<std::string>& value, base::Date now);

}  // namespace pellora::core::IndexerBackoff
