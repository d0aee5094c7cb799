#pragma once
// Day arithmetic on the user's calendar: a Gregorian calendar (ICU underneath) in one time zone with
// one first weekday. A day is named by its first instant in that zone; whole-day steps follow the
// calendar, so a day with a daylight-saving change is still one day. Months step without wrapping
// (31 January plus a month is the last day of February).
//
// A value: copies are independent. One copy is used by one thread at a time (every call mutates an
// inner ICU calendar); make a copy per thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Date.hpp"

namespace pellora::base {

class Calendar {
public:
    enum class Unit { day, weekOfYear, month, year };

    // The process's time zone (TZ, else the system's) and the first weekday of the locale named by
    // the BCP 47 tag (ICU's default locale when empty).
    static Calendar current(std::string_view localeTag = {});
    // A calendar in the time zone named by its Olson id (an unknown id gives UTC) whose weeks begin
    // on `firstWeekday` (1 is Sunday, 2 Monday, ... 7 Saturday; out of range reads as Sunday).
    static Calendar gregorian(std::string_view timeZone, int firstWeekday);

    Calendar(const Calendar& other);
    Calendar& operator=(const Calendar& other);
    Calendar(Calendar&&) noexcept;
    Calendar& operator=(Calendar&&) noexcept;
    ~Calendar();

    int firstWeekday() const;
    std::string timeZoneID() const;

    // The first instant of the local day that holds `date`.
    Date startOfDay(Date date) const;
    // The local year, month and day of `date`.
    CalendarDay localDay(Date date) const;
    // The first instant of that local day (midnight, or the first instant after a daylight-saving
    // gap at midnight); none for a day that is not a real date.
    std::optional<Date> startOfDay(CalendarDay day) const;
    // The weekday of `date`, 1 (Sunday) to 7 (Saturday).
    int weekday(Date date) const;

    // `date` moved by `amount` units on the local wall clock; none when ICU cannot compute it.
    std::optional<Date> adding(Unit unit, std::int64_t amount, Date date) const;

    struct Interval {
        Date start;
        Date end;  // the start of the next unit
        friend bool operator==(const Interval&, const Interval&) = default;
    };
    // The day, week (from the first weekday) or month that holds `date`.
    std::optional<Interval> interval(Unit unit, Date date) const;

private:
    struct Impl;
    explicit Calendar(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace pellora::base
