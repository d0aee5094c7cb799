#pragma once
// The health issue repository over the application database. A small value: copies share the one
// database and nothing is cached. A message passes the secret redactor before it is stored.

#include <functional>

#include "core/records/AppDatabase.hpp"
#include "core/records/HealthIssueRepository.hpp"

namespace pellora::core {

class SqlHealthIssueRepository final : public HealthIssueRepository {
public:
    explicit SqlHealthIssueRepository(AppDatabase database, base::DateSource now = base::currentDate);

    asio::awaitable<HealthIssue> report(std::string code, HealthIssue::Severity severity, std::string message,
                                        std::optional<std::string> fixAction,
                                        std::optional<std::string> entityId) override;
    asio::awaitable<void> resolve(std::string code, std::optional<std::string> entityId) override;
    asio::awaitable<std::vector<HealthIssue>> active() override;

private:
    AppDatabase m_database;
    base::DateSource m_now;
};

}  // namespace pellora::core
