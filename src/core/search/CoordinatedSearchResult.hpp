#pragma once
// The answer of one search over all indexers: the merged, ordered releases and one outcome per
// indexer that took part, ordered by indexer name. A plain value.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/records/IndexerRelease.hpp"
#include "core/search/IndexerSearchOutcome.hpp"

namespace pellora::core {

struct CoordinatedSearchResult {
    std::vector<IndexerRelease> releases;
    std::vector<IndexerSearchOutcome> outcomes;
    // Releases the de-duplication merged away.
    std::int64_t duplicatesRemoved = 0;

    std::int64_t succeededCount() const {
        return std::count_if(outcomes.begin(), outcomes.end(),
                             [](const IndexerSearchOutcome& outcome) { return outcome.status.isSuccess(); });
    }
    // Every outcome that is not a success.
    std::int64_t failedCount() const { return static_cast<std::int64_t>(outcomes.size()) - succeededCount(); }

    friend bool operator==(const CoordinatedSearchResult&, const CoordinatedSearchResult&) = default;
};

}  // namespace pellora::core
