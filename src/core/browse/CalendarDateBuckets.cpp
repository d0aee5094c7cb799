/*
 * Lays out weeks and month grids by asking the calendar for an interval and then adding whole days
 * to its start. A failed interval or grid start yields an empty list, while a single day that
 * cannot be computed is left out.
 */
#include "core/browse/CalendarDateBuckets.hpp"

namespace pellora::core::CalendarDateBuckets {

using base::Calendar;

std::vector<base::Date> weekDays(base::Date date, const Calendar& calendar) {
    std::vector<base::Date> days;
    const auto week = calendar.interval(Calendar::Unit::weekOfYear, date);
    if (!week) return days;
    days.reserve(7);
    for (int i = 0; i < 7; ++i) {
        if (const auto day = calendar.adding(Calendar::Unit::day, i, week->start)) days.push_back(*day);
    }
    return days;
}

std::vector<base::Date> monthDays(base::Date date, const Calendar& calendar) {
    std::vector<base::Date> days;
    const auto month = calendar.interval(Calendar::Unit::month, date);
    if (!month) return days;
    // The interval's end is the start of the next month, so the month's last day lies one day
    // before it.
    const auto last = calendar.adding(Calendar::Unit::day, -1, month->end);
    if (!last) return days;
    const int weekday = calendar.weekday(month->start);
    // Adding 7 keeps the remainder from going negative: weekday 1 with first weekday 2 gives 6
    // leading days.
    const int leading = (weekday - calendar.firstWeekday() + 7) % 7;
    const auto gridStart = calendar.adding(Calendar::Unit::day, -leading, month->start);
    if (!gridStart) return days;
    const auto count = static_cast<int>(calendar.localDay(*last).day);
    // Rounds up to whole weeks: 6 leading days and 30 days make 36, so 42 cells.
    const int cells = (leading + count + 6) / 7 * 7;
    days.reserve(static_cast<std::size_t>(cells));
    for (int i = 0; i < cells; ++i) {
        if (const auto day = calendar.adding(Calendar::Unit::day, i, *gridStart)) days.push_back(*day);
    }
    return days;
}

}  // namespace pellora::core::CalendarDateBuckets
