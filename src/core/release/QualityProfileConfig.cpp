/*
 * Answers questions about a profile's quality tiers, and converts the profile to and from JSON and
 * into a hash. Tier questions go through one lookup that turns a tier into the index of its rung;
 * allowance and the cutoff are then read from that rung, and a larger index means better quality.
 * Format scores and size definitions are looked up apart from the ladder and fall back to 0 and to
 * the built-in table. The JSON readers and writers must agree key by key, and the hashes must stay
 * in step with the defaulted equality.
 */
#include "core/release/QualityProfileConfig.hpp"

#include <algorithm>

#include "base/HashCombine.hpp"
#include "core/release/ReleaseJson.hpp"

namespace pellora::core {

namespace {

// Joins the tiers' labels in the order given; an empty list gives an empty name. The separator
// goes in only once the name holds something, so webRip720p and webDL720p give "720p WEBRip / 720p
// WEB-DL".
std::string nameOf(const std::vector<QualityTier>& tiers) {
    std::string name;
    for (QualityTier tier : tiers) {
        if (!name.empty()) name += " / ";
        name += displayName(tier);
    }
    return name;
}

}  // namespace

// Members are initialised in declaration order, name before tiers, so nameOf still sees the whole
// of tiers_ before it is moved from. Swapping the two fields in the struct would build the name
// from a moved-from vector.
QualityGroup::QualityGroup(std::optional<std::string> name_, std::vector<QualityTier> tiers_, bool allowed_)
    : name(name_ ? std::move(*name_) : nameOf(tiers_)), tiers(std::move(tiers_)), allowed(allowed_) {}

std::optional<std::size_t> QualityProfileConfig::groupIndex(QualityTier tier) const {
    // Scanning upwards makes the lowest rung win when a tier sits in several; isAllowed and
    // cutoffGroupIndex inherit that choice.
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const auto& t = groups[i].tiers;
        if (std::find(t.begin(), t.end(), tier) != t.end()) return i;
    }
    return std::nullopt;
}

std::size_t QualityProfileConfig::cutoffGroupIndex() const {
    // The cutoff's rung is returned even when that rung is not allowed; the allowed flags matter
    // only in the fallback below.
    if (cutoff) {
        if (const auto index = groupIndex(*cutoff)) return *index;
    }
    // 0 is also the index of the lowest rung and is returned for an empty ladder too, so a caller
    // can't tell these cases apart and must not index an empty groups with it.
    return highestAllowedGroupIndex().value_or(0);
}

std::optional<std::size_t> QualityProfileConfig::highestAllowedGroupIndex() const {
    // i stays one past the rung under test, so the unsigned counter can stop at 0 without
    // wrapping. With three rungs of which the first two are allowed, i = 3 is passed over and i =
    // 2 returns 1.
    for (std::size_t i = groups.size(); i > 0; --i) {
        if (groups[i - 1].allowed) return i - 1;
    }
    return std::nullopt;
}

bool QualityProfileConfig::isAllowed(QualityTier tier) const {
    const auto index = groupIndex(tier);
    return index && groups[*index].allowed;
}

std::int64_t QualityProfileConfig::score(const base::Uuid& format) const {
    // The map is searched by exact text, so a key matches only in the form upperText gives. A
    // format without an entry scores 0, the same as one stored with 0.
    const auto it = formatScores.find(format.upperText());
    return it == formatScores.end() ? 0 : it->second;
}

QualityDefinition QualityProfileConfig::definition(QualityTier tier) const {
    const auto it = std::find_if(definitionOverrides.begin(), definitionOverrides.end(),
                                 [&](const QualityDefinition& d) { return d.tier == tier; });
    // An override replaces the built-in definition as a whole: if it has no maximum, the built-in
    // maximum is not used in its place.
    return it != definitionOverrides.end() ? *it : QualityDefinition::defaultDefinition(tier);
}

std::vector<QualityGroup> QualityProfileConfig::standardGroups(const std::set<QualityTier>& allowing) {
    using T = QualityTier;
    // Built once and then only read. WEBRip and WEB-DL of one resolution share a rung, so they
    // count as equal here although their tiers differ in rank.
    static const std::vector<std::vector<QualityTier>> kLadder = {{T::unknown},
                                                                  {T::preRelease},
                                                                  {T::sdtv},
                                                                  {T::dvd},
                                                                  {T::webRip480p, T::webDL480p},
                                                                  {T::hdtv720p},
                                                                  {T::webRip720p, T::webDL720p},
                                                                  {T::bluray720p},
                                                                  {T::hdtv1080p},
                                                                  {T::webRip1080p, T::webDL1080p},
                                                                  {T::bluray1080p},
                                                                  {T::remux1080p},
                                                                  {T::hdtv2160p},
                                                                  {T::webRip2160p, T::webDL2160p},
                                                                  {T::bluray2160p},
                                                                  {T::remux2160p}};
    std::vector<QualityGroup> groups;
    groups.reserve(kLadder.size());
    for (const auto& tiers : kLadder) {
        // One listed tier allows its whole rung. Allowing only webDL1080p turns on rung 9, which
        // makes webRip1080p allowed as well, and without a cutoff cutoffGroupIndex then gives 9.
        const bool allowed = std::any_of(tiers.begin(), tiers.end(), [&](T t) { return allowing.contains(t); });
        // Passing nullopt, not an empty string, is what makes the constructor name the rung after
        // its tiers.
        groups.emplace_back(std::nullopt, tiers, allowed);
    }
    return groups;
}

void readJson(const base::JsonReader& in, QualityGroup& out) {
    out.name = in.required<std::string>("name");
    out.tiers = in.required<std::vector<QualityTier>>("tiers");
    out.allowed = in.required<bool>("allowed");
}

void writeJson(base::JsonWriter& out, const QualityGroup& value) {
    out.member("name", value.name);
    out.member("tiers", value.tiers);
    out.member("allowed", value.allowed);
}

void readJson(const base::JsonReader& in, QualityProfileConfig& out) {
    // The member's own reader is kept so that a malformed UUID is reported against "id" and not
    // against the whole profile.
    const base::JsonReader id = in.member("id");
    const auto uuid = base::Uuid::parse(id.readString());
    if (!uuid) id.fail("is not a UUID");
    out.id = *uuid;
    out.name = in.required<std::string>("name");
    out.groups = in.required<std::vector<QualityGroup>>("groups");
    out.upgradeAllowed = in.required<bool>("upgradeAllowed");
    // Assigned even when the key is absent, so a cutoff already in out does not survive the read.
    out.cutoff = in.optional<QualityTier>("cutoff");
    out.minFormatScore = in.required<std::int64_t>("minFormatScore");
    out.upgradeUntilFormatScore = in.required<std::int64_t>("upgradeUntilFormatScore");
    out.minFormatScoreIncrement = in.required<std::int64_t>("minFormatScoreIncrement");
    out.formatScores = in.required<std::map<std::string, std::int64_t>>("formatScores");
    out.sizePreference = in.required<SizePreference>("sizePreference");
    out.definitionOverrides = in.required<std::vector<QualityDefinition>>("definitionOverrides");
}

void writeJson(base::JsonWriter& out, const QualityProfileConfig& value) {
    // Written in the same upper-case form as the formatScores keys; readJson parses it back.
    out.member("id", value.id.upperText());
    out.member("name", value.name);
    out.member("groups", value.groups);
    out.member("upgradeAllowed", value.upgradeAllowed);
    out.optionalMember("cutoff", value.cutoff);
    out.member("minFormatScore", value.minFormatScore);
    out.member("upgradeUntilFormatScore", value.upgradeUntilFormatScore);
    out.member("minFormatScoreIncrement", value.minFormatScoreIncrement);
    out.member("formatScores", value.formatScores);
    out.member("sizePreference", value.sizePreference);
    out.member("definitionOverrides", value.definitionOverrides);
}

}  // namespace pellora::core

std::size_t std::hash<pellora::core::QualityGroup>::operator()(const pellora::core::QualityGroup& g) const noexcept {
    using pellora::base::hashCombine;
    std::size_t seed = 0;
    hashCombine(seed, g.name);
    // The count goes in ahead of the elements, marking where the tier list ends and the next
    // member begins.
    hashCombine(seed, g.tiers.size());
    for (auto t : g.tiers) hashCombine(seed, t);
    hashCombine(seed, g.allowed);
    return seed;
}

// Equal profiles must hash alike, so whatever is mixed in here has to be something operator==
// compares. A new member belongs here too, or profiles differing only in it will collide.
std::size_t std::hash<pellora::core::QualityProfileConfig>::operator()(
    const pellora::core::QualityProfileConfig& p) const noexcept {
    using pellora::base::hashCombine;
    std::size_t seed = 0;
    hashCombine(seed, p.id);
    hashCombine(seed, p.name);
    hashCombine(seed, p.groups.size());
    for (const auto& g : p.groups) hashCombine(seed, g);
    hashCombine(seed, p.upgradeAllowed);
    // Mixing in presence first keeps a missing cutoff distinct from one set to the lowest tier.
    hashCombine(seed, p.cutoff.has_value());
    if (p.cutoff) hashCombine(seed, *p.cutoff);
    hashCombine(seed, p.minFormatScore);
    hashCombine(seed, p.upgradeUntilFormatScore);
    hashCombine(seed, p.minFormatScoreIncrement);
    // std::map iterates in key order, so equal maps feed the same sequence whatever order their
    // entries were inserted in.
    for (const auto& [key, score] : p.formatScores) {
        hashCombine(seed, key);
        hashCombine(seed, score);
    }
    hashCombine(seed, p.sizePreference);
    hashCombine(seed, p.definitionOverrides.size());
    for (const auto& d : p.definitionOverrides) hashCombine(seed, d);
    return seed;
}
