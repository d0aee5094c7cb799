#pragma once
// The append-only log of what happened to the library and its downloads, read newest first by
// entity, by title or by kind. A negative limit means no limit. Every operation is one read or one
// write transaction; callers may use it from any task.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/Uuid.hpp"
#include "core/records/HistoryEvent.hpp"

namespace pellora::core {

class HistoryRepository {
public:
    virtual ~HistoryRepository() = default;

    // Inserts the event unchanged; an id already stored fails.
    virtual asio::awaitable<void> append(HistoryEvent event) = 0;
    virtual asio::awaitable<std::vector<HistoryEvent>> events(HistoryEntityType entityType, std::string id,
                                                              std::int64_t limit) = 0;
    virtual asio::awaitable<std::vector<HistoryEvent>> events(base::Uuid titleId, std::int64_t limit) = 0;
    virtual asio::awaitable<std::vector<HistoryEvent>> recent(std::optional<HistoryEventType> type,
                                                              std::int64_t limit) = 0;

    // The entity named by its UUID, as writers store it: upper-case text.
    asio::awaitable<std::vector<HistoryEvent>> events(HistoryEntityType entityType, base::Uuid id, std::int64_t limit) {
        return events(entityType, id.upperText(), limit);
    }
};

}  // namespace pellora::core
