// Days of a week, the month grid of whole weeks and items grouped by day, on calendars with a Sunday
// and a Monday first weekday, in zones with daylight saving.
#include <vector>

#include <gtest/gtest.h>

#include "core/browse/CalendarDateBuckets.hpp"

using namespace pellora;
using base::Calendar;
using base::CalendarDay;
using core::CalendarDateBuckets::bucket;
using core::CalendarDateBuckets::monthDays;
using core::CalendarDateBuckets::weekDays;

namespace {

CalendarDay dayOf(const Calendar& calendar, base::Date date) { return calendar.localDay(date); }

base::Date at(const Calendar& calendar, int y, unsigned m, unsigned d) {
    return *calendar.startOfDay(CalendarDay{y, m, d});
}

TEST(CalendarDateBucketsTest, MonthGridsHoldWholeWeeks) {
    struct Case {
        int firstWeekday;
        unsigned month;
        std::size_t count;
        CalendarDay first;
        CalendarDay last;
    };
    const Case cases[] = {
        {1, 2, 28, {2026, 2, 1}, {2026, 2, 28}},  // February 2026 begins on a Sunday
        {1, 3, 35, {2026, 3, 1}, {2026, 4, 4}},   // so does March, with 31 days
        {2, 3, 42, {2026, 2, 23}, {2026, 4, 5}},  // six leading days on a Monday calendar
        {2, 6, 35, {2026, 6, 1}, {2026, 7, 5}},   // June begins on a Monday
    };
    for (const Case& c : cases) {
        const Calendar calendar = Calendar::gregorian("America/New_York", c.firstWeekday);
        const auto days = monthDays(at(calendar, 2026, c.month, 15), calendar);
        ASSERT_EQ(days.size(), c.count) << c.month << " " << c.firstWeekday;
        EXPECT_EQ(dayOf(calendar, days.front()), c.first);
        EXPECT_EQ(dayOf(calendar, days.back()), c.last);
        EXPECT_EQ(calendar.weekday(days.front()), c.firstWeekday);
        for (std::size_t i = 1; i < days.size(); ++i) EXPECT_EQ(calendar.startOfDay(days[i]), days[i]);
    }
}

TEST(CalendarDateBucketsTest, AWeekRunsFromTheFirstWeekday) {
    const Calendar monday = Calendar::gregorian("Europe/Berlin", 2);
    // Sunday 29 March 2026, the day clocks go forward.
    const auto days = weekDays(at(monday, 2026, 3, 29) + std::chrono::hours(15), monday);
    ASSERT_EQ(days.size(), 7u);
    EXPECT_EQ(dayOf(monday, days.front()), (CalendarDay{2026, 3, 23}));
    EXPECT_EQ(dayOf(monday, days.back()), (CalendarDay{2026, 3, 29}));
    const Calendar sunday = Calendar::gregorian("Europe/Berlin", 1);
    EXPECT_EQ(dayOf(sunday, weekDays(at(sunday, 2026, 3, 29), sunday).front()), (CalendarDay{2026, 3, 29}));
}

TEST(CalendarDateBucketsTest, ItemsGroupByTheirLocalDay) {
    const Calendar berlin = Calendar::gregorian("Europe/Berlin", 2);
    const base::Date spring = at(berlin, 2026, 3, 29);
    const std::vector<base::Date> items{spring + std::chrono::hours(9), spring,
                                        spring + std::chrono::hours(22) + std::chrono::minutes(30),
                                        at(berlin, 2026, 3, 30)};
    const auto days = bucket(items, berlin, [](base::Date d) { return d; });
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days.at(spring), (std::vector<base::Date>{items[0], items[1], items[2]}));
    // The same instant falls on another day in another zone.
    const Calendar tokyo = Calendar::gregorian("Asia/Tokyo", 2);
    EXPECT_EQ(bucket(std::vector<base::Date>{items[2]}, tokyo, [](base::Date d) { return d; }).begin()->first,
              at(tokyo, 2026, 3, 30));
    EXPECT_TRUE(bucket(std::vector<base::Date>{}, tokyo, [](base::Date d) { return d; }).empty());
    // The spring day is one cell of its month grid.
    const auto grid = monthDays(spring, berlin);
    EXPECT_EQ(std::count(grid.begin(), grid.end(), spring), 1);
}

}  // namespace
