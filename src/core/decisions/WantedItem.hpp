#pragma once
// What a search or a decision is for: a title under its names, which part of it (a movie, some
// episodes or one whole season) and how long one unit runs. Answers whether a parsed release names
// the title, whether it carries the wanted part, and how many wanted minutes it holds. Plain value.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "core/release/ParsedRelease.hpp"

namespace pellora::core {

class WantedItem {
public:
    struct Movie {
        std::optional<std::int64_t> year;
        friend bool operator==(const Movie&, const Movie&) = default;
    };
    struct Episodes {
        std::optional<std::int64_t> season;
        std::vector<std::int64_t> numbers;
        std::vector<std::int64_t> absolute;
        std::optional<AirDate> airDate;
        friend bool operator==(const Episodes&, const Episodes&) = default;
    };
    struct Season {
        std::int64_t number = 0;  // 0 is the specials season
        friend bool operator==(const Season&, const Season&) = default;
    };
    using Scope = std::variant<Movie, Episodes, Season>;

    struct Exact {
        friend bool operator==(const Exact&, const Exact&) = default;
    };
    struct Pack {
        friend bool operator==(const Pack&, const Pack&) = default;
    };
    struct Mismatch {
        std::string expected;  // what was wanted
        std::string found;     // what the release is
        friend bool operator==(const Mismatch&, const Mismatch&) = default;
    };
    using Match = std::variant<Exact, Pack, Mismatch>;

    std::string title;
    std::vector<std::string> aliases;
    Scope scope;
    std::optional<double> runtimeMinutes;
    std::optional<std::int64_t> episodeCount;

    WantedItem(std::string title, std::vector<std::string> aliases, Scope scope, std::optional<double> runtimeMinutes,
               std::optional<std::int64_t> episodeCount);

    static WantedItem movie(std::string title, std::optional<std::int64_t> year,
                            std::optional<double> runtimeMinutes = std::nullopt, std::vector<std::string> aliases = {});
    static WantedItem episode(std::string title, std::optional<std::int64_t> season, std::vector<std::int64_t> episodes,
                              std::vector<std::int64_t> absolute = {}, std::optional<AirDate> airDate = std::nullopt,
                              std::optional<double> runtimeMinutes = std::nullopt,
                              std::optional<std::int64_t> seasonEpisodeCount = std::nullopt,
                              std::vector<std::string> aliases = {});
    static WantedItem season(std::string title, std::int64_t season,
                             std::optional<std::int64_t> episodeCount = std::nullopt,
                             std::optional<double> runtimeMinutes = std::nullopt,
                             std::vector<std::string> aliases = {});

    bool isMovie() const noexcept { return std::holds_alternative<Movie>(scope); }
    bool isSeason() const noexcept { return std::holds_alternative<Season>(scope); }

    bool matchesTitle(const ParsedRelease& parsed) const;
    Match match(const ParsedRelease& parsed) const;
    std::optional<double> coveredRuntimeMinutes(const ParsedRelease& parsed) const;

    // The title-matching keys, computed once at construction.
    const std::set<std::string>& normalizedTitles() const noexcept { return m_normalizedTitles; }

    friend bool operator==(const WantedItem&, const WantedItem&) = default;

private:
    std::set<std::string> m_normalizedTitles;
};

}  // namespace pellora::core

template <>
struct std::hash<pellora::core::WantedItem> {
    std::size_t operator()(const pellora::core::WantedItem& item) const noexcept;
};
