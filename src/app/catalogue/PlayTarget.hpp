#pragma once
// What the user asked to play: a title (a movie itself, the next episode of a series), one named
// episode, or a season from a named episode or from its next episode to watch. Every case names the
// title first. A plain value; any thread.

#include <cstdint>
#include <optional>
#include <variant>

#include "base/Uuid.hpp"

namespace pellora::app {

struct PlayTarget {
    struct Title {
        base::Uuid titleID;
        friend bool operator==(const Title&, const Title&) = default;
    };
    struct Episode {
        base::Uuid titleID;
        std::int64_t season = 0;
        std::int64_t episode = 0;
        friend bool operator==(const Episode&, const Episode&) = default;
    };
    struct Season {
        base::Uuid titleID;
        std::int64_t season = 0;
        std::optional<std::int64_t> startingAt;
        friend bool operator==(const Season&, const Season&) = default;
    };

    std::variant<Title, Episode, Season> value;

    static PlayTarget title(base::Uuid id) { return {Title{id}}; }
    static PlayTarget episode(base::Uuid id, std::int64_t season, std::int64_t episode) {
        return {Episode{id, season, episode}};
    }
    static PlayTarget season(base::Uuid id, std::int64_t season, std::optional<std::int64_t> startingAt) {
        return {Season{id, season, startingAt}};
    }

    const base::Uuid& titleID() const {
        return std::visit([](const auto& target) -> const base::Uuid& { return target.titleID; }, value);
    }

    friend bool operator==(const PlayTarget&, const PlayTarget&) = default;
};

}  // namespace pellora::app
