#pragma once
// The indexer repository over the application database. A small value: copies share the one
// database and nothing is cached. The credentials written into an indexer's address (see
// IndexerQuerySecrets) always move into the secret store, on the database's writer thread (the
// store blocks on its file), and never reach the database; a write the database refuses puts the
// accounts it touched back as they were.

#include <functional>
#include <memory>
#include <optional>
#include <string>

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

    // Changes one stored row's challenge-solver address (none: direct; its user information moved
    // into the secret store), leaving every other column as the database holds it. Nothing happens
    // for an id that is not stored.
    asio::awaitable<void> setFlareSolverrURL(base::Uuid id, std::optional<std::string> url);
    // Changes one stored row's address (its credentials moved out as `upsert` does) and turns it
    // on, leaving the search outcome columns alone. False for an id that is not stored.
    asio::awaitable<bool> updateAddress(base::Uuid id, std::string baseURL, bool enabled);

    // Moves the credentials that rows stored by an older version still carry in their addresses
    // (the challenge solver's user information above all) into the secret store, as `upsert` would.
    // Returns how many rows changed.
    asio::awaitable<std::size_t> moveOutStoredCredentials();

    const AppDatabase& database() const noexcept { return m_database; }

private:
    AppDatabase m_database;
    std::shared_ptr<SecretStore> m_secrets;
    base::DateSource m_now;
};

}  // namespace pellora::core
