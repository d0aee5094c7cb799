#pragma once
// What the library knows about the series a pack is mapped against: its titles, its episodes and the
// seasons the pack should hold, with hash lookups derived once at construction. A plain value for one
// mapping.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/packs/EpisodeRef.hpp"
#include "core/release/ReleaseVocabulary.hpp"

namespace pellora::core {

struct PackEpisode {
    EpisodeRef ref;
    std::optional<std::int64_t> absolute;  // counted across seasons
    std::optional<AirDate> airDate;
    std::optional<std::string> title;
    bool isAired = false;

    friend bool operator==(const PackEpisode&, const PackEpisode&) = default;
};

struct PackSeriesContext {
    PackSeriesContext(std::string title, std::vector<std::string> aliases, std::vector<PackEpisode> episodes,
                      std::set<std::int64_t> targetSeasons);

    std::string title;
    std::vector<std::string> aliases;
    std::vector<PackEpisode> episodes;
    std::set<std::int64_t> targetSeasons;

    // Derived from `episodes` once; later changes to `episodes` do not reach them.
    std::unordered_map<EpisodeRef, PackEpisode> byRef;
    std::unordered_map<std::int64_t, EpisodeRef> byAbsolute;  // season 0 left out
    std::unordered_map<AirDate, EpisodeRef> byDate;
    std::unordered_map<std::string, EpisodeRef> byTitle;  // normalised titles of 4+ characters, unique only
    std::set<std::int64_t> regularSeasons;                // season 0 left out

    bool contains(const EpisodeRef& ref) const { return byRef.contains(ref); }
};

}  // namespace pellora::core
