#pragma once
// The indexer repository over the application database. A small value: copies share the one
// database and nothing is cached. The credentials written into an indexer's address (see
// IndexerQuerySecrets) always move into the secret store, on the database's writer thread (the
// store blocks on its file), and never reach the database.

#include <functional>
#include <memory>

#include "core/records/AppDatabase.hpp"
#include "core/records/IndexerRepository.hpp"
#include "core/records/SecretStore.hpp"

namespace pellora::core {

class SqlIndexerRepository final : public IndexerRepository {
public:
    // Throws std::invalid_argument without a secret store.
    SqlIndexerRepository(AppDatabase database, std::shared_ptr<SecretStore> secrets,
                         base::DateSource now = base::currentDate);

    asio::awaitable<std::vector<Indexer>> all() override;
    asio::awaitable<std::optional<Indexer>> indexer(base::Uuid id) override;
    asio::awaitable<void> upsert(Indexer indexer) override;
    asio::awaitable<void> setEnabled(base::Uuid id, bool enabled) override;
    asio::awaitable<void> recordSearchOutcome(base::Uuid id, bool succeeded, std::int64_t threshold, double disableFor,
                                              base::Date now) override;
    asio::awaitable<void> remove(base::Uuid id) override;

    const AppDatabase& database() const noexcept { return m_database; }

private:
    AppDatabase m_database;
    std::shared_ptr<SecretStore> m_secrets;
    base::DateSource m_now;
};

}  // namespace pellora::core
