#pragma once
// The watch-state repository over the application database. A small value: copies share the one
// database and nothing is cached. The clock gives the `updatedAt` it writes.

#include <functional>

#include "core/library/WatchStateRepository.hpp"
#include "core/records/AppDatabase.hpp"

namespace pellora::core {

class SqlWatchStateRepository final : public WatchStateRepository {
public:
    explicit SqlWatchStateRepository(AppDatabase database, base::DateSource now = base::currentDate);

    asio::awaitable<std::optional<WatchState>> state(base::Uuid id) override;
    asio::awaitable<std::vector<WatchState>> states(base::Uuid titleId) override;
    asio::awaitable<void> recordProgress(base::Uuid id, base::Uuid titleId, double position,
                                         std::optional<double> duration, double watchedThreshold) override;
    asio::awaitable<void> setWatched(base::Uuid id, base::Uuid titleId, bool watched) override;
    asio::awaitable<std::vector<WatchState>> continueWatching(std::int64_t limit) override;
    base::AsyncQueue<std::vector<WatchState>> observeStates(base::Uuid titleId) override;

    const AppDatabase& database() const noexcept { return m_database; }

private:
    AppDatabase m_database;
    base::DateSource m_now;
};

}  // namespace pellora::core
