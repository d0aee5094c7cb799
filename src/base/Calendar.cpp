/*
 * Answers local-time questions about days, weeks, months and years by loading an instant into an
 * ICU Gregorian calendar, changing some of its fields and reading the time back. Both factories
 * build that calendar through makeGregorian, which fixes how clock changes are resolved. Every
 * query about a date starts with setTime or clear on the same inner object, so fields from an
 * earlier call do not leak into the next. Instants enter as whole milliseconds and leave through
 * fromUDate, which yields nothing when the value is out of range.
 */
#include "base/Calendar.hpp"

#include <chrono>
#include <cmath>
#include <limits>

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace pellora::base {

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// Floors instead of truncating, so instants before 1970 go to the earlier millisecond: -1500
// microseconds becomes -2 ms, and subMillisecond gives the remaining 500. The two parts add back
// to the original exactly.
UDate wholeMillisecondUDate(Date date) {
    return static_cast<double>(std::chrono::floor<milliseconds>(date).time_since_epoch().count());
}

std::optional<Date> fromUDate(UDate value) {
    // 9.0e15 ms becomes 9.0e18 microseconds, just under the 64-bit limit of about 9.22e18, so the
    // multiplication below cannot overflow. NaN and infinity are refused first because casting
    // them to an integer is undefined.
    if (!std::isfinite(value) || std::fabs(value) > 9.0e15) return std::nullopt;
    return Date{microseconds{static_cast<std::int64_t>(value) * 1000}};
}

// What `date` carries below a millisecond, which ICU's times do not hold.
microseconds subMillisecond(Date date) { return date - std::chrono::floor<milliseconds>(date); }

UCalendarDateFields fieldOf(Calendar::Unit unit) {
    switch (unit) {
        case Calendar::Unit::day:
            return UCAL_DATE;
        case Calendar::Unit::weekOfYear:
            return UCAL_WEEK_OF_YEAR;
        case Calendar::Unit::month:
            return UCAL_MONTH;
        case Calendar::Unit::year:
            return UCAL_YEAR;
    }
    return UCAL_DATE;
}

// The sets only mark fields; ICU resolves them at the next getTime or add. That is when a midnight
// skipped by a clock change is replaced using the wall-time options.
void clearTimeOfDay(icu::Calendar& calendar) {
    calendar.set(UCAL_HOUR_OF_DAY, 0);
    calendar.set(UCAL_MINUTE, 0);
    calendar.set(UCAL_SECOND, 0);
    calendar.set(UCAL_MILLISECOND, 0);
}

}  // namespace

struct Calendar::Impl {
    std::unique_ptr<icu::Calendar> calendar;
};

Calendar::Calendar(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

namespace {

// The calendar takes ownership of `zone`. If ICU refuses the arguments, a GMT calendar with US
// conventions stands in; getGMT returns a shared object, hence the clone.
std::unique_ptr<icu::Calendar> makeGregorian(icu::TimeZone* zone, const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(zone, locale, status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        calendar =
            std::make_unique<icu::GregorianCalendar>(icu::TimeZone::getGMT()->clone(), icu::Locale::getUS(), status);
    }
    calendar->setLenient(true);
    // If clocks jump from 00:00 to 01:00, a request for midnight resolves to 01:00. ICU honours
    // this option only in lenient mode.
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    // When midnight occurs twice, the earlier one starts the day.
    calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    return calendar;
}

}  // namespace

Calendar Calendar::current(std::string_view localeTag) {
    icu::Locale locale = icu::Locale::getDefault();
    if (!localeTag.empty()) {
        UErrorCode status = U_ZERO_ERROR;
        const std::string tag(localeTag);
        icu::Locale tagged = icu::Locale::forLanguageTag(tag.c_str(), status);
        // A tag ICU rejects leaves the default locale in place.
        if (U_SUCCESS(status) && !tagged.isBogus()) locale = tagged;
    }
    auto impl = std::make_unique<Impl>();
    impl->calendar = makeGregorian(icu::TimeZone::createDefault(), locale);
    return Calendar(std::move(impl));
}

Calendar Calendar::gregorian(std::string_view timeZone, int firstWeekday) {
    const icu::UnicodeString id =
        icu::UnicodeString::fromUTF8(icu::StringPiece(timeZone.data(), static_cast<std::int32_t>(timeZone.size())));
    auto impl = std::make_unique<Impl>();
    impl->calendar = makeGregorian(icu::TimeZone::createTimeZone(id), icu::Locale::getUS());
    if (firstWeekday < 1 || firstWeekday > 7) firstWeekday = 1;
    // ICU also numbers weekdays from Sunday as 1, so the value needs no shift. This replaces the
    // first weekday taken from the US locale.
    impl->calendar->setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(firstWeekday));
    return Calendar(std::move(impl));
}

// Clones the ICU object so the copies share no mutable state. The source must still own its Impl,
// which a moved-from Calendar does not.
Calendar::Calendar(const Calendar& other) : m_impl(std::make_unique<Impl>()) {
    m_impl->calendar.reset(other.m_impl->calendar->clone());
}

Calendar& Calendar::operator=(const Calendar& other) {
    if (this != &other) m_impl->calendar.reset(other.m_impl->calendar->clone());
    return *this;
}

// Defaulted here, after Impl is complete, because unique_ptr needs the full type to delete it.
Calendar::Calendar(Calendar&&) noexcept = default;
Calendar& Calendar::operator=(Calendar&&) noexcept = default;
Calendar::~Calendar() = default;

int Calendar::firstWeekday() const {
    UErrorCode status = U_ZERO_ERROR;
    const int first = m_impl->calendar->getFirstDayOfWeek(status);
    return U_FAILURE(status) ? 1 : first;
}

std::string Calendar::timeZoneID() const {
    icu::UnicodeString id;
    m_impl->calendar->getTimeZone().getID(id);
    std::string text;
    id.toUTF8String(text);
    return text;
}

Date Calendar::startOfDay(Date date) const {
    icu::Calendar& calendar = *m_impl->calendar;
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(wholeMillisecondUDate(date), status);
    clearTimeOfDay(calendar);
    const UDate start = calendar.getTime(status);
    if (U_FAILURE(status)) return date;
    return fromUDate(start).value_or(date);
}

CalendarDay Calendar::localDay(Date date) const {
    icu::Calendar& calendar = *m_impl->calendar;
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(wholeMillisecondUDate(date), status);
    // The extended year is signed and needs no era: 1 BC is year 0, where UCAL_YEAR would read 1.
    const int year = calendar.get(UCAL_EXTENDED_YEAR, status);
    const int month = calendar.get(UCAL_MONTH, status);
    const int day = calendar.get(UCAL_DATE, status);
    if (U_FAILURE(status)) return utcCalendarDay(date);
    // ICU counts months from 0.
    return {year, static_cast<unsigned>(month + 1), static_cast<unsigned>(day)};
}

std::optional<Date> Calendar::startOfDay(CalendarDay day) const {
    using namespace std::chrono;
    // Checked before ICU sees it, since a lenient calendar would quietly roll 30 February into
    // March.
    if (!year_month_day{year{day.year}, month{day.month}, std::chrono::day{day.day}}.ok()) return std::nullopt;
    icu::Calendar& calendar = *m_impl->calendar;
    calendar.clear();
    calendar.set(UCAL_EXTENDED_YEAR, day.year);
    calendar.set(UCAL_MONTH, static_cast<int>(day.month) - 1);
    calendar.set(UCAL_DATE, static_cast<int>(day.day));
    clearTimeOfDay(calendar);
    UErrorCode status = U_ZERO_ERROR;
    const UDate start = calendar.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return fromUDate(start);
}

int Calendar::weekday(Date date) const {
    icu::Calendar& calendar = *m_impl->calendar;
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(wholeMillisecondUDate(date), status);
    const int weekday = calendar.get(UCAL_DAY_OF_WEEK, status);
    return U_FAILURE(status) ? 1 : weekday;
}

std::optional<Date> Calendar::adding(Unit unit, std::int64_t amount, Date date) const {
    // ICU takes a 32-bit amount; a larger one would wrap in the cast and move the date the wrong
    // distance.
    if (amount > std::numeric_limits<std::int32_t>::max() || amount < std::numeric_limits<std::int32_t>::min()) {
        return std::nullopt;
    }
    icu::Calendar& calendar = *m_impl->calendar;
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(wholeMillisecondUDate(date), status);
    calendar.add(fieldOf(unit), static_cast<std::int32_t>(amount), status);
    const UDate moved = calendar.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    const auto result = fromUDate(moved);
    if (!result) return std::nullopt;
    // Puts back the microseconds that the conversion to ICU time dropped.
    return *result + subMillisecond(date);
}

std::optional<Calendar::Interval> Calendar::interval(Unit unit, Date date) const {
    icu::Calendar& calendar = *m_impl->calendar;
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(wholeMillisecondUDate(date), status);
    switch (unit) {
        case Unit::day:
            break;
        case Unit::weekOfYear: {
            const int weekday = calendar.get(UCAL_DAY_OF_WEEK, status);
            // Days since the week began, with 7 added to keep the remainder from going negative.
            // With Monday (2) first, Sunday (1) gives (1 - 2 + 7) % 7 = 6 and Wednesday (4) gives
            // 2.
            const int back = (weekday - firstWeekday() + 7) % 7;
            calendar.add(UCAL_DATE, -back, status);
            break;
        }
        case Unit::month:
            calendar.set(UCAL_DATE, 1);
            break;
        case Unit::year:
            // ICU lets the most recently set field decide, so this overrides the month and day
            // loaded by setTime.
            calendar.set(UCAL_DAY_OF_YEAR, 1);
            break;
    }
    clearTimeOfDay(calendar);
    const UDate start = calendar.getTime(status);
    switch (unit) {
        case Unit::day:
            calendar.add(UCAL_DATE, 1, status);
            break;
        case Unit::weekOfYear:
            calendar.add(UCAL_DATE, 7, status);
            break;
        case Unit::month:
            calendar.add(UCAL_MONTH, 1, status);
            break;
        case Unit::year:
            calendar.add(UCAL_YEAR, 1, status);
            break;
    }
    // Needed again when the start was not midnight: if a skipped midnight made it 01:00, adding a
    // day lands on 01:00, and clearing brings the end back to 00:00.
    clearTimeOfDay(calendar);
    const UDate end = calendar.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    const auto startDate = fromUDate(start);
    const auto endDate = fromUDate(end);
    if (!startDate || !endDate) return std::nullopt;
    return Interval{*startDate, *endDate};
}

}  // namespace pellora::base
