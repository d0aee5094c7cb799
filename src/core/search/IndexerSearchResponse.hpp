#pragma once
// What an indexer client hands back: the answer of one search, and the answer of a connection
// test. Plain values.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/indexers/TorznabCapabilities.hpp"
#include "core/records/IndexerRelease.hpp"

namespace pellora::core {

struct IndexerSearchResponse {
    // After the indexer's minimum-seeders rule.
    std::vector<IndexerRelease> releases;
    // The total and offset the indexer reported (Torznab feeds only).
    std::optional<std::int64_t> totalAvailable;
    std::optional<std::int64_t> offset;
    // Feed items that gave no release (Torznab only).
    std::int64_t skippedItems = 0;
    // Torznab: the feed broke off; Prowlarr: some of its indexers failed while others answered.
    bool isPartial = false;
    // Releases removed by the minimum-seeders rule.
    std::int64_t filteredBySeeders = 0;
    // The Torznab request fell back to a plain text search.
    bool usedTextFallback = false;
    // Seconds: the successful request (Torznab), or the whole search (Prowlarr, built-in providers).
    double latency = 0;

    friend bool operator==(const IndexerSearchResponse&, const IndexerSearchResponse&) = default;
};

struct IndexerTestResult {
    double latency = 0;
    TorznabCapabilities capabilities;
    std::int64_t sampleReleaseCount = 0;

    friend bool operator==(const IndexerTestResult&, const IndexerTestResult&) = default;
};

}  // namespace pellora::core
