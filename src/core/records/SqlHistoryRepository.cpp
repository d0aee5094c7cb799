/*
 * Appends history events and reads them back newest first, by entity, by title or across
 * everything. Each query takes a limit that applies after sorting, so the oldest events are the
 * ones left out. Events are only inserted here, not updated or deleted.
 */
#include "core/records/SqlHistoryRepository.hpp"

#include <utility>

#include "base/SecretRedactor.hpp"
#include "core/records/db/Record.hpp"

namespace pellora::core {

SqlHistoryRepository::SqlHistoryRepository(AppDatabase database) : m_database(std::move(database)) {}

asio::awaitable<void> SqlHistoryRepository::append(HistoryEvent event) {
    // Runs before the move below, so the callable holds only the redacted payload.
    event.payload = base::SecretRedactor::redactStrings(event.payload);
    // A named callable: g++ 12 destroys a non-trivial temporary inside co_await twice.
    auto work = [record = std::move(event)](SqlConnection& c) { insertRecord(c, record); };
    co_await m_database.writer()->write(std::move(work));
}

asio::awaitable<std::vector<HistoryEvent>> SqlHistoryRepository::events(HistoryEntityType entityType, std::string id,
                                                                        std::int64_t limit) {
    auto work = [=](SqlConnection& c) {
        // The id is compared as passed in; events built by HistoryEvent::about hold upper-case
        // UUID text.
        return fetchRecords<HistoryEvent>(c, "WHERE entityType = ? AND entityId = ? ORDER BY occurredAt DESC LIMIT ?",
                                          entityType, id, limit);
    };
    co_return co_await m_database.writer()->read(std::move(work));
}

// Matches the event's title column whatever its entity type, so one title's list can mix events
// about different kinds of entity.
asio::awaitable<std::vector<HistoryEvent>> SqlHistoryRepository::events(base::Uuid titleId, std::int64_t limit) {
    co_return co_await m_database.writer()->read([=](SqlConnection& c) {
        return fetchRecords<HistoryEvent>(c, "WHERE titleId = ? ORDER BY occurredAt DESC LIMIT ?", titleId, limit);
    });
}

asio::awaitable<std::vector<HistoryEvent>> SqlHistoryRepository::recent(std::optional<HistoryEventType> type,
                                                                        std::int64_t limit) {
    auto work = [=](SqlConnection& c) {
        // Without a type the query below runs unfiltered. Both branches return the same vector
        // type, which the lambda's deduced return type requires.
        if (type) return fetchRecords<HistoryEvent>(c, "WHERE type = ? ORDER BY occurredAt DESC LIMIT ?", *type, limit);
        return fetchRecords<HistoryEvent>(c, "ORDER BY occurredAt DESC LIMIT ?", limit);
    };
    co_return co_await m_database.writer()->read(std::move(work));
}

}  // namespace pellora::core
