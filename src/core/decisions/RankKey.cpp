/*
 * Decides which of two judged releases ranks higher and on which criterion. The comparison stops
 * at the first field that differs, so a later criterion counts only when all earlier ones tie.
 * Seeder counts are reduced to coarse buckets beforehand, and the hash covers the same eight
 * fields as equality.
 */
#include "core/decisions/RankKey.hpp"

#include <bit>

#include "base/HashCombine.hpp"
#include "base/text/CanonicalText.hpp"

namespace pellora::core {

std::string_view label(RankCriterion criterion) {
    // Indexed by the enum's numeric value, so the order must follow RankCriterion.
    static constexpr std::array<std::string_view, 7> labels{
        "quality tier", "custom format score", "indexer priority", "seeders", "size preference",
        "age",          "a stable tiebreak"};
    return labels[static_cast<std::size_t>(criterion)];
}

std::int64_t RankKey::seederBucketFor(std::optional<std::int64_t> seeders) {
    const std::int64_t count = seeders && *seeders > 0 ? *seeders : 0;
    // count + 1 cannot overflow as unsigned; bit_width - 1 is floor(log2).
    const auto value = static_cast<std::uint64_t>(count) + 1u;
    // For example, 100 seeders give 101, which is 7 bits wide, so bucket 6; 120 seeders also land
    // in 6 and tie, while 127 give 128 and bucket 7.
    return static_cast<std::int64_t>(std::bit_width(value)) - 1;
}

RankKey::Comparison RankKey::compare(const RankKey& lhs, const RankKey& rhs) {
    if (lhs.qualityGroup != rhs.qualityGroup) return {lhs.qualityGroup > rhs.qualityGroup, RankCriterion::quality};
    if (lhs.formatScore != rhs.formatScore) return {lhs.formatScore > rhs.formatScore, RankCriterion::formatScore};
    if (lhs.indexerPriority != rhs.indexerPriority) {
        return {lhs.indexerPriority < rhs.indexerPriority, RankCriterion::indexerPriority};
    }
    if (lhs.seederBucket != rhs.seederBucket) return {lhs.seederBucket > rhs.seederBucket, RankCriterion::seeders};
    // Two unknown sizes are both +infinity, which compare equal, so the decision passes on to age.
    if (!(lhs.sizeDistance == rhs.sizeDistance)) {
        return {lhs.sizeDistance < rhs.sizeDistance, RankCriterion::sizePreference};
    }
    if (lhs.ageHours != rhs.ageHours) return {lhs.ageHours < rhs.ageHours, RankCriterion::age};
    if (lhs.tiebreak != rhs.tiebreak) {
        // Texts that differ in bytes can still compare as equal here; input position then decides.
        const auto order = base::canonicalCompare(lhs.tiebreak, rhs.tiebreak);
        if (order != 0) return {order < 0, RankCriterion::tiebreak};
    }
    if (lhs.sequence != rhs.sequence) return {lhs.sequence < rhs.sequence, RankCriterion::tiebreak};
    return {};
}

}  // namespace pellora::core

std::size_t std::hash<pellora::core::RankKey>::operator()(const pellora::core::RankKey& key) const noexcept {
    using pellora::base::hashCombine;
    std::size_t seed = 0;
    hashCombine(seed, key.qualityGroup);
    hashCombine(seed, key.formatScore);
    hashCombine(seed, key.indexerPriority);
    hashCombine(seed, key.seederBucket);
    // -0.0 equals 0.0, so both must hash alike.
    hashCombine(seed, key.sizeDistance == 0.0 ? 0.0 : key.sizeDistance);
    hashCombine(seed, key.ageHours);
    hashCombine(seed, key.tiebreak);
    hashCombine(seed, key.sequence);
    return seed;
}
