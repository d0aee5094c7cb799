#pragma once
// Stores and lists the releases blocked for each title. Every operation is one read or one write
// transaction; callers may use it from any task.

#include <vector>

#include <asio/awaitable.hpp>

#include "base/Uuid.hpp"
#include "core/records/BlocklistEntry.hpp"

namespace pellora::core {

class BlocklistRepository {
public:
    virtual ~BlocklistRepository() = default;

    // Inserts the entry unchanged; fails when its id is already stored.
    virtual asio::awaitable<void> add(BlocklistEntry entry) = 0;
    // Newest first (createdAt), every entry of the title.
    virtual asio::awaitable<std::vector<BlocklistEntry>> entries(base::Uuid titleId) = 0;
    // An id without a row is no error.
    virtual asio::awaitable<void> remove(base::Uuid id) = 0;
};

}  // namespace pellora::core
