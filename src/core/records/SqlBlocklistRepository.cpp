/*
 * Stores, lists and deletes blocklist entries by handing small callables to the shared database
 * writer. Their captures are held by value, so they do not depend on the caller's variables while
 * the coroutine is suspended.
 */
#include "core/records/SqlBlocklistRepository.hpp"

#include <utility>

#include "base/SecretRedactor.hpp"
#include "core/records/db/Record.hpp"

namespace pellora::core {

SqlBlocklistRepository::SqlBlocklistRepository(AppDatabase database) : m_database(std::move(database)) {}

asio::awaitable<void> SqlBlocklistRepository::add(BlocklistEntry entry) {
    // Must come before the entry is moved into the callable, which inserts exactly what it holds.
    entry.reason = base::SecretRedactor::redactQueryValues(entry.reason);
    // A named callable: g++ 12 destroys a non-trivial temporary inside co_await twice.
    auto work = [record = std::move(entry)](SqlConnection& c) { insertRecord(c, record); };
    co_await m_database.writer()->write(std::move(work));
}

asio::awaitable<std::vector<BlocklistEntry>> SqlBlocklistRepository::entries(base::Uuid titleId) {
    co_return co_await m_database.writer()->read([titleId](SqlConnection& c) {
        // Newest entries come first.
        return fetchRecords<BlocklistEntry>(c, "WHERE titleId = ? ORDER BY createdAt DESC", titleId);
    });
}

asio::awaitable<void> SqlBlocklistRepository::remove(base::Uuid id) {
    co_await m_database.writer()->write([id](SqlConnection& c) { deleteRecord<BlocklistEntry>(c, id); });
}

}  // namespace pellora::core
