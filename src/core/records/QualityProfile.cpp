/*
 * Translates quality profiles in both directions between the row form and the working form. Going
 * to a row, tiers become raw names and the groups are flattened into the item list, so the row
 * holds the same tiers twice. Coming back, the groups win and the items serve only as a fallback.
 */
#include "core/records/QualityProfile.hpp"

namespace pellora::core {

void readJson(const base::JsonReader& in, QualityItem& out) {
    out.quality = in.required<std::string>("quality");
    out.allowed = in.required<bool>("allowed");
}

void writeJson(base::JsonWriter& out, const QualityItem& value) {
    out.member("quality", value.quality);
    out.member("allowed", value.allowed);
}

QualityProfile qualityProfileRecord(const QualityProfileConfig& config, base::Date createdAt, base::Date updatedAt) {
    QualityProfile record;
    record.id = config.id;
    record.name = config.name;
    for (const QualityGroup& group : config.groups) {
        for (QualityTier tier : group.tiers) {
            // Each tier takes its group's flag: an allowed group of two tiers followed by a
            // refused group of one gives three items, flagged true, true, false.
            record.items.push_back({std::string(base::rawValue(tier)), group.allowed});
        }
    }
    record.groups = config.groups;
    if (config.cutoff) {
        record.cutoff = std::string(base::rawValue(*config.cutoff));
    }
    record.upgradeAllowed = config.upgradeAllowed;
    record.minFormatScore = config.minFormatScore;
    record.cutoffFormatScore = config.upgradeUntilFormatScore;
    record.formatScores = config.formatScores;
    record.createdAt = createdAt;
    record.updatedAt = updatedAt;
    return record;
}

QualityProfileConfig qualityProfileConfig(const QualityProfile& record) {
    QualityProfileConfig config;
    config.id = record.id;
    config.name = record.name;
    // Groups that are present but empty still count as present, so the items are then ignored.
    if (record.groups) {
        config.groups = *record.groups;
    } else {
        for (const QualityItem& item : record.items) {
            // Each recognised name becomes a group of its own, so the item order becomes the group
            // order.
            if (auto tier = base::fromRawValue<QualityTier>(item.quality)) {
                config.groups.emplace_back(std::nullopt, std::vector<QualityTier>{*tier}, item.allowed);
            }
        }
    }
    config.upgradeAllowed = record.upgradeAllowed;
    // An unknown cutoff name gives no cutoff rather than an error.
    config.cutoff = record.cutoff ? base::fromRawValue<QualityTier>(*record.cutoff) : std::nullopt;
    config.minFormatScore = record.minFormatScore;
    config.upgradeUntilFormatScore = record.cutoffFormatScore;
    config.minFormatScoreIncrement = 1;
    config.formatScores = record.formatScores;
    config.sizePreference = SizePreference::nearPreferred;
    config.definitionOverrides.clear();
    return config;
}

}  // namespace pellora::core
