#pragma once
// Prowlarr's JSON API: endpoint addresses under "/api/v1/" and the reading of search answers into
// indexer releases. Pure; any thread.

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "base/Url.hpp"
#include "base/Uuid.hpp"
#include "core/records/IndexerRelease.hpp"

namespace pellora::core {

// The address of one endpoint below the manager's address (a path prefix is kept); query values
// are percent-encoded outside the unreserved set. Throws IndexerError::invalidConfiguration.
base::Url prowlarrAPIURL(const base::Url& base, std::string_view endpoint,
                         const std::vector<base::UrlQueryItem>& queryItems);

// Whether the start of a body is a web page rather than JSON.
bool looksLikeHTML(std::string_view body);

namespace ProwlarrResultParser {

// The usable results in answer order, each carrying `indexerID` (the manager's indexer record).
// Throws IndexerError::malformedResponse or IndexerError::apiError. Once `stop` is raised (by another
// thread) the read ends at the next result and throws the cancellation error.
std::vector<IndexerRelease> parse(std::string_view body, const base::Uuid& indexerID,
                                  const std::atomic<bool>* stop = nullptr);

}  // namespace ProwlarrResultParser

}  // namespace pellora::core
