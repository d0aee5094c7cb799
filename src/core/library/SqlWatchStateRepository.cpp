/*
 * Stores how far something has been played and whether it counts as watched. Both writing
 * operations load the row or start a fresh one, change it and save it within a single write, so no
 * other write comes between. Reads and the observed stream query the table directly.
 */
#include "core/library/SqlWatchStateRepository.hpp"

#include <utility>

#include "core/records/ObservationStream.hpp"
#include "core/records/db/SqlConnection.hpp"

namespace pellora::core {

namespace {

// `titleId` is used only for a new row; a stored one keeps its own. The new state is not saved
// here, that is up to the caller.
WatchState storedOrNew(SqlConnection& c, base::Uuid id, base::Uuid titleId, base::Date now) {
    if (auto stored = fetchRecord<WatchState>(c, id)) return *stored;
    return WatchState{.id = id, .titleId = titleId, .positionSeconds = 0, .watched = false, .updatedAt = now};
}

}  // namespace

SqlWatchStateRepository::SqlWatchStateRepository(AppDatabase database, base::DateSource now)
    : m_database(std::move(database)), m_now(std::move(now)) {}

asio::awaitable<std::optional<WatchState>> SqlWatchStateRepository::state(base::Uuid id) {
    co_return co_await m_database.writer()->read([id](SqlConnection& c) { return fetchRecord<WatchState>(c, id); });
}

asio::awaitable<std::vector<WatchState>> SqlWatchStateRepository::states(base::Uuid titleId) {
    co_return co_await m_database.writer()->read(
        [titleId](SqlConnection& c) { return fetchRecords<WatchState>(c, "WHERE titleId = ?", titleId); });
}

asio::awaitable<void> SqlWatchStateRepository::recordProgress(base::Uuid id, base::Uuid titleId, double position,
                                                              std::optional<double> duration, double watchedThreshold) {
    const base::Date now = m_now();
    co_await m_database.writer()->write([=](SqlConnection& c) {
        WatchState state = storedOrNew(c, id, titleId, now);
        state.positionSeconds = position;
        // Without a duration the stored one remains and serves the test below.
        if (duration) state.durationSeconds = duration;
        // With a threshold of 0.9, position 2700 of 3000 seconds counts as watched. A zero
        // duration is skipped to avoid the division, and a lower position later does not clear the
        // flag.
        if (const auto d = state.durationSeconds; d && *d > 0 && position / *d >= watchedThreshold) {
            state.watched = true;
        }
        state.updatedAt = now;
        saveRecord(c, state);
    });
}

asio::awaitable<void> SqlWatchStateRepository::setWatched(base::Uuid id, base::Uuid titleId, bool watched) {
    const base::Date now = m_now();
    co_await m_database.writer()->write([=](SqlConnection& c) {
        WatchState state = storedOrNew(c, id, titleId, now);
        state.watched = watched;
        // Starting over from 0 also keeps the entry out of continueWatching, which needs a
        // position above 0.
        if (!watched) state.positionSeconds = 0;
        state.updatedAt = now;
        saveRecord(c, state);
    });
}

asio::awaitable<std::vector<WatchState>> SqlWatchStateRepository::continueWatching(std::int64_t limit) {
    co_return co_await m_database.writer()->read([limit](SqlConnection& c) {
        return fetchRecords<WatchState>(c, "WHERE watched = 0 AND positionSeconds > 0 ORDER BY updatedAt DESC LIMIT ?",
                                        limit);
    });
}

base::AsyncQueue<std::vector<WatchState>> SqlWatchStateRepository::observeStates(base::Uuid titleId) {
    return observationStream(m_database.writer(), [titleId](SqlConnection& c) {
        return fetchRecords<WatchState>(c, "WHERE titleId = ?", titleId);
    });
}

}  // namespace pellora::core
