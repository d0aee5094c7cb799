#pragma once
// The grab repository over the application database. A small value: copies share the one database
// and nothing is cached. The clock gives the `updatedAt` it writes. The strings of a decision log
// pass the secret redactor before they are stored.

#include <functional>

#include "core/records/AppDatabase.hpp"
#include "core/records/GrabRepository.hpp"

namespace pellora::core {

class SqlGrabRepository final : public GrabRepository {
public:
    explicit SqlGrabRepository(AppDatabase database, base::DateSource now = base::currentDate);

    asio::awaitable<void> save(Grab grab) override;
    asio::awaitable<std::vector<Grab>> grabs(base::Uuid titleId, std::int64_t limit) override;
    asio::awaitable<std::optional<Grab>> grab(base::Uuid id) override;

private:
    AppDatabase m_database;
    base::DateSource m_now;
};

}  // namespace pellora::core
