/*
 * Tests the rules that decide whether a release may be grabbed now or has to wait for a delay
 * counted from its publish date. A verdict either proceeds with a reason text or waits until a
 * given date. The current time is passed in, so the results don't depend on the clock. Later tests
 * cover the exact end of the delay, huge delays, and conversion from a database row and to JSON.
 */
#include "core/decisions/DelayProfileConfig.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "core/decisions/QualityProfilePresets.hpp"

namespace pellora::core {
namespace {

using namespace std::chrono_literals;
using Verdict = DelayProfileConfig::Verdict;

const base::Date kPublished = base::kReferenceDate + 1000h;

DelayProfileConfig profile(std::int64_t minutes, bool bypassQuality = true, std::optional<std::int64_t> score = {}) {
    return DelayProfileConfig{.id = base::Uuid::random(),
                              .name = "Delay",
                              .delayMinutes = minutes,
                              .bypassIfHighestQuality = bypassQuality,
                              .bypassIfScoreAtLeast = score};
}

// The arguments of evaluate are the quality group index, the format score, the quality profile,
// the publish date and the current time.
TEST(DelayProfileConfig, AppliesTheRulesInOrder) {
    const auto& balanced = QualityProfilePresets::balanced();  // highest allowed group: 10
    const auto none = std::optional<base::Date>{};
    EXPECT_EQ(profile(0).evaluate(std::nullopt, 0, balanced, none, kPublished),
              Verdict::proceed("no delay configured"));
    // A negative delay counts as no delay. The zero case above also shows that this rule comes
    // before the one for a missing publish date.
    EXPECT_EQ(profile(-5).evaluate(std::nullopt, 0, balanced, kPublished, kPublished),
              Verdict::proceed("no delay configured"));
    EXPECT_EQ(profile(60).evaluate(10, 0, balanced, kPublished, kPublished),
              Verdict::proceed("highest quality in your profile"));
    // Group 9 is just below the highest allowed group, so nothing bypasses the delay and the wait
    // ends 60 minutes after publishing.
    EXPECT_EQ(profile(60).evaluate(9, 0, balanced, kPublished, kPublished), Verdict::wait(kPublished + 60min));
    // A group above the highest allowed one does not bypass.
    EXPECT_TRUE(profile(60).evaluate(11, 0, balanced, kPublished, kPublished).isWaiting());
    EXPECT_TRUE(profile(60, false).evaluate(10, 0, balanced, kPublished, kPublished).isWaiting());
    EXPECT_TRUE(profile(60).evaluate(std::nullopt, 0, balanced, kPublished, kPublished).isWaiting());
    // With no allowed group there is no highest one to reach, so the quality bypass can't apply.
    QualityProfileConfig nothingAllowed = balanced;
    for (auto& group : nothingAllowed.groups) group.allowed = false;
    EXPECT_TRUE(profile(60).evaluate(0, 0, nothingAllowed, kPublished, kPublished).isWaiting());

    // The threshold is inclusive: 100 meets 100 and 99 waits. Negative thresholds compare as plain
    // numbers, so -10 meets -20.
    EXPECT_EQ(profile(60, true, 100).evaluate(9, 100, balanced, kPublished, kPublished),
              Verdict::proceed("custom format score 100 meets the bypass score 100"));
    EXPECT_TRUE(profile(60, true, 100).evaluate(9, 99, balanced, kPublished, kPublished).isWaiting());
    EXPECT_EQ(profile(60, true, -20).evaluate(9, -10, balanced, kPublished, kPublished),
              Verdict::proceed("custom format score -10 meets the bypass score -20"));
    // Both bypasses apply here, group 10 and score 5 against threshold 0. Quality is tested first
    // and therefore gives the reason.
    EXPECT_EQ(profile(60, true, 0).evaluate(10, 5, balanced, kPublished, kPublished),
              Verdict::proceed("highest quality in your profile"));

    // Without a publish date the delay has no starting point, so the release goes ahead instead of
    // waiting without end.
    EXPECT_EQ(profile(60).evaluate(9, 0, balanced, none, kPublished), Verdict::proceed("publish date unknown"));
}

TEST(DelayProfileConfig, WaitsUntilExactlyTheDelayHasPassed) {
    const auto& balanced = QualityProfilePresets::balanced();
    EXPECT_EQ(profile(90).evaluate(9, 0, balanced, kPublished, kPublished + 90min), Verdict::proceed("waited 90 min"));
    // One second before the end it still waits, and the date it names is counted from publishing,
    // not from the time of the call.
    const Verdict early = profile(90).evaluate(9, 0, balanced, kPublished, kPublished + 90min - 1s);
    ASSERT_TRUE(early.isWaiting());
    EXPECT_EQ(*early.until(), kPublished + 90min);
}

TEST(DelayProfileConfig, AbsurdDelaysWaitForeverInsteadOfOverflowing) {
    const auto& balanced = QualityProfilePresets::balanced();
    // The first value is 12,000,000,000,000 seconds, and the second can't even be multiplied by 60
    // in 64 bits. Both waits are capped at the latest date that can be represented.
    for (const std::int64_t minutes : {std::int64_t{200'000'000'000}, std::numeric_limits<std::int64_t>::max()}) {
        const Verdict verdict = profile(minutes).evaluate(9, 0, balanced, kPublished, kPublished + 1s);
        ASSERT_TRUE(verdict.isWaiting()) << minutes;
        EXPECT_EQ(*verdict.until(), base::Date::max()) << minutes;
    }
}

TEST(DelayProfileConfig, FromARowAndAsJson) {
    DelayProfile row;
    row.id = base::Uuid::random();
    row.name = "Slow";
    row.sortOrder = 3;
    row.delayMinutes = 120;
    row.bypassIfHighestQuality = false;
    const DelayProfileConfig config = delayProfileConfig(row);
    // The row's sortOrder is not carried into the config.
    EXPECT_EQ(config,
              (DelayProfileConfig{.id = row.id, .name = "Slow", .delayMinutes = 120, .bypassIfHighestQuality = false}));
    const std::string text = base::toJsonText(config);
    // An unset score threshold is left out of the JSON, and reading text without the key gives an
    // unset threshold again.
    EXPECT_EQ(text.find("bypassIfScoreAtLeast"), std::string::npos);
    EXPECT_EQ(base::fromJsonText<DelayProfileConfig>(text), config);

    const DelayProfileConfig scored{
        .id = row.id, .name = "Scored", .delayMinutes = 5, .bypassIfHighestQuality = true, .bypassIfScoreAtLeast = 40};
    EXPECT_EQ(base::fromJsonText<DelayProfileConfig>(base::toJsonText(scored)), scored);
    // The id is required here; none is made up as it is for a custom format.
    EXPECT_THROW(
        base::fromJsonText<DelayProfileConfig>(R"({"name":"x","delayMinutes":1,"bypassIfHighestQuality":true})"),
        base::JsonError);
}

}  // namespace
}  // namespace pellora::core
