/*
 * Maps each search function to three separate spellings through switches, and maps one of them,
 * rawValue, back by searching the list of functions. The spellings differ, so they can't stand in
 * for each other: tvSearch is "tvSearch", "tvsearch" and "tv-search". All of it can run at compile
 * time.
 */
#pragma once
// The three Torznab search functions with their request and capabilities names.

#include <array>
#include <optional>
#include <string_view>

namespace pellora::core {

enum class TorznabSearchFunction { search, tvSearch, movieSearch };

// torznabSearchFunction searches only this list, so a new enumerator must be added here as well as
// to the switches.
inline constexpr std::array<TorznabSearchFunction, 3> allTorznabSearchFunctions = {
    TorznabSearchFunction::search, TorznabSearchFunction::tvSearch, TorznabSearchFunction::movieSearch};

constexpr std::string_view rawValue(TorznabSearchFunction function) noexcept {
    switch (function) {
        case TorznabSearchFunction::search:
            return "search";
        case TorznabSearchFunction::tvSearch:
            return "tvSearch";
        case TorznabSearchFunction::movieSearch:
            return "movieSearch";
    }
    // Reached only by a value that is no enumerator, such as one cast from an integer.
    return {};
}

// The value of "t" in a search request.
constexpr std::string_view tParameter(TorznabSearchFunction function) noexcept {
    switch (function) {
        case TorznabSearchFunction::search:
            return "search";
        case TorznabSearchFunction::tvSearch:
            return "tvsearch";
        case TorznabSearchFunction::movieSearch:
            return "movie";
    }
    return {};
}

// The mode element of the capabilities document.
constexpr std::string_view capsElement(TorznabSearchFunction function) noexcept {
    switch (function) {
        case TorznabSearchFunction::search:
            return "search";
        case TorznabSearchFunction::tvSearch:
            return "tv-search";
        case TorznabSearchFunction::movieSearch:
            return "movie-search";
    }
    return {};
}

// Exact and case-sensitive: "tvSearch" is found, "tvsearch" gives none.
constexpr std::optional<TorznabSearchFunction> torznabSearchFunction(std::string_view raw) noexcept {
    for (auto function : allTorznabSearchFunctions) {
        if (rawValue(function) == raw) return function;
    }
    return std::nullopt;
}

}  // namespace pellora::core
