/*
 * Joins an indexer's base address, API path, function name and parameters into one request
 * address. The scheme and host are checked first, the path and query are then replaced, and the
 * finished address is checked again. Each failed check throws, so a caller gets either a valid
 * address or an exception.
 */
#include "core/indexers/TorznabEndpoint.hpp"

#include "base/text/Text.hpp"
#include "core/indexers/IndexerError.hpp"
#include "core/records/IndexerDefinition.hpp"

namespace pellora::core {

base::Url TorznabEndpoint::url(const IndexerDefinition& definition, std::string_view function,
                               const std::vector<TorznabParameter>& parameters,
                               const std::optional<std::string>& apiKey) {
    // Works on a copy, so the definition keeps its own path and query.
    auto address = definition.baseURL;
    const auto scheme = address.lowercaseScheme();
    if ((scheme != "http" && scheme != "https") || !address.host || address.host->empty()) {
        throw IndexerError::invalidConfiguration("The address must start with http:// or https://.");
    }
    if (!address.isValid()) throw IndexerError::invalidConfiguration("The address isn't a valid URL.");

    // Slashes are stripped on both sides of the joint and one is put back: "/x/" with "/api" gives
    // "/x/api", and an empty base path gives "/api".
    std::string basePath = address.path;
    while (!basePath.empty() && basePath.back() == '/') basePath.pop_back();
    std::string_view apiPath = base::trimBlanks(definition.apiPath);
    while (!apiPath.empty() && apiPath.front() == '/') apiPath.remove_prefix(1);
    address.path = basePath + "/" + std::string(apiPath);
    address.fragment.reset();

    std::string query = "t=" + base::percentEncode(function);
    if (apiKey && !apiKey->empty()) query += "&apikey=" + base::percentEncode(*apiKey);
    for (const auto& parameter : parameters) {
        query += "&" + base::percentEncode(parameter.name) + "=" + base::percentEncode(parameter.value);
    }
    // Replaces any query that the base address already carried.
    address.query = std::move(query);
    if (!address.isValid()) {
        throw IndexerError::invalidConfiguration("The address and API path don't form a valid URL.");
    }
    return address;
}

}  // namespace pellora::core
