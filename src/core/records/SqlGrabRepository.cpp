/*
 * Saves grabs and reads them back by title or by id through the shared database writer. A save
 * stamps and redacts its own copy of the grab first, then hands it to the write.
 */
#include "core/records/SqlGrabRepository.hpp"

#include <utility>

#include "base/SecretRedactor.hpp"
#include "core/records/db/Record.hpp"

namespace pellora::core {

SqlGrabRepository::SqlGrabRepository(AppDatabase database, base::DateSource now)
    : m_database(std::move(database)), m_now(std::move(now)) {}

asio::awaitable<void> SqlGrabRepository::save(Grab grab) {
    // Replaces whatever `updatedAt` the caller had set; the caller's own grab keeps its old value,
    // as the parameter is a copy.
    grab.updatedAt = m_now();
    grab.reason = base::SecretRedactor::redactStrings(grab.reason);
    // A named callable: g++ 12 destroys a non-trivial temporary inside co_await twice.
    auto work = [record = std::move(grab)](SqlConnection& c) { saveRecord(c, record); };
    co_await m_database.writer()->write(std::move(work));
}

asio::awaitable<std::vector<Grab>> SqlGrabRepository::grabs(base::Uuid titleId, std::int64_t limit) {
    co_return co_await m_database.writer()->read([titleId, limit](SqlConnection& c) {
        // Sorting comes before the limit, so the newest grabs are kept.
        return fetchRecords<Grab>(c, "WHERE titleId = ? ORDER BY createdAt DESC LIMIT ?", titleId, limit);
    });
}

asio::awaitable<std::optional<Grab>> SqlGrabRepository::grab(base::Uuid id) {
    co_return co_await m_database.writer()->read([id](SqlConnection& c) { return fetchRecord<Grab>(c, id); });
}

}  // namespace pellora::core
