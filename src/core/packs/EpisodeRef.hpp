#pragma once
// The identity of one episode of a series: a season (0 holds the specials) and an episode number,
// written "S01E02". A movie is streamed as season 1, episode 1. A plain value.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pellora::core {

struct EpisodeRef {
    std::int64_t season = 0;
    std::int64_t episode = 0;

    // "S01E02" in either case, leading zeros allowed; nothing for any other text.
    static std::optional<EpisodeRef> parse(std::string_view text);
    // "S", the season, "E", the episode, each number with a leading zero when it is 9 or less.
    std::string description() const;

    friend auto operator<=>(const EpisodeRef&, const EpisodeRef&) = default;
};

}  // namespace pellora::core

template <>
struct std::hash<pellora::core::EpisodeRef> {
    std::size_t operator()(const pellora::core::EpisodeRef& ref) const noexcept {
        return std::hash<std::int64_t>{}(ref.season) * 1000003u ^ std::hash<std::int64_t>{}(ref.episode);
    }
};
