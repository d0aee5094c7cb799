#pragma once
// A season and its episodes as the catalogue describes them, handed to adding and merging. The
// drafts' `monitored` flags are wishes read only by the monitoring rules (the season's as its gate,
// an episode's under the `specific` mode); they are never copied into rows.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Date.hpp"

namespace pellora::core {

struct EpisodeDraft {
    std::int64_t episodeNumber = 0;
    std::optional<std::int64_t> absoluteNumber;
    std::optional<base::Date> airDate;
    std::optional<std::string> title;
    std::optional<std::int64_t> runtime;  // minutes
    std::optional<std::int64_t> tvdbId;
    bool monitored = false;
};

struct SeasonDraft {
    std::int64_t seasonNumber = 0;
    bool monitored = false;
    std::vector<EpisodeDraft> episodes;
};

}  // namespace pellora::core
