#pragma once
// A portable set of custom formats and quality profiles, moved between installations as JSON. Inside
// a bundle, profiles refer to formats by name; importing (`materialize`) gives every format and
// profile a fresh id and re-links the scores by name, with warnings for what cannot be used.
// Plain values.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Json.hpp"
#include "core/decisions/CustomFormatConfig.hpp"
#include "core/release/QualityProfileConfig.hpp"

namespace pellora::core {

struct FormatBundle {
    static constexpr std::int64_t currentSchemaVersion = 1;

    // A quality profile in portable form; the defaults are those of a member missing on reading.
    struct Profile {
        std::string name;
        std::vector<QualityTier> allowed;
        std::optional<QualityTier> cutoff;
        bool upgradeAllowed = true;
        std::int64_t minFormatScore = 0;
        std::int64_t upgradeUntilFormatScore = 0;
        std::int64_t minFormatScoreIncrement = 1;
        SizePreference sizePreference = SizePreference::nearPreferred;
        std::map<std::string, std::int64_t> formatScores;  // by format name

        friend bool operator==(const Profile&, const Profile&) = default;
    };

    // What an import yields: formats and profiles ready to store, and warnings for the user.
    struct Imported {
        std::vector<CustomFormatConfig> formats;
        std::vector<QualityProfileConfig> profiles;
        std::vector<std::string> warnings;
    };

    std::int64_t schemaVersion = currentSchemaVersion;
    std::string name;
    std::vector<CustomFormatConfig> formats;
    std::vector<Profile> profiles;

    // Formats are kept as they are (ids included); profile scores for formats not given are dropped.
    static FormatBundle exportBundle(std::string name, const std::vector<CustomFormatConfig>& formats,
                                     const std::vector<QualityProfileConfig>& profiles);

    // Indented JSON with every object's keys sorted. Throws base::JsonError for a value JSON cannot
    // hold (a bound that is not a finite number).
    std::string encoded() const;
    // Any schema version whose members read is accepted. Throws base::JsonError naming the problem.
    static FormatBundle decode(std::string_view json);

    // Never fails: problems become warnings, and everything is still returned.
    Imported materialize() const;

    friend bool operator==(const FormatBundle&, const FormatBundle&) = default;
};

void readJson(const base::JsonReader& in, FormatBundle::Profile& out);
void writeJson(base::JsonWriter& out, const FormatBundle::Profile& value);
void readJson(const base::JsonReader& in, FormatBundle& out);
void writeJson(base::JsonWriter& out, const FormatBundle& value);

}  // namespace pellora::core

template <>
struct std::hash<pellora::core::FormatBundle::Profile> {
    std::size_t operator()(const pellora::core::FormatBundle::Profile& p) const noexcept;
};
template <>
struct std::hash<pellora::core::FormatBundle> {
    std::size_t operator()(const pellora::core::FormatBundle& b) const noexcept;
};
