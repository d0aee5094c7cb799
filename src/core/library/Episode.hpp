#pragma once
// One episode of a series in the library (table `episode`), unique per title, season number and
// episode number. Its `titleId` and `seasonNumber` equal those of its season (kept by the writers).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "base/Date.hpp"
#include "base/Uuid.hpp"
#include "core/records/db/Record.hpp"

namespace pellora::core {

struct Episode {
    base::Uuid id;
    base::Uuid titleId;
    base::Uuid seasonId;
    std::int64_t seasonNumber = 0;
    std::int64_t episodeNumber = 0;
    std::optional<std::int64_t> absoluteNumber;
    std::optional<base::Date> airDate;
    bool monitored = true;
    std::optional<std::string> title;
    std::optional<std::int64_t> runtime;  // minutes
    std::optional<std::int64_t> tvdbId;
    base::Date createdAt;
    base::Date updatedAt;

    friend bool operator==(const Episode&, const Episode&) = default;
};

template <>
struct RecordTraits<Episode> {
    static constexpr std::string_view table = "episode";
    static constexpr std::size_t keyCount = 1;
    static constexpr auto fields = std::make_tuple(
        column("id", &Episode::id), column("titleId", &Episode::titleId), column("seasonId", &Episode::seasonId),
        column("seasonNumber", &Episode::seasonNumber), column("episodeNumber", &Episode::episodeNumber),
        column("absoluteNumber", &Episode::absoluteNumber), column("airDate", &Episode::airDate),
        column("monitored", &Episode::monitored), column("title", &Episode::title),
        column("runtime", &Episode::runtime), column("tvdbId", &Episode::tvdbId),
        column("createdAt", &Episode::createdAt), column("updatedAt", &Episode::updatedAt));
};

}  // namespace pellora::core
