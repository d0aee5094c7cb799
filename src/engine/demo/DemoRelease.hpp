#pragma once
// One search result of the demo indexer: a release the demo swarm seeds (or the one it never
// seeds), as the fixture feed lists it. A plain value.

#include <cstdint>
#include <optional>
#include <string>

#include "base/InfoHash.hpp"

namespace pellora::engine {

struct DemoRelease {
    enum class Kind { tv, movie };

    Kind kind = Kind::tv;
    std::string title;  // the release name, also the magnet's display name
    std::string guid;   // "demo-" and the first 12 digits of the info hash
    base::InfoHash infoHash;
    std::int64_t size = 0;
    std::int64_t seeders = 0;
    std::string magnet;
    // An episode has both, a season pack only the season, the film neither.
    std::optional<std::int64_t> season;
    std::optional<std::int64_t> episode;

    friend bool operator==(const DemoRelease&, const DemoRelease&) = default;
};

}  // namespace pellora::engine
