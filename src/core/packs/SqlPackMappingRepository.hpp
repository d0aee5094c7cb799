/*
 * Implements the repository as coroutines that hand their SQL to the database's writer. An asio
 * awaitable starts only when awaited, so a call whose result is dropped changes nothing, and the
 * repository must outlive any operation still running.
 */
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

    asio::awaitable<std::vector<PackFileMapping>> mappings(base::InfoHash infoHash) override;
    // Arguments come by value so that the coroutine's frame owns them across suspension.
    asio::awaitable<void> applyAutomatic(base::InfoHash infoHash, std::vector<PackFileMapping> mappings) override;
    asio::awaitable<void> correct(base::InfoHash infoHash, base::FileIndex fileIndex,
                                  std::vector<base::Uuid> episodeIds, PackFileRole role) override;
    asio::awaitable<std::vector<PackFileMapping>> mappingsForEpisode(base::Uuid episodeId) override;
    asio::awaitable<void> removeAll(base::InfoHash infoHash) override;

private:
    AppDatabase m_database;
    // Supplies the time for applyAutomatic and correct; a caller can pass a fixed clock.
    base::DateSource m_now;
};

}  // namespace pellora::core
