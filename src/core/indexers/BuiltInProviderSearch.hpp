#pragma once
// The search request of a built-in provider: the site's path and query keys below the indexer
// record's base address, with the search words made from the query. Pure; any thread.

#include <optional>
#include <string>
#include <string_view>

#include "base/Url.hpp"
#include "core/indexers/TorznabQuery.hpp"
#include "core/records/BuiltInProvider.hpp"

namespace pellora::core {

// The title, then the year of a movie or " Sxx" / " SxxEyy" of a TV query, trimmed.
std::string builtInSearchText(const TorznabQuery& query);

// The digits of an IMDb id with or without "tt" (leading zeros kept); absent unless all numeric.
std::optional<std::string> imdbDigits(std::string_view imdbID);

// Throws IndexerError::invalidConfiguration or IndexerError::unsupportedSearch.
base::Url builtInProviderSearchURL(BuiltInProvider provider, const base::Url& baseURL, const TorznabQuery& query);

}  // namespace pellora::core
