/*
 * Checks how two rank keys are compared and which criterion is reported as the deciding one. The
 * keys are built by aggregate initialization, so the values must follow the member order of
 * RankKey. compare returns the outcome together with the criterion, while ranksBefore gives the
 * outcome alone. Seeder buckets are tested on their own because a key holds the bucket and not the
 * raw count.
 */
#include "core/decisions/RankKey.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace pellora::core {
namespace {

TEST(RankKeyTest, SeederBuckets) {
    // The bucket is the whole part of log2(seeders + 1): 6 gives log2(7), so 2, while 7 gives
    // log2(8), so 3. Missing and negative counts share bucket 0 with zero. The largest 64-bit
    // count must still give 63, although adding 1 to it would overflow a signed integer.
    const std::pair<std::optional<std::int64_t>, std::int64_t> cases[] = {
        {std::nullopt, 0},
        {-5, 0},
        {0, 0},
        {1, 1},
        {2, 1},
        {3, 2},
        {6, 2},
        {7, 3},
        {1000, 9},
        {std::numeric_limits<std::int64_t>::max(), 63}};
    for (const auto& [seeders, bucket] : cases) EXPECT_EQ(RankKey::seederBucketFor(seeders), bucket);
}

TEST(RankKeyTest, FirstDifferingCriterionDecides) {
    const RankKey base{1, 0, 25, 2, 3.0, 10, "guid", 0};
    auto with = [&](auto change) {
        RankKey key = base;
        change(key);
        return key;
    };
    // Rows follow the order of precedence. The quality row also drops the format score to -500,
    // which shows that a later criterion is not weighed once quality differs. Priority, size
    // distance and age win when lower; quality group, format score and seeder bucket win when
    // higher.
    const struct {
        RankKey better;
        RankCriterion criterion;
    } cases[] = {
        {with([](RankKey& k) {
             k.qualityGroup = 2;
             k.formatScore = -500;
         }),
         RankCriterion::quality},
        {with([](RankKey& k) { k.formatScore = 5; }), RankCriterion::formatScore},
        {with([](RankKey& k) { k.indexerPriority = 1; }), RankCriterion::indexerPriority},
        {with([](RankKey& k) { k.seederBucket = 3; }), RankCriterion::seeders},
        {with([](RankKey& k) { k.sizeDistance = 1.0; }), RankCriterion::sizePreference},
        {with([](RankKey& k) { k.ageHours = 1; }), RankCriterion::age},
        {with([](RankKey& k) { k.tiebreak = "Guid"; }), RankCriterion::tiebreak},
        {with([](RankKey& k) { k.sequence = -1; }), RankCriterion::tiebreak},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RankKey::compare(c.better, base), (RankKey::Comparison{true, c.criterion}));
        EXPECT_EQ(RankKey::compare(base, c.better), (RankKey::Comparison{false, c.criterion}));
        EXPECT_TRUE(RankKey::ranksBefore(c.better, base));
    }
    // Equal keys give the default Comparison and neither ranks first, as a sort comparator
    // requires.
    EXPECT_EQ(RankKey::compare(base, base), RankKey::Comparison{});
    EXPECT_FALSE(RankKey::ranksBefore(base, base));
}

TEST(RankKeyTest, InfiniteSizesTieAndNaNNeverWins) {
    const double inf = std::numeric_limits<double>::infinity();
    RankKey a{1, 0, 25, 2, inf, 5, "g", 0};
    RankKey b{1, 0, 25, 2, inf, 9, "g", 1};
    // Two infinite distances tie, so age 5 beats age 9. Subtracting them would give NaN instead.
    EXPECT_EQ(RankKey::compare(a, b).criterion, RankCriterion::age);
    b.sizeDistance = std::numeric_limits<double>::quiet_NaN();
    // A NaN distance ends the comparison at size with no winner in either direction, so the ages
    // are not consulted.
    EXPECT_EQ(RankKey::compare(a, b), (RankKey::Comparison{false, RankCriterion::sizePreference}));
    EXPECT_EQ(RankKey::compare(b, a), (RankKey::Comparison{false, RankCriterion::sizePreference}));
}

TEST(RankKeyTest, TiebreakIsTextOrder) {
    RankKey a{0, 0, 25, 0, 0, 0, "guid-10", 1};
    RankKey b{0, 0, 25, 0, 0, 0, "guid-9", 0};
    // In text order '1' sorts before '9', so guid-10 comes first even though its sequence is the
    // higher one.
    EXPECT_TRUE(RankKey::ranksBefore(a, b));
    EXPECT_EQ(label(RankCriterion::tiebreak), "a stable tiebreak");
    EXPECT_EQ(base::fromRawValue<RankCriterion>("sizePreference"), RankCriterion::sizePreference);
    EXPECT_EQ(base::fromRawValue<RankCriterion>("Quality"), std::nullopt);
}

}  // namespace
}  // namespace pellora::core
