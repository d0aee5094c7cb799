#pragma once
// Merges the releases that several indexers returned for the same torrent and puts a search's
// releases in their final order. Pure functions over values; any thread.
//
// Releases are the same torrent when their info hashes match (letter case aside) or, failing a hash,
// when their folded titles and sizes match. Each group keeps its best-seeded release (the preferred
// indexer on a tie), which takes the missing facts of the others and lists their indexers in
// `alsoFoundOn`.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Uuid.hpp"
#include "core/records/IndexerRelease.hpp"

namespace pellora::core::ReleaseDeduplicator {

// An indexer's rank: a lower value is a preferred indexer. Called synchronously while ordering.
using Priority = std::function<std::int64_t(const base::Uuid& indexerID)>;

struct Deduplicated {
    // One release per group of duplicates, in the order the groups first appeared.
    std::vector<IndexerRelease> releases;
    // The input count minus the output count.
    std::int64_t removed = 0;

    friend bool operator==(const Deduplicated&, const Deduplicated&) = default;
};

// The title part of a release's grouping key: case and diacritics folded, every run of characters
// other than letters, marks and digits turned into one space, no space at either end
// ("Amélie (2001)" gives "amelie 2001").
std::string normalizedTitle(std::string_view title);

Deduplicated deduplicate(std::vector<IndexerRelease> releases, const Priority& priority);

// The final order: more seeders first (a missing count as -1), then the preferred indexer, then the
// newer publish date (undated last), then the title in list order (case-insensitive, digit runs by
// value); releases equal under all of these keep their order.
std::vector<IndexerRelease> sortBySeeders(std::vector<IndexerRelease> releases, const Priority& priority);

// `sortBySeeders(deduplicate(releases).releases)` with each release moved at most once: duplicates
// merge into their kept release where it lies and only the kept ones are moved, into the final order.
Deduplicated deduplicateAndSort(std::vector<IndexerRelease> releases, const Priority& priority);
// The same over the lists joined in turn, without joining them: only the kept releases are moved.
Deduplicated deduplicateAndSort(std::vector<std::vector<IndexerRelease>> lists, const Priority& priority);

}  // namespace pellora::core::ReleaseDeduplicator
