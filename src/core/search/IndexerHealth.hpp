#pragma once
// The coordinator's running record of how one indexer has fared: counters, the last counted error,
// time stamps and latencies, and whether the coordinator switched it off for failing. A plain value.

#include <cstdint>
#include <optional>

#include "base/Date.hpp"
#include "core/indexers/IndexerError.hpp"

namespace pellora::core {

struct IndexerHealth {
    // Counted failures since the last success (or since the record was replaced).
    std::int64_t consecutiveFailures = 0;
    // Successes and counted failures.
    std::int64_t totalQueries = 0;
    std::int64_t totalFailures = 0;
    // The most recent counted failure; a success does not clear it.
    std::optional<IndexerError> lastError;
    // Wall-clock time stamps.
    std::optional<base::Date> lastSuccess;
    std::optional<base::Date> lastFailure;
    // Seconds, of successful searches only.
    std::optional<double> lastLatency;
    std::optional<double> averageLatency;
    bool isAutoDisabled = false;

    friend bool operator==(const IndexerHealth&, const IndexerHealth&) = default;
};

}  // namespace pellora::core
