#pragma once
// The wire form of one Torznab call: the indexer's base address joined with its API path, then "t",
// "apikey" and the planned parameters, each percent-encoded outside the unreserved set. Pure.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Url.hpp"
#include "core/indexers/TorznabQueryBuilder.hpp"

namespace pellora::core {

struct IndexerDefinition;

namespace TorznabEndpoint {

// Throws IndexerError::invalidConfiguration. The result carries the API key in clear, as the
// protocol requires; redact it before showing or logging the address.
base::Url url(const IndexerDefinition& definition, std::string_view function,
              const std::vector<TorznabParameter>& parameters, const std::optional<std::string>& apiKey);

}  // namespace TorznabEndpoint

}  // namespace pellora::core
