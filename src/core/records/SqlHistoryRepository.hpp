#pragma once
// The history repository over the application database. A small value: copies share the one
// database and nothing is cached. The strings of a payload pass the secret redactor before they
// are stored.

#include "core/records/AppDatabase.hpp"
#include "core/records/HistoryRepository.hpp"

namespace pellora::core {

class SqlHistoryRepository final : public HistoryRepository {
public:
    explicit SqlHistoryRepository(AppDatabase database);

    using HistoryRepository::events;
    asio::awaitable<void> append(HistoryEvent event) override;
    asio::awaitable<std::vector<HistoryEvent>> events(HistoryEntityType entityType, std::string id,
                                                      std::int64_t limit) override;
    asio::awaitable<std::vector<HistoryEvent>> events(base::Uuid titleId, std::int64_t limit) override;
    asio::awaitable<std::vector<HistoryEvent>> recent(std::optional<HistoryEventType> type,
                                                      std::int64_t limit) override;

private:
    AppDatabase m_database;
};

}  // namespace pellora::core
