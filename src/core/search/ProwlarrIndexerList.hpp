#pragma once
// Prowlarr's own list of the indexers it manages, and the query of one per-indexer search. Pure;
// any thread.

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/Url.hpp"
#include "core/indexers/TorznabQuery.hpp"

namespace pellora::core {

struct ProwlarrIndexer {
    std::int64_t id = 0;
    bool enabled = false;
    bool isUsenet = false;

    friend bool operator==(const ProwlarrIndexer&, const ProwlarrIndexer&) = default;
};

// The entries in list order; objects without a usable id are skipped. Throws
// IndexerError::malformedResponse, or IndexerError::apiError (code 900) for an error object.
std::vector<ProwlarrIndexer> parseProwlarrIndexerList(std::string_view body);

// The categories of a search: the query's own, else 5000 for TV, 2000 for movies, none otherwise.
std::vector<std::int64_t> prowlarrSearchCategories(const TorznabQuery& query);

// "query", "type", "indexerIds", one "categories" item per category, "limit" and "offset".
std::vector<base::UrlQueryItem> prowlarrSearchQueryItems(const TorznabQuery& query, std::int64_t indexerID,
                                                         const std::vector<std::int64_t>& categories);

}  // namespace pellora::core
