// The user's calendar: days and weeks in a time zone, month steps that clamp, and daylight-saving days.
#include <gtest/gtest.h>

#include "base/Calendar.hpp"

using pellora::base::Calendar;
using pellora::base::CalendarDay;
using pellora::base::Date;

namespace {

// Builds the instants that the tests compare with, without going through the calendar under test.
Date utc(int y, unsigned m, unsigned d, int hour = 0, int minute = 0) {
    using namespace std::chrono;
    return Date{sys_days{year{y} / month{m} / day{d}}} + hours(hour) + minutes(minute);
}

TEST(CalendarTest, DaysBeginAtLocalMidnight) {
    const Calendar newYork = Calendar::gregorian("America/New_York", 1);
    // 03:00 UTC on 2 March is still 1 March in New York.
    EXPECT_EQ(newYork.localDay(utc(2026, 3, 2, 3)), (CalendarDay{2026, 3, 1}));
    // New York is five hours behind UTC in winter, so its midnight is 05:00 UTC.
    EXPECT_EQ(newYork.startOfDay(utc(2026, 3, 2, 3)), utc(2026, 3, 1, 5));
    EXPECT_EQ(newYork.startOfDay(CalendarDay{2026, 3, 1}), utc(2026, 3, 1, 5));
    // 30 February doesn't exist and gives no value; it isn't moved on to 2 March.
    EXPECT_EQ(newYork.startOfDay(CalendarDay{2026, 2, 30}), std::nullopt);
    const Calendar tokyo = Calendar::gregorian("Asia/Tokyo", 2);
    // Tokyo is nine hours ahead: 16:00 UTC on 31 December is 01:00 on 1 January there, in the next
    // year.
    EXPECT_EQ(tokyo.localDay(utc(2025, 12, 31, 16)), (CalendarDay{2026, 1, 1}));
    EXPECT_EQ(tokyo.firstWeekday(), 2);
    EXPECT_EQ(tokyo.timeZoneID(), "Asia/Tokyo");
}

TEST(CalendarTest, AMonthStepFromTheThirtyFirstLandsOnTheLastDayOfAShorterMonth) {
    const Calendar calendar = Calendar::gregorian("UTC", 1);
    EXPECT_EQ(calendar.adding(Calendar::Unit::month, 1, utc(2026, 1, 31)), utc(2026, 2, 28));
    EXPECT_EQ(calendar.adding(Calendar::Unit::month, -1, utc(2026, 3, 31)), utc(2026, 2, 28));
    // A week is seven days even across the year's end: 29 December plus seven is 5 January.
    EXPECT_EQ(calendar.adding(Calendar::Unit::weekOfYear, 1, utc(2026, 12, 29)), utc(2027, 1, 5));
    // A step far beyond the range of dates gives no value instead of overflowing.
    EXPECT_EQ(calendar.adding(Calendar::Unit::day, 1LL << 40, utc(2026, 1, 1)), std::nullopt);
}

TEST(CalendarTest, ADaylightSavingDayIsOneDayOfTwentyThreeOrTwentyFiveHours) {
    const Calendar berlin = Calendar::gregorian("Europe/Berlin", 2);
    // Clocks go forward on 29 March 2026 and back on 25 October 2026.
    const auto spring = berlin.interval(Calendar::Unit::day, utc(2026, 3, 29, 12));
    ASSERT_TRUE(spring);
    // Midnight in Berlin is 23:00 UTC the day before, while winter time still holds. The day ends
    // at 22:00 UTC, by then in summer time, hence 23 hours.
    EXPECT_EQ(spring->start, utc(2026, 3, 28, 23));
    EXPECT_EQ(spring->end - spring->start, std::chrono::hours(23));
    const auto autumn = berlin.interval(Calendar::Unit::day, utc(2026, 10, 25, 12));
    ASSERT_TRUE(autumn);
    EXPECT_EQ(autumn->end - autumn->start, std::chrono::hours(25));
    // Adding a day goes from local midnight to local midnight; adding 24 hours would land at
    // 01:00.
    EXPECT_EQ(berlin.adding(Calendar::Unit::day, 1, spring->start), spring->end);
}

TEST(CalendarTest, WeeksAndMonthsStartWhereTheCalendarSays) {
    // Sunday 8 March 2026.
    const Calendar sunday = Calendar::gregorian("UTC", 1);
    const Calendar monday = Calendar::gregorian("UTC", 2);
    // The same Sunday opens the week that starts on Sunday, but closes the one that starts on
    // Monday, 2 to 8 March. The end is the first instant after the interval, so that week ends on
    // the 9th.
    EXPECT_EQ(sunday.interval(Calendar::Unit::weekOfYear, utc(2026, 3, 8, 9))->start, utc(2026, 3, 8));
    EXPECT_EQ(monday.interval(Calendar::Unit::weekOfYear, utc(2026, 3, 8, 9))->start, utc(2026, 3, 2));
    EXPECT_EQ(monday.interval(Calendar::Unit::weekOfYear, utc(2026, 3, 8, 9))->end, utc(2026, 3, 9));
    const auto month = sunday.interval(Calendar::Unit::month, utc(2026, 2, 14, 9));
    EXPECT_EQ(month, (Calendar::Interval{utc(2026, 2, 1), utc(2026, 3, 1)}));
    // Weekdays are numbered from Sunday as 1, whichever day the week starts on.
    EXPECT_EQ(sunday.weekday(utc(2026, 3, 8)), 1);
    EXPECT_EQ(monday.weekday(utc(2026, 3, 9)), 2);
}

}  // namespace
