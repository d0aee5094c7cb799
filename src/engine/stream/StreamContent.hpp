#pragma once
// What a stream is for: a series, whose torrent files are mapped against its facts, or a movie,
// which always streams, plans and reports as the one episode S01E01. A plain value.

#include <string>
#include <variant>

#include "core/packs/EpisodeRef.hpp"
#include "core/packs/PackSeriesContext.hpp"

namespace pellora::engine {

struct StreamContent {
    struct Series {
        core::PackSeriesContext context;
    };
    struct Movie {
        std::string title;
    };

    std::variant<Series, Movie> value;

    static constexpr core::EpisodeRef movieEpisode{1, 1};

    static StreamContent series(core::PackSeriesContext context) { return {Series{std::move(context)}}; }
    static StreamContent movie(std::string title) { return {Movie{std::move(title)}}; }

    bool isMovie() const noexcept { return std::holds_alternative<Movie>(value); }
};

}  // namespace pellora::engine
