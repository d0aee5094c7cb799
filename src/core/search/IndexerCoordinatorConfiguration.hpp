#pragma once
// The search coordinator's settings: the base time one indexer gets for one search or test, and the
// run of failures that switches an indexer off. A plain value.

#include <algorithm>
#include <cstdint>

namespace pellora::core {

struct IndexerCoordinatorConfiguration {
    // Seconds; raised for Prowlarr instances and indexers behind a challenge solver.
    double perIndexerTimeout = 15;
    // At least 1.
    std::int64_t failureThreshold = 5;

    // The given values with the threshold raised to 1; the coordinator applies it.
    static IndexerCoordinatorConfiguration make(IndexerCoordinatorConfiguration values) {
        values.failureThreshold = std::max<std::int64_t>(values.failureThreshold, 1);
        return values;
    }

    friend bool operator==(const IndexerCoordinatorConfiguration&, const IndexerCoordinatorConfiguration&) = default;
};

}  // namespace pellora::core
