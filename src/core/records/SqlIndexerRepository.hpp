#pragma once
// The indexer repository over the application database. A small value: copies share the one
// database and nothing is cached. When given a secret store, an API key written into an indexer's
// address (apikey, api_key, passkey, token, password) is moved into the store, when no key is
// stored yet, and never reaches the database.

#include <functional>
#include <memory>

#include "core/records/AppDatabase.hpp"
#include "core/records/IndexerRepository.hpp"
#include "core/records/SecretStore.hpp"

namespace pellora::core {

class SqlIndexerRepository final : public IndexerRepository {
public:
    using Now = std::function<base::Date()>;

    explicit SqlIndexerRepository(AppDatabase database, std::shared_ptr<SecretStore> secrets = nullptr,
                                  Now now = base::currentDate);

    asio::awaitable<std::vector<Indexer>> all() override;
    asio::awaitable<std::optional<Indexer>> indexer(base::Uuid id) override;
    asio::awaitable<void> upsert(Indexer indexer) override;
    asio::awaitable<void> setEnabled(base::Uuid id, bool enabled) override;
    asio::awaitable<void> recordSearchOutcome(base::Uuid id, bool succeeded, std::int64_t threshold,
                                              double disableFor, base::Date now) override;
    asio::awaitable<void> remove(base::Uuid id) override;

    const AppDatabase& database() const noexcept { return m_database; }

    // The address without its secret query items, and the value of the first of them (absent when
    // there is none or the address does not parse; the address is then returned as given).
    struct SplitAddress {
        std::string address;
        std::optional<std::string> secret;
    };
    static SplitAddress withoutSecrets(const std::string& address);

private:
    AppDatabase m_database;
    std::shared_ptr<SecretStore> m_secrets;
    Now m_now;
};

}  // namespace pellora::core
