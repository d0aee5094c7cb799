#pragma once
// Request planning: one query and one indexer's capabilities give the search function and the
// ordered request parameters, or a refusal in plain words. Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/indexers/TorznabCapabilities.hpp"
#include "core/indexers/TorznabQuery.hpp"
#include "core/indexers/TorznabSearchFunction.hpp"

namespace pellora::core {

struct IndexerDefinition;

struct TorznabParameter {
    std::string name;
    std::string value;  // not yet percent-encoded

    TorznabParameter(std::string name_, std::string value_) : name(std::move(name_)), value(std::move(value_)) {}

    friend bool operator==(const TorznabParameter&, const TorznabParameter&) = default;
};

struct TorznabRequestPlan {
    TorznabSearchFunction function = TorznabSearchFunction::search;
    std::vector<TorznabParameter> parameters;
    // The query's ids were not usable and the search runs on text instead.
    bool usedTextFallback = false;

    // The value of the first parameter with exactly this name.
    std::optional<std::string> value(std::string_view name) const;

    friend bool operator==(const TorznabRequestPlan&, const TorznabRequestPlan&) = default;
};

namespace TorznabQueryBuilder {

// Throws IndexerError::unsupportedSearch when the indexer cannot run this kind of search.
// `defaultLimit` serves when neither the query nor the capabilities give a limit.
TorznabRequestPlan plan(const TorznabQuery& query, const IndexerDefinition& definition,
                        const TorznabCapabilities& capabilities, std::int64_t defaultLimit);

}  // namespace TorznabQueryBuilder

}  // namespace pellora::core
