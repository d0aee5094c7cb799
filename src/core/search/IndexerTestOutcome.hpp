#pragma once
// What one indexer answered to a connection test of all indexers: the client's test result, or why
// the test failed. A plain value.

#include <string>
#include <variant>

#include "base/Uuid.hpp"
#include "core/indexers/IndexerError.hpp"
#include "core/search/IndexerSearchResponse.hpp"

namespace pellora::core {

struct IndexerTestOutcome {
    base::Uuid indexerID;
    // The display name when the test started.
    std::string indexerName;
    std::variant<IndexerTestResult, IndexerError> result;

    const base::Uuid& id() const noexcept { return indexerID; }
    const IndexerTestResult* success() const noexcept { return std::get_if<IndexerTestResult>(&result); }
    const IndexerError* error() const noexcept { return std::get_if<IndexerError>(&result); }

    friend bool operator==(const IndexerTestOutcome&, const IndexerTestOutcome&) = default;
};

}  // namespace pellora::core
