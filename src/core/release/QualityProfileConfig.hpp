#pragma once
// The working form of a quality profile: a ladder of tier groups from worst to best, each allowed or
// not, a cutoff that ends quality upgrades, custom-format scores and thresholds, a size preference and
// per-tier size overrides. A plain value, safe to copy between threads.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/Json.hpp"
#include "base/RawValue.hpp"
#include "base/Uuid.hpp"
#include "core/release/QualityTier.hpp"

namespace pellora::core {

// One rung of a profile's ladder: tiers that count as equal quality.
struct QualityGroup {
    std::string name;
    std::vector<QualityTier> tiers;
    bool allowed = false;

    QualityGroup() = default;
    // Without a name, the rung is named after its tiers ("1080p WEBRip / 1080p WEB-DL"); a given
    // name, even an empty one, is kept.
    QualityGroup(std::optional<std::string> name, std::vector<QualityTier> tiers, bool allowed);

    friend bool operator==(const QualityGroup&, const QualityGroup&) = default;
};

// Which sizes the ranking favours among releases that tie on the earlier criteria.
enum class SizePreference : std::uint8_t { smaller, nearPreferred, larger };

}  // namespace pellora::core

namespace pellora::base {

template <>
struct RawValueNames<core::SizePreference> {
    static constexpr std::array<std::string_view, 3> names{"smaller", "nearPreferred", "larger"};
};

}  // namespace pellora::base

namespace pellora::core {

struct QualityProfileConfig {
    base::Uuid id;
    std::string name;
    std::vector<QualityGroup> groups;  // lowest rung first; a group's position is its rung index
    bool upgradeAllowed = true;
    std::optional<QualityTier> cutoff;
    std::int64_t minFormatScore = 0;
    std::int64_t upgradeUntilFormatScore = 0;
    std::int64_t minFormatScoreIncrement = 1;  // below 1 acts as 1
    // Score of each custom format, keyed by the format's upper-case hyphenated UUID text.
    std::map<std::string, std::int64_t> formatScores;
    SizePreference sizePreference = SizePreference::nearPreferred;
    std::vector<QualityDefinition> definitionOverrides;

    // The first group holding the tier, allowed or not.
    std::optional<std::size_t> groupIndex(QualityTier tier) const;
    // The cutoff's group; without one (or when no group holds it) the last allowed group; 0 when none.
    std::size_t cutoffGroupIndex() const;
    std::optional<std::size_t> highestAllowedGroupIndex() const;
    // The allowed flag of the first group holding the tier; false when none does.
    bool isAllowed(QualityTier tier) const;
    std::int64_t score(const base::Uuid& format) const;
    // The first override for the tier, else the built-in definition.
    QualityDefinition definition(QualityTier tier) const;

    // A fresh copy of the sixteen-rung standard ladder, each rung allowed when one of its tiers is in the set.
    static std::vector<QualityGroup> standardGroups(const std::set<QualityTier>& allowing);

    friend bool operator==(const QualityProfileConfig&, const QualityProfileConfig&) = default;
};

void readJson(const base::JsonReader& in, QualityGroup& out);
void writeJson(base::JsonWriter& out, const QualityGroup& value);
void readJson(const base::JsonReader& in, QualityProfileConfig& out);
void writeJson(base::JsonWriter& out, const QualityProfileConfig& value);

}  // namespace pellora::core

template <>
struct std::hash<pellora::core::QualityGroup> {
    std::size_t operator()(const pellora::core::QualityGroup& g) const noexcept;
};
template <>
struct std::hash<pellora::core::QualityProfileConfig> {
    std::size_t operator()(const pellora::core::QualityProfileConfig& p) const noexcept;
};
