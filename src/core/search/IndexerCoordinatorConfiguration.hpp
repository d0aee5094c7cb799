#pragma once
// The search coordinator's settings: the base time one indexer gets for one search or test, and the
// run of failures that switches an indexer off. A plain value.

#include <algorithm>
#include <cstdint>

namespace pellora::core {

struct IndexerCoordinatorConfiguration {
    // Seconds; raised for Prowlarr instances and indexers behind a challenge solver.
    double perIndexerTimeout = 15;
    // At least 1: the coordinator counts a lower value as 1 (`failureThresholdOf`).
    std::int64_t failureThreshold = 5;

    // A threshold as the coordinator applies it: below 1 is 1.
    static std::int64_t failureThresholdOf(std::int64_t given) { return std::max<std::int64_t>(given, 1); }

    friend bool operator==(const IndexerCoordinatorConfiguration&, const IndexerCoordinatorConfiguration&) = default;
};

}  // namespace pellora::core
