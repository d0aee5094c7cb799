/*
 * Pins the exact text the formatters give for percentages, runtimes, dates, rough durations,
 * speeds and byte counts. Most tests walk a table of input and expected text and stream the input
 * into the failure message, so that a failing row names itself.
 */
#include <cmath>
#include <limits>

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "support/TestConstants.hpp"
#include "ui/Formatters.hpp"

using namespace pellora::ui::formatters;

namespace {
using pellora::test::kInf;
using pellora::test::kNaN;
}  // namespace

TEST(Formatters, PercentRoundsToWholePercents) {
    // 0.125 is an exact tie at 12.5 and goes to the even 12. Values below 0 and above 1 are not
    // clamped.
    const std::pair<double, const char*> rows[] = {
        {0, "0%"},     {0.5, "50%"},    {0.123, "12%"}, {0.995, "100%"},      {0.125, "12%"},
        {1.5, "150%"}, {-0.25, "-25%"}, {0.0049, "0%"}, {1234.5, "123,450%"},
    };
    for (const auto& [fraction, text] : rows) EXPECT_EQ(percent(fraction), QString::fromUtf8(text)) << fraction;
}

TEST(Formatters, RuntimeWritesHoursAndMinutesNarrow) {
    // Hours are not split into days, and the largest integer reads as "0m".
    const std::pair<std::int64_t, const char*> rows[] = {
        {125, "2h 5m"},
        {120, "2h"},
        {45, "45m"},
        {0, "0m"},
        {1, "1m"},
        {60 * 24 + 1, "24h 1m"},
        {std::numeric_limits<std::int64_t>::max(), "0m"},
    };
    for (const auto& [minutes, text] : rows) EXPECT_EQ(runtime(minutes), QString::fromUtf8(text)) << minutes;
}

TEST(Formatters, ShortDateIsAbbreviatedMonthAndDayInLocalTime) {
    // Both dates are built in local time: half past midnight would slip to Jan 2 if it were
    // converted to UTC east of Greenwich.
    const QDateTime noon(QDate(2026, 12, 15), QTime(12, 0), Qt::LocalTime);
    EXPECT_EQ(shortDate(noon), QStringLiteral("Dec 15"));
    EXPECT_EQ(shortDate(QDateTime(QDate(2027, 1, 3), QTime(0, 30), Qt::LocalTime)), QStringLiteral("Jan 3"));
}

TEST(Formatters, ApproximateRoundsMinutesHalfAwayFromZero) {
    // Below 45 seconds there is no number at all. From there 89.9 s is 1.498 minutes and gives 1,
    // while 90 s is 1.5 and gives 2. Rounding comes before the split into hours: 3570 s is 59.5
    // minutes, so 60, written "~1 hr".
    const std::pair<double, const char*> rows[] = {
        {44.9, "under a minute"}, {-10, "under a minute"}, {0, "under a minute"}, {kNaN, "under a minute"},
        {kInf, "under a minute"}, {45, "~1 min"},          {89.9, "~1 min"},      {90, "~2 min"},
        {3540, "~59 min"},        {3569, "~59 min"},       {3570, "~1 hr"},       {3630, "~1 hr 1 min"},
        {5400, "~1 hr 30 min"},   {7170, "~2 hr"},
    };
    for (const auto& [seconds, text] : rows) EXPECT_EQ(approximate(seconds), QString::fromUtf8(text)) << seconds;
}

TEST(Formatters, SpeedTruncatesAndUsesDecimalByteCounts) {
    // The fraction of a byte is dropped first, then the scaled number is rounded, which can carry
    // into the next unit: 999'960'000 is 999.96 MB, rounds to 1000.0 and is written "1 GB".
    const std::pair<double, const char*> rows[] = {
        {0, "0 bytes/s"},
        {1, "1 byte/s"},
        {999, "999 bytes/s"},
        {1536.9, "2 KB/s"},
        {1000, "1 KB/s"},
        {999'499, "999 KB/s"},
        {999'999, "1 MB/s"},
        {1'000'000, "1 MB/s"},
        {1'250'000, "1.2 MB/s"},
        {1'550'000, "1.6 MB/s"},
        {12'345'678, "12.3 MB/s"},
        {999'960'000, "1 GB/s"},
        {2'250'000'000, "2.25 GB/s"},
        {kNaN, "0 bytes/s"},
        {-2000, "-2 KB/s"},
    };
    for (const auto& [rate, text] : rows) EXPECT_EQ(speed(rate), QString::fromUtf8(text)) << rate;
    // The magnitude of the smallest integer does not fit the type, so plain negation would
    // overflow.
    EXPECT_EQ(byteCount(std::numeric_limits<std::int64_t>::min()), QStringLiteral("-9.22 EB"));
}
