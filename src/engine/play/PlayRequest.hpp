#pragma once
// What the rest of the application asks the play pipeline to play: the library title's search
// facts, which part of it, the profile to judge releases by, the series' known episodes and the
// origin recorded on every grab. Plain values, free to copy between threads.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/Uuid.hpp"
#include "core/library/TitleKind.hpp"
#include "core/packs/EpisodeRef.hpp"
#include "core/packs/PackSeriesContext.hpp"
#include "core/records/Grab.hpp"
#include "core/release/QualityProfileConfig.hpp"

namespace pellora::engine {

struct PlayTitle {
    base::Uuid id;
    core::TitleKind kind = core::TitleKind::movie;
    std::string name;
    std::optional<std::int64_t> year;
    std::optional<std::int64_t> tmdbID;
    std::optional<std::int64_t> tvdbID;
    std::optional<std::string> imdbID;
    std::vector<std::string> aliases;
    std::optional<double> runtimeMinutes;

    friend bool operator==(const PlayTitle&, const PlayTitle&) = default;
};

// A movie, one episode, or a whole season played from a starting episode.
struct PlayScope {
    struct Movie {
        friend bool operator==(const Movie&, const Movie&) = default;
    };
    struct Episode {
        core::EpisodeRef ref;
        friend bool operator==(const Episode&, const Episode&) = default;
    };
    struct Season {
        std::int64_t number = 0;
        core::EpisodeRef startingAt;
        friend bool operator==(const Season&, const Season&) = default;
    };

    std::variant<Movie, Episode, Season> value;

    static PlayScope movie() { return {Movie{}}; }
    static PlayScope episode(core::EpisodeRef ref) { return {Episode{ref}}; }
    static PlayScope season(std::int64_t number, core::EpisodeRef startingAt) { return {Season{number, startingAt}}; }

    // The episode of `episode`, the starting episode of `season`; none for a movie.
    std::optional<core::EpisodeRef> startEpisode() const;

    friend bool operator==(const PlayScope&, const PlayScope&) = default;
};

struct PlayRequest {
    PlayTitle title;
    PlayScope scope;
    core::QualityProfileConfig profile;
    std::vector<core::PackEpisode> episodes;  // the series' known episodes, for mapping packs
    std::optional<base::Uuid> episodeID;      // the library episode being played
    core::Grab::Origin origin = core::Grab::Origin::stream;
};

}  // namespace pellora::engine

template <>
struct std::hash<pellora::engine::PlayTitle> {
    std::size_t operator()(const pellora::engine::PlayTitle& title) const noexcept;
};
template <>
struct std::hash<pellora::engine::PlayScope> {
    std::size_t operator()(const pellora::engine::PlayScope& scope) const noexcept;
};
