#pragma once
// The stored playback progress of one playable item (table `watchState`): `id` is a movie's title
// id or an episode id, `titleId` the movie or the episode's series. At most one row per item.

#include <optional>
#include <tuple>

#include "base/Date.hpp"
#include "base/Uuid.hpp"
#include "core/records/db/Record.hpp"

namespace pellora::core {

struct WatchState {
    base::Uuid id;
    base::Uuid titleId;
    double positionSeconds = 0;
    std::optional<double> durationSeconds;
    bool watched = false;
    base::Date updatedAt;

    friend bool operator==(const WatchState&, const WatchState&) = default;
};

template <>
struct RecordTraits<WatchState> {
    static constexpr std::string_view table = "watchState";
    static constexpr std::size_t keyCount = 1;
    static constexpr auto fields =
        std::make_tuple(column("id", &WatchState::id), column("titleId", &WatchState::titleId),
                        column("positionSeconds", &WatchState::positionSeconds),
                        column("durationSeconds", &WatchState::durationSeconds),
                        column("watched", &WatchState::watched), column("updatedAt", &WatchState::updatedAt));
};

}  // namespace pellora::core
