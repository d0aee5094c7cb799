#pragma once
// What the search coordinator announces about its indexers: one switched off after failing too
// often, or one switched on again with fresh health. A plain value.

#include <cstdint>
#include <string>
#include <variant>

#include "base/Uuid.hpp"
#include "core/indexers/IndexerError.hpp"

namespace pellora::core {

struct IndexerEvent {
    struct AutoDisabled {
        base::Uuid indexerID;
        std::string name;
        // The run of failures at the moment of switching off (at least the threshold).
        std::int64_t consecutiveFailures = 0;
        // The failure that tipped it over.
        IndexerError lastError = IndexerError::cancelled();

        friend bool operator==(const AutoDisabled&, const AutoDisabled&) = default;
    };
    struct Reenabled {
        base::Uuid indexerID;
        std::string name;

        friend bool operator==(const Reenabled&, const Reenabled&) = default;
    };

    std::variant<AutoDisabled, Reenabled> value;

    static IndexerEvent autoDisabled(base::Uuid indexerID, std::string name, std::int64_t consecutiveFailures,
                                     IndexerError lastError) {
        return {AutoDisabled{indexerID, std::move(name), consecutiveFailures, std::move(lastError)}};
    }
    static IndexerEvent reenabled(base::Uuid indexerID, std::string name) {
        return {Reenabled{indexerID, std::move(name)}};
    }

    const AutoDisabled* asAutoDisabled() const noexcept { return std::get_if<AutoDisabled>(&value); }
    const Reenabled* asReenabled() const noexcept { return std::get_if<Reenabled>(&value); }

    friend bool operator==(const IndexerEvent&, const IndexerEvent&) = default;
};

}  // namespace pellora::core
