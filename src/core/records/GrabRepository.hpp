#pragma once
// Stores and lists the grabs (decisions to download, stream or skip a release) of each title. Every
// operation is one read or one write transaction; callers may use it from any task.

#include <cstdint>
#include <optional>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/Uuid.hpp"
#include "core/records/Grab.hpp"

namespace pellora::core {

class GrabRepository {
public:
    virtual ~GrabRepository() = default;

    // Updates the row with the grab's id, or inserts it; `updatedAt` becomes now.
    virtual asio::awaitable<void> save(Grab grab) = 0;
    // Newest first (createdAt); a negative limit lists every grab of the title.
    virtual asio::awaitable<std::vector<Grab>> grabs(base::Uuid titleId, std::int64_t limit) = 0;
    virtual asio::awaitable<std::optional<Grab>> grab(base::Uuid id) = 0;
};

}  // namespace pellora::core
