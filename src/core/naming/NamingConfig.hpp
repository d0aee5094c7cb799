#pragma once
// The naming settings of imported files: four templates (movie, episode, daily, anime), the numbering
// of multi-episode files and the character rules. A plain value; stored as a keyed JSON object.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Json.hpp"
#include "base/RawValue.hpp"
#include "core/release/QualityTier.hpp"
#include "core/release/ReleaseVocabulary.hpp"

namespace pellora::core {

struct NamingContext;
struct NamingIssue;
struct RenderedName;

enum class MultiEpisodeStyle { prefixedRange, range, repeated, extend, duplicate };
enum class ColonReplacement { smart, dash, deleteColon, lookalike };
enum class CharacterPolicy { macOS, portable };
enum class SpaceReplacement { dot, underscore, dash };

}  // namespace pellora::core

namespace pellora::base {

template <>
struct RawValueNames<core::MultiEpisodeStyle> {
    static constexpr std::array<std::string_view, 5> names{"prefixedRange", "range", "repeated", "extend", "duplicate"};
};
template <>
struct RawValueNames<core::ColonReplacement> {
    static constexpr std::array<std::string_view, 4> names{"smart", "dash", "delete", "lookalike"};
};
template <>
struct RawValueNames<core::CharacterPolicy> {
    static constexpr std::array<std::string_view, 2> names{"macOS", "portable"};
};
template <>
struct RawValueNames<core::SpaceReplacement> {
    static constexpr std::array<std::string_view, 3> names{".", "_", "-"};
};

}  // namespace pellora::base

namespace pellora::core {

// The text shown for a file holding episodes 1 to 3 of season 1 ("S01E01-E03").
std::string_view example(MultiEpisodeStyle style);

struct NamingConfig {
    static constexpr std::string_view defaultMovieTemplate =
        "{Movie Title} ({Year})/{Movie Title} ({Year}) [{Quality Full}].{ext}";
    static constexpr std::string_view defaultEpisodeTemplate =
        "{Series Title} ({Year})/Season {season:00}/{Series Title} - S{season:00}E{episode:00} - {Episode Title} "
        "[{Quality Full}].{ext}";
    static constexpr std::string_view defaultDailyTemplate =
        "{Series Title} ({Year})/Season {season:00}/{Series Title} - {Air-Date} - {Episode Title} "
        "[{Quality Full}].{ext}";
    static constexpr std::string_view defaultAnimeTemplate =
        "{Series Title} ({Year})/Season {season:00}/{Series Title} - S{season:00}E{episode:00} - {absolute:000} - "
        "{Episode Title} [{Quality Full}].{ext}";

    std::string movieTemplate{defaultMovieTemplate};
    std::string episodeTemplate{defaultEpisodeTemplate};
    std::string dailyTemplate{defaultDailyTemplate};
    std::string animeTemplate{defaultAnimeTemplate};
    MultiEpisodeStyle multiEpisodeStyle = MultiEpisodeStyle::prefixedRange;
    ColonReplacement colon = ColonReplacement::smart;
    CharacterPolicy characters = CharacterPolicy::macOS;
    std::optional<SpaceReplacement> spaces;  // absent keeps spaces
    std::int64_t maxComponentBytes = 255;    // of one path component's UTF-8 form

    static NamingConfig defaults() { return NamingConfig{}; }

    // The movie template for movies; for episodes the daily template when the series is daily and the
    // file has an air date, the anime template when the series is anime and the file has absolute
    // numbers, else the episode template.
    const std::string& templateFor(const NamingContext& context) const;
    // The relative path of a file under this configuration; never fails.
    RenderedName render(const NamingContext& context) const;
    // The issues of all four templates, each issue once, in the order first met.
    std::vector<NamingIssue> validate() const;

    friend bool operator==(const NamingConfig&, const NamingConfig&) = default;
};

// Every key is required except "spaces"; an unknown enumeration text fails the whole read.
void readJson(const base::JsonReader& in, NamingConfig& out);
void writeJson(base::JsonWriter& out, const NamingConfig& value);

// File-name quality labels: "WEBDL-1080p", and the source part before the first "-" ("WEBDL").
std::string_view fileLabel(QualityTier tier);
std::string_view sourceLabel(QualityTier tier);

// The resolution class of a picture size; wide pictures count by their height at 16:9. Nothing unless
// both sides are above 0.
std::optional<Resolution> closestResolution(std::int64_t width, std::int64_t height);

}  // namespace pellora::core
