#pragma once
// Playback progress of every playable item (a movie, or one episode). Every operation is one read
// or one write transaction of the application database; callers may use it from any task.

#include <cstdint>
#include <optional>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/async/AsyncQueue.hpp"

#include "base/Uuid.hpp"
#include "core/library/WatchState.hpp"

namespace pellora::core {

class WatchStateRepository {
public:
    virtual ~WatchStateRepository() = default;

    virtual asio::awaitable<std::optional<WatchState>> state(base::Uuid id) = 0;
    // Every state of the title, in no defined order.
    virtual asio::awaitable<std::vector<WatchState>> states(base::Uuid titleId) = 0;
    // Stores the position (and the duration when given); marks the item watched once position /
    // duration reaches `watchedThreshold`. Nothing here un-watches an item. A new row takes
    // `titleId`; an existing one keeps its own.
    virtual asio::awaitable<void> recordProgress(base::Uuid id, base::Uuid titleId, double position,
                                                 std::optional<double> duration, double watchedThreshold) = 0;
    // Marking unwatched also forgets the position.
    virtual asio::awaitable<void> setWatched(base::Uuid id, base::Uuid titleId, bool watched) = 0;
    // Unwatched items with a position, most recently updated first.
    virtual asio::awaitable<std::vector<WatchState>> continueWatching(std::int64_t limit) = 0;
    // The title's states at once, then afresh after every committed change to them (only the
    // newest undelivered array is kept). Never fails: a failing fetch ends the stream.
    virtual base::AsyncQueue<std::vector<WatchState>> observeStates(base::Uuid titleId) = 0;
};

}  // namespace pellora::core
