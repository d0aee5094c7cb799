/*
 * Converts custom formats and quality profiles to and from a portable bundle. On export, scores
 * keyed by format id become scores keyed by format name; `encoded` and `decode` carry the bundle
 * through JSON; `materialize` creates new ids and turns the names back into id keys. The id text
 * is upper case in both directions, and the score links depend on that. The hashes at the end walk
 * the same members that the JSON functions write.
 */
#include "core/decisions/FormatBundle.hpp"

#include <set>
#include <unordered_map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/HashCombine.hpp"

namespace pellora::core {
namespace {

// Reads a string and maps it to an enumerator. Unknown text fails at this element's own reader,
// and `what` completes the message, as in "is not a quality tier".
template <class E>
E readRawValue(const base::JsonReader& in, std::string_view what) {
    const auto value = base::fromRawValue<E>(in.readString());
    if (!value) in.fail(fmt::format("is not {}", what));
    return *value;
}

}  // namespace

FormatBundle FormatBundle::exportBundle(std::string name, const std::vector<CustomFormatConfig>& formats,
                                        const std::vector<QualityProfileConfig>& profiles) {
    std::unordered_map<std::string, std::string> names;  // upper-case id text to name; the first keeps an id
    for (const CustomFormatConfig& format : formats) names.emplace(format.id.upperText(), format.name);

    FormatBundle bundle;
    bundle.name = std::move(name);
    bundle.formats = formats;
    for (const QualityProfileConfig& config : profiles) {
        Profile profile;
        profile.name = config.name;
        for (const QualityGroup& group : config.groups) {
            // Flattens the groups: with A and B in an allowed group, C in a refused one and D in
            // an allowed one, the list is A, B, D. Which tiers shared a group is not kept, and
            // `materialize` builds standard groups instead.
            if (group.allowed) profile.allowed.insert(profile.allowed.end(), group.tiers.begin(), group.tiers.end());
        }
        profile.cutoff = config.cutoff;
        profile.upgradeAllowed = config.upgradeAllowed;
        profile.minFormatScore = config.minFormatScore;
        profile.upgradeUntilFormatScore = config.upgradeUntilFormatScore;
        profile.minFormatScoreIncrement = config.minFormatScoreIncrement;
        profile.sizePreference = config.sizePreference;
        for (const auto& [id, score] : config.formatScores) {
            // When two exported formats share a name, their scores meet under one key and the one
            // visited later replaces the other.
            if (auto it = names.find(id); it != names.end()) profile.formatScores.insert_or_assign(it->second, score);
        }
        bundle.profiles.push_back(std::move(profile));
    }
    return bundle;
}

std::string FormatBundle::encoded() const {
    nlohmann::json document;  // objects keep their keys sorted
    base::JsonWriter(document).write(*this);
    // The `replace` handler writes U+FFFD for invalid UTF-8, where the default handler would
    // throw. The `false` leaves non-ASCII characters unescaped.
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

FormatBundle FormatBundle::decode(std::string_view json) { return base::fromJsonText<FormatBundle>(json); }

// Works in two passes, because the profile scores can be linked only after every format has its
// new id in `ids`.
FormatBundle::Imported FormatBundle::materialize() const {
    Imported imported;
    for (const CustomFormatConfig& format : formats) {
        // The id from the bundle is dropped, so importing the same bundle again adds separate
        // formats and does not overwrite the earlier ones.
        imported.formats.push_back(CustomFormatConfig{base::Uuid::random(), format.name, format.specifications});
    }
    std::unordered_map<std::string, std::string> ids;  // name to new id text; the first format owns a name
    for (const CustomFormatConfig& format : imported.formats) {
        if (format.specifications.empty()) {
            imported.warnings.push_back(
                fmt::format("Format \"{}\" has no specifications and never matches", format.name));
        }
        for (const std::string& issue : format.validationIssues()) {
            imported.warnings.push_back(fmt::format("{}: {}", format.name, issue));
        }
        // `emplace` leaves an existing entry alone: of two formats named "HDR", both are imported,
        // but the profile scores for "HDR" go to the first.
        ids.emplace(format.name, format.id.upperText());
    }
    for (const Profile& profile : profiles) {
        QualityProfileConfig config;
        config.id = base::Uuid::random();
        config.name = profile.name;
        // Going through a set means that duplicates in `allowed` and its order have no effect on
        // the groups.
        config.groups =
            QualityProfileConfig::standardGroups(std::set<QualityTier>(profile.allowed.begin(), profile.allowed.end()));
        config.upgradeAllowed = profile.upgradeAllowed;
        config.cutoff = profile.cutoff;
        config.minFormatScore = profile.minFormatScore;
        config.upgradeUntilFormatScore = profile.upgradeUntilFormatScore;
        config.minFormatScoreIncrement = profile.minFormatScoreIncrement;
        config.sizePreference = profile.sizePreference;
        for (const auto& [formatName, score] : profile.formatScores) {
            if (auto it = ids.find(formatName); it != ids.end()) {
                // The key is the same upper-case id text that `exportBundle` looks up, so an
                // imported profile can be exported again with its scores.
                config.formatScores.insert_or_assign(it->second, score);
            } else {
                // Only this score is dropped; the profile itself is still imported with the rest.
                imported.warnings.push_back(
                    fmt::format("Profile \"{}\" scores unknown format \"{}\"", profile.name, formatName));
            }
        }
        imported.profiles.push_back(std::move(config));
    }
    return imported;
}

void readJson(const base::JsonReader& in, FormatBundle::Profile& out) {
    out.name = in.required<std::string>("name");
    // Cleared first, because elements are appended and a reused `out` would keep its old tiers.
    out.allowed.clear();
    if (auto allowed = in.optionalMember("allowed")) {
        for (const auto& element : allowed->elements())
            out.allowed.push_back(readRawValue<QualityTier>(element, "a quality tier"));
    }
    // When the member is missing, `out.cutoff` stays as it was, so "no cutoff" relies on a freshly
    // constructed `out`. The same goes for `sizePreference` below.
    if (auto cutoff = in.optionalMember("cutoff")) out.cutoff = readRawValue<QualityTier>(*cutoff, "a quality tier");
    // The fallbacks here and below repeat the defaults of `Profile`; a change to one has to be
    // made in the other too.
    out.upgradeAllowed = in.optional<bool>("upgradeAllowed").value_or(true);
    out.minFormatScore = in.optional<std::int64_t>("minFormatScore").value_or(0);
    out.upgradeUntilFormatScore = in.optional<std::int64_t>("upgradeUntilFormatScore").value_or(0);
    out.minFormatScoreIncrement = in.optional<std::int64_t>("minFormatScoreIncrement").value_or(1);
    if (auto size = in.optionalMember("sizePreference"))
        out.sizePreference = readRawValue<SizePreference>(*size, "a size preference");
    out.formatScores = in.optional<std::map<std::string, std::int64_t>>("formatScores")
                           .value_or(std::map<std::string, std::int64_t>{});
}

void writeJson(base::JsonWriter& out, const FormatBundle::Profile& value) {
    out.member("name", value.name);
    // The array is written even when it is empty, while an unset cutoff leaves its member out
    // altogether.
    auto allowed = out.member("allowed");
    allowed.beginArray();
    for (QualityTier tier : value.allowed) allowed.append().write(base::rawValue(tier));
    if (value.cutoff) out.member("cutoff", base::rawValue(*value.cutoff));
    out.member("upgradeAllowed", value.upgradeAllowed);
    out.member("minFormatScore", value.minFormatScore);
    out.member("upgradeUntilFormatScore", value.upgradeUntilFormatScore);
    out.member("minFormatScoreIncrement", value.minFormatScoreIncrement);
    out.member("sizePreference", base::rawValue(value.sizePreference));
    out.member("formatScores", value.formatScores);
}

void readJson(const base::JsonReader& in, FormatBundle& out) {
    // The number read is kept in the bundle, so encoding it again writes that version and not the
    // current one.
    out.schemaVersion = in.required<std::int64_t>("schemaVersion");
    out.name = in.required<std::string>("name");
    out.formats = in.required<std::vector<CustomFormatConfig>>("formats");
    out.profiles = in.required<std::vector<FormatBundle::Profile>>("profiles");
}

void writeJson(base::JsonWriter& out, const FormatBundle& value) {
    out.member("schemaVersion", value.schemaVersion);
    out.member("name", value.name);
    out.member("formats", value.formats);
    out.member("profiles", value.profiles);
}

}  // namespace pellora::core

std::size_t std::hash<pellora::core::FormatBundle::Profile>::operator()(
    const pellora::core::FormatBundle::Profile& p) const noexcept {
    using pellora::base::hashCombine;
    std::size_t seed = 0;
    hashCombine(seed, p.name);
    for (auto tier : p.allowed) hashCombine(seed, static_cast<int>(tier));
    // Shifted by one so that 0 can stand for no cutoff: a tier whose value is 0 is hashed as 1.
    hashCombine(seed, p.cutoff ? static_cast<int>(*p.cutoff) + 1 : 0);
    hashCombine(seed, p.upgradeAllowed);
    hashCombine(seed, p.minFormatScore);
    hashCombine(seed, p.upgradeUntilFormatScore);
    hashCombine(seed, p.minFormatScoreIncrement);
    hashCombine(seed, static_cast<int>(p.sizePreference));
    // A map iterates in key order, so equal maps feed equal sequences whatever order they were
    // filled in.
    for (const auto& [name, score] : p.formatScores) {
        hashCombine(seed, name);
        hashCombine(seed, score);
    }
    return seed;
}

std::size_t std::hash<pellora::core::FormatBundle>::operator()(const pellora::core::FormatBundle& b) const noexcept {
    using pellora::base::hashCombine;
    std::size_t seed = 0;
    hashCombine(seed, b.schemaVersion);
    hashCombine(seed, b.name);
    // Order counts here as it does in the vectors' equality: the same formats in another order
    // make a different bundle.
    for (const auto& format : b.formats) hashCombine(seed, format);
    for (const auto& profile : b.profiles) hashCombine(seed, profile);
    return seed;
}
