/*
 * Keeps at most one open health issue per code and entity as reports come in, and closes it on
 * request. A repeated report refreshes the open row, while a report after a resolve starts a new
 * row, so resolved rows stay as they were. The active list is the rows with no resolution time.
 */
#include "core/records/SqlHealthIssueRepository.hpp"

#include <utility>

#include "base/SecretRedactor.hpp"
#include "core/records/db/Record.hpp"

namespace pellora::core {

SqlHealthIssueRepository::SqlHealthIssueRepository(AppDatabase database, base::DateSource now)
    : m_database(std::move(database)), m_now(std::move(now)) {}

asio::awaitable<HealthIssue> SqlHealthIssueRepository::report(std::string code, HealthIssue::Severity severity,
                                                              std::string message, std::optional<std::string> fixAction,
                                                              std::optional<std::string> entityId) {
    // Read once, so a new issue starts with equal creation and update times.
    const base::Date now = m_now();
    message = base::SecretRedactor::redactQueryValues(message);
    // A named callable: g++ 12 destroys a non-trivial temporary inside co_await twice.
    auto work = [=](SqlConnection& c) {
        // `IS` also matches null with null; with `=` an issue without an entity would never be
        // found, and every report would add a row. The lookup and the save share one write call.
        auto open = fetchRecords<HealthIssue>(c, "WHERE code = ? AND entityId IS ? AND resolvedAt IS NULL LIMIT 1",
                                              code, entityId);
        // An open issue keeps its id and creation time; only the fields set below change.
        HealthIssue issue =
            open.empty() ? HealthIssue{.id = base::Uuid::random(), .code = code, .entityId = entityId, .createdAt = now}
                         : open.front();
        issue.severity = severity;
        issue.message = message;
        issue.fixAction = fixAction;
        issue.resolvedAt.reset();
        issue.updatedAt = now;
        saveRecord(c, issue);
        return issue;
    };
    co_return co_await m_database.writer()->write(std::move(work));
}

asio::awaitable<void> SqlHealthIssueRepository::resolve(std::string code, std::optional<std::string> entityId) {
    const base::Date resolvedAt = m_now();
    const base::Date updatedAt = m_now();
    auto work = [=](SqlConnection& c) {
        // Rows already resolved are left out, so a second resolve does not move their time. With
        // no open issue the statement changes nothing.
        c.cached(
             "UPDATE healthIssue SET resolvedAt = ?, updatedAt = ? WHERE code = ? AND entityId IS ? AND "
             "resolvedAt IS NULL")
            .bindAll(resolvedAt, updatedAt, code, entityId)
            .run();
    };
    co_await m_database.writer()->write(std::move(work));
}

asio::awaitable<std::vector<HealthIssue>> SqlHealthIssueRepository::active() {
    co_return co_await m_database.writer()->read([](SqlConnection& c) {
        // The order follows the stored value of the severity, so a change to how it is stored can
        // change this list.
        return fetchRecords<HealthIssue>(c, "WHERE resolvedAt IS NULL ORDER BY severity DESC, createdAt DESC");
    });
}

}  // namespace pellora::core
