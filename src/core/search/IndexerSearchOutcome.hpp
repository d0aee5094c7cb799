#pragma once
// What one indexer contributed to one coordinated search: the number of releases it returned, or
// why it failed, with the time the coordinator measured. A plain value.

#include <cstdint>
#include <string>
#include <variant>

#include "base/Uuid.hpp"
#include "core/indexers/IndexerError.hpp"

namespace pellora::core {

struct IndexerSearchOutcome {
    class Status {
    public:
        static Status success(std::int64_t releaseCount) { return Status(releaseCount); }
        static Status failure(IndexerError error) { return Status(std::move(error)); }

        bool isSuccess() const noexcept { return std::holds_alternative<std::int64_t>(m_value); }
        // Releases before de-duplication; 0 for a failure.
        std::int64_t releaseCount() const noexcept { return isSuccess() ? std::get<std::int64_t>(m_value) : 0; }
        // The failure; none for a success.
        const IndexerError* error() const noexcept { return std::get_if<IndexerError>(&m_value); }

        friend bool operator==(const Status&, const Status&) = default;

    private:
        explicit Status(std::int64_t releaseCount) : m_value(releaseCount) {}
        explicit Status(IndexerError error) : m_value(std::move(error)) {}
        std::variant<std::int64_t, IndexerError> m_value;
    };

    base::Uuid indexerID;
    // The display name when the search started.
    std::string indexerName;
    Status status;
    // Seconds, never negative; measured for failures too.
    double latency = 0;
    // From the indexer's answer; 0 and false for a failure.
    std::int64_t skippedItems = 0;
    bool isPartial = false;

    const base::Uuid& id() const noexcept { return indexerID; }

    friend bool operator==(const IndexerSearchOutcome&, const IndexerSearchOutcome&) = default;
};

}  // namespace pellora::core
