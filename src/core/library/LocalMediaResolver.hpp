#pragma once
// Finds the newest imported file of a movie or an episode that still exists on disk, so it can be
// played directly instead of streamed. A small value over the application database; it never
// writes and caches nothing. The query runs as one read; the existence checks run afterwards on
// the caller's task.

#include <filesystem>
#include <optional>

#include <asio/awaitable.hpp>

#include "base/Uuid.hpp"
#include "core/records/AppDatabase.hpp"

namespace pellora::core {

class LocalMediaResolver {
public:
    explicit LocalMediaResolver(AppDatabase database) : m_database(std::move(database)) {}

    // For a movie pass no episode id (every file of the title counts); for an episode the series'
    // id and the episode's. The stored path of the newest file (import time, then creation time,
    // then id) at which a non-directory exists; none when there is none.
    asio::awaitable<std::optional<std::filesystem::path>> file(base::Uuid titleId, std::optional<base::Uuid> episodeId);

private:
    AppDatabase m_database;
};

}  // namespace pellora::core
