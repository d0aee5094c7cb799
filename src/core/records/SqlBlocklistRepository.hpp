#pragma once
// The blocklist repository over the application database. A small value: copies share the one
// database and nothing is cached. A reason passes the secret redactor before it is stored.

#include "core/records/AppDatabase.hpp"
#include "core/records/BlocklistRepository.hpp"

namespace pellora::core {

class SqlBlocklistRepository final : public BlocklistRepository {
public:
    explicit SqlBlocklistRepository(AppDatabase database);

    asio::awaitable<void> add(BlocklistEntry entry) override;
    asio::awaitable<std::vector<BlocklistEntry>> entries(base::Uuid titleId) override;
    asio::awaitable<void> remove(base::Uuid id) override;

private:
    AppDatabase m_database;
};

}  // namespace pellora::core
