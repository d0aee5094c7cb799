#pragma once
// The ordering of judged releases from best to worst: eight criteria compared in turn, the last one
// the candidate's input position, so no two keys of one run are equal. Plain value.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/RawValue.hpp"

namespace pellora::core {

// The criterion on which one release beat another, in comparison order.
enum class RankCriterion : std::uint8_t {
    quality,
    formatScore,
    indexerPriority,
    seeders,
    sizePreference,
    age,
    tiebreak
};

}  // namespace pellora::core

namespace pellora::base {

template <>
struct RawValueNames<core::RankCriterion> {
    static constexpr std::array<std::string_view, 7> names{
        "quality", "formatScore", "indexerPriority", "seeders", "sizePreference", "age", "tiebreak"};
};

}  // namespace pellora::base

namespace pellora::core {

// The words used in explanation sentences ("quality tier", "a stable tiebreak").
std::string_view label(RankCriterion criterion);

struct RankKey {
    std::int64_t qualityGroup = -1;     // higher is better; -1 when no group holds the tier
    std::int64_t formatScore = 0;       // higher is better
    std::int64_t indexerPriority = 25;  // lower is better
    std::int64_t seederBucket = 0;      // higher is better
    double sizeDistance = 0;            // lower is better; +infinity when unknown
    std::int64_t ageHours = 0;          // lower is better; int64 max when unknown
    std::string tiebreak;               // the guid; lower text order is better
    std::int64_t sequence = 0;          // input position; lower is better

    // floor(log2(max(seeders, 0) + 1)); absent counts as 0.
    static std::int64_t seederBucketFor(std::optional<std::int64_t> seeders);

    struct Comparison {
        std::optional<bool> lhsWins;
        std::optional<RankCriterion> criterion;
        friend bool operator==(const Comparison&, const Comparison&) = default;
    };
    // The first criterion on which the keys differ and whether `lhs` is the better one on it.
    static Comparison compare(const RankKey& lhs, const RankKey& rhs);
    // Strict sorts-before relation of the ranking.
    static bool ranksBefore(const RankKey& lhs, const RankKey& rhs) { return compare(lhs, rhs).lhsWins == true; }

    friend bool operator==(const RankKey&, const RankKey&) = default;
};

}  // namespace pellora::core

template <>
struct std::hash<pellora::core::RankKey> {
    std::size_t operator()(const pellora::core::RankKey& key) const noexcept;
};
