/*
 * Pins down the exact values the player shows and compares: buffering status lines, clock texts
 * and episodes. Tables pair an input with its expected text and lean on the edges, such as zero,
 * negative, infinite and NaN, because a player may ask before it knows a position or a length. The
 * remaining checks cover equality and hashing, which decide whether two values count as the same.
 * Nothing is shared between the tests, so they can run in any order.
 */
#include <cmath>
#include <unordered_set>

#include <gtest/gtest.h>

#include "support/TestConstants.hpp"
#include "ui/player/PlayerValues.hpp"

using namespace pellora::ui;

namespace {
using pellora::test::kInf;
using pellora::test::kNaN;
}  // namespace

TEST(PlayerBufferingStatus, StatusLines) {
    // The one-second threshold is tested before rounding, so 0.99 shows no figure although it
    // would round to 1. From there halves round up: 1.5 gives 2 and 2.5 gives 3, where rounding to
    // even would give 2. NaN and negatives count as nothing ahead, and infinity is capped at a
    // number that still fits a signed 64-bit integer.
    const std::pair<PlayerBufferingStatus, QString> rows[] = {
        {PlayerBufferingStatus::buffering(0.99), QStringLiteral("Buffering\u2026")},
        {PlayerBufferingStatus::buffering(0), QStringLiteral("Buffering\u2026")},
        {PlayerBufferingStatus::buffering(-4), QStringLiteral("Buffering\u2026")},
        {PlayerBufferingStatus::buffering(kNaN), QStringLiteral("Buffering\u2026")},
        {PlayerBufferingStatus::buffering(1.0), QStringLiteral("Buffering \u00B7 1 s ahead")},
        {PlayerBufferingStatus::buffering(1.5), QStringLiteral("Buffering \u00B7 2 s ahead")},
        {PlayerBufferingStatus::buffering(2.5), QStringLiteral("Buffering \u00B7 3 s ahead")},
        {PlayerBufferingStatus::buffering(12.49), QStringLiteral("Buffering \u00B7 12 s ahead")},
        {PlayerBufferingStatus::buffering(kInf), QStringLiteral("Buffering \u00B7 9200000000000000000 s ahead")},
        {PlayerBufferingStatus::preparing({}), QString()},
        {PlayerBufferingStatus::preparing(QStringLiteral("Picking a release")), QStringLiteral("Picking a release")},
        {PlayerBufferingStatus::stalled(QStringLiteral("No peers answer")), QStringLiteral("No peers answer")},
        {PlayerBufferingStatus::failed(QStringLiteral("Nothing found")), QStringLiteral("Nothing found")},
        {PlayerBufferingStatus::findingPeers(), QStringLiteral("Finding peers\u2026")},
        {PlayerBufferingStatus::fetchingMetadata(), QStringLiteral("Getting the file ready\u2026")},
        {PlayerBufferingStatus::ready(), QStringLiteral("Starting\u2026")},
    };
    for (const auto& [status, line] : rows) EXPECT_EQ(status.statusLine(), line) << line.toStdString();
}

TEST(PlayerBufferingStatus, FailureStallAndEquality) {
    const auto stalled = PlayerBufferingStatus::stalled(QStringLiteral("slow"));
    const auto failed = PlayerBufferingStatus::failed(QStringLiteral("gone"));
    EXPECT_FALSE(stalled.failureMessage());
    EXPECT_TRUE(stalled.isStalled());
    EXPECT_EQ(failed.failureMessage(), QStringLiteral("gone"));
    EXPECT_FALSE(failed.isStalled());

    // Equality compares the number itself, so NaN differs even from NaN while the two zeros are
    // equal.
    EXPECT_NE(PlayerBufferingStatus::buffering(kNaN), PlayerBufferingStatus::buffering(kNaN));
    EXPECT_EQ(PlayerBufferingStatus::buffering(-0.0), PlayerBufferingStatus::buffering(0.0));
    EXPECT_EQ(PlayerBufferingStatus::findingPeers(), PlayerBufferingStatus::findingPeers());
    // The same text under another kind is another status, so the kind takes part in equality.
    EXPECT_NE(PlayerBufferingStatus::stalled(QStringLiteral("x")), PlayerBufferingStatus::failed(QStringLiteral("x")));
}

TEST(PlayerTime, ClockRemainingAndSpoken) {
    // The clock drops fractions, so 3599.999 stays at 59:59 and the hour field first appears at
    // 3600. Once there are hours, minutes take two digits, as in 1:02:05.
    const std::pair<double, const char*> clocks[] = {
        {0, "0:00"},         {59.9, "0:59"}, {61, "1:01"},   {3599.999, "59:59"}, {3600, "1:00:00"}, {3725, "1:02:05"},
        {36000, "10:00:00"}, {-5, "0:00"},   {kInf, "0:00"}, {-kInf, "0:00"},     {kNaN, "0:00"},
    };
    for (const auto& [seconds, text] : clocks)
        EXPECT_EQ(playerTime::clock(seconds), QString::fromUtf8(text)) << seconds;

    // Time left rounds up instead: 59.2 becomes 60 and reads 1:00, so zero appears only when
    // nothing is left. The sign is U+2212, not a hyphen, and stays on zero.
    const std::pair<double, const char*> remaining[] = {
        {0, "\u22120:00"},         {0.2, "\u22120:01"}, {59.2, "\u22121:00"},
        {3599.5, "\u22121:00:00"}, {-3, "\u22120:00"},  {kNaN, "\u22120:00"},
    };
    for (const auto& [seconds, text] : remaining) {
        EXPECT_EQ(playerTime::remaining(seconds), QString::fromUtf8(text)) << seconds;
    }

    // Parts that are zero are left out, unless nothing else remains to say.
    const std::pair<double, const char*> spoken[] = {
        {3725, "1 hour, 2 minutes, 5 seconds"},
        {120, "2 minutes"},
        {1, "1 second"},
        {7200.9, "2 hours"},
        {kNaN, "0 seconds"},
        {-8, "0 seconds"},
    };
    for (const auto& [seconds, text] : spoken)
        EXPECT_EQ(playerTime::spoken(seconds), QString::fromUtf8(text)) << seconds;
}

TEST(PlayerEpisode, EqualityAndHashCoverEveryField) {
    const PlayerEpisode base{QStringLiteral("e1"), QStringLiteral("Pilot"), QStringLiteral("S1 · E1"), std::nullopt,
                             std::nullopt};
    PlayerEpisode zero = base;
    zero.bufferedFraction = 0.0;
    PlayerEpisode negativeZero = base;
    negativeZero.bufferedFraction = -0.0;
    PlayerEpisode half = base;
    half.bufferedFraction = 0.5;
    PlayerEpisode art = base;
    art.artwork = Artwork::generated({0.3, QStringLiteral("film"), 2});

    EXPECT_NE(base, zero);
    EXPECT_NE(zero, half);
    EXPECT_EQ(zero, negativeZero);
    // Equal values must hash alike. The two zeros differ in their bits, so a hash of the raw bytes
    // would break this.
    EXPECT_EQ(std::hash<PlayerEpisode>{}(zero), std::hash<PlayerEpisode>{}(negativeZero));
    EXPECT_NE(base, art);
    // Five values go in and four stay, since negativeZero falls together with zero.
    const std::unordered_set<PlayerEpisode> set{base, zero, half, art, negativeZero};
    EXPECT_EQ(set.size(), 4u);
}
