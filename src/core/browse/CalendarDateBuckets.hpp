#pragma once
// The day arithmetic of the calendar screen on the calendar it is given: dated items grouped by day,
// the seven days of a week and the days of a month's grid of whole weeks. A day is its first instant
// in that calendar. Pure; any thread (with a calendar of its own).

#include <map>
#include <vector>

#include "base/Calendar.hpp"
#include "base/Date.hpp"

namespace pellora::core::CalendarDateBuckets {

// The items of each day under the day's start, each day's items in input order.
template <class T, class DateOf>
std::map<base::Date, std::vector<T>> bucket(const std::vector<T>& items, const base::Calendar& calendar, DateOf date) {
    std::map<base::Date, std::vector<T>> days;
    for (const T& item : items) days[calendar.startOfDay(date(item))].push_back(item);
    return days;
}

// The days of the week that holds `date`, from the calendar's first weekday; empty when the week
// cannot be computed.
std::vector<base::Date> weekDays(base::Date date, const base::Calendar& calendar);

// The days of the grid that shows the month holding `date`: whole weeks from the first weekday,
// days of the neighbouring months included (28, 35 or 42 days); empty when it cannot be computed.
std::vector<base::Date> monthDays(base::Date date, const base::Calendar& calendar);

}  // namespace pellora::core::CalendarDateBuckets
