#pragma once
// Lists, reads, stores, switches and deletes the stored indexers, and records the outcome of each
// search, which is where a repeatedly failing indexer is disabled for a while. Every operation is
// one read or one write transaction of the application database; callers may use it from any task.

#include <cstdint>
#include <optional>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/Date.hpp"
#include "base/Uuid.hpp"
#include "core/records/Indexer.hpp"

namespace pellora::core {

class IndexerRepository {
public:
    virtual ~IndexerRepository() = default;

    // By priority, then name in byte order (upper case before lower case).
    virtual asio::awaitable<std::vector<Indexer>> all() = 0;
    virtual asio::awaitable<std::optional<Indexer>> indexer(base::Uuid id) = 0;
    // Stores a copy with `updatedAt` set to now; every column takes the copy's value.
    virtual asio::awaitable<void> upsert(Indexer indexer) = 0;
    // Leaves the counters and the disable window as they are; an unknown id changes nothing.
    virtual asio::awaitable<void> setEnabled(base::Uuid id, bool enabled) = 0;
    // A success clears the counter and the window; the failure that reaches max(threshold, 1) on an
    // enabled indexer opens a window of max(disableFor, 60) seconds from `now`. Unknown id: nothing.
    virtual asio::awaitable<void> recordSearchOutcome(base::Uuid id, bool succeeded, std::int64_t threshold,
                                                      double disableFor, base::Date now) = 0;
    // The secret-store entry of the indexer is not touched.
    virtual asio::awaitable<void> remove(base::Uuid id) = 0;
};

}  // namespace pellora::core
