#pragma once
// The pack mapping repository over the application database's `packFileMapping` table.

#include <functional>

#include "base/Date.hpp"
#include "core/packs/PackMappingRepository.hpp"
#include "core/records/AppDatabase.hpp"

namespace pellora::core {

class SqlPackMappingRepository final : public PackMappingRepository {
public:
    explicit SqlPackMappingRepository(AppDatabase database, base::DateSource now = base::currentDate);

    asio::awaitable<std::vector<PackFileMapping>> mappings(std::string infoHash) override;
    asio::awaitable<void> applyAutomatic(std::string infoHash, std::vector<PackFileMapping> mappings) override;
    asio::awaitable<void> correct(std::string infoHash, std::int64_t fileIndex, std::vector<base::Uuid> episodeIds,
                                  PackFileRole role) override;
    asio::awaitable<std::vector<PackFileMapping>> mappingsForEpisode(base::Uuid episodeId) override;
    asio::awaitable<void> removeAll(std::string infoHash) override;

private:
    AppDatabase m_database;
    base::DateSource m_now;
};

}  // namespace pellora::core
