#pragma once
// A point in time and its written forms. `Date` is a UTC instant with microsecond precision (wide
// enough for the year 1 and the year 4001); every text form here is UTC or carries its own offset,
// so nothing depends on the machine's time zone or locale.

#include <chrono>
#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pellora::base {

using Date = std::chrono::sys_time<std::chrono::microseconds>;

// The wall clock now. Code that must be testable takes its time from a Clock instead.
Date currentDate();
// Where code that stamps what it writes reads the time from: base::currentDate, or a fixed or
// settable time in tests.
using DateSource = std::function<Date()>;

// 2001-01-01 00:00:00 UTC, the origin of stored "reference" times.
inline constexpr Date kReferenceDate{std::chrono::sys_days{std::chrono::year{2001} / 1 / 1}};
// 0001-01-01 and 4001-01-01: stand-ins for "no date" at either end of an ordering.
inline constexpr Date kDistantPast{std::chrono::sys_days{std::chrono::year{1} / 1 / 1}};
inline constexpr Date kDistantFuture{std::chrono::sys_days{std::chrono::year{4001} / 1 / 1}};

// --- Numbers of seconds or milliseconds ---------------------------------------------------------
// The from-number conversions round to the nearest microsecond and give no value for NaN, the
// infinities and values outside roughly ±290,000 years.
double unixSeconds(Date date) noexcept;
double unixMilliseconds(Date date) noexcept;
double referenceSeconds(Date date) noexcept;
std::optional<Date> dateFromUnixSeconds(double seconds) noexcept;
std::optional<Date> dateFromUnixMilliseconds(double milliseconds) noexcept;
std::optional<Date> dateFromReferenceSeconds(double seconds) noexcept;
// Seconds from `earlier` to `later` (negative when `later` is before).
double secondsBetween(Date earlier, Date later) noexcept;

// --- The database's stored form: "yyyy-MM-dd HH:mm:ss.SSS" in UTC (23 characters, sorts as text) -
std::string formatStoredDate(Date date);
// Reads the stored form and its shorter variants: without milliseconds, without seconds, or the
// date alone; a space or a "T" between date and time.
std::optional<Date> parseStoredDate(std::string_view text);

// --- ISO 8601 internet date and time (RFC 3339) ---------------------------------------------------
// "2024-03-05T14:07:09Z" and "2024-03-05T14:07:09.250Z".
std::string formatIso8601(Date date);
std::string formatIso8601Fractional(Date date);
// Full date, "T", time with seconds, then "Z" or an offset "+hh:mm" / "-hh:mm". The plain reader
// refuses fractional seconds and the fractional reader requires them (one or more digits).
std::optional<Date> parseIso8601(std::string_view text);
std::optional<Date> parseIso8601Fractional(std::string_view text);

// --- Internet message and HTTP dates -------------------------------------------------------------
// "Tue, 05 Mar 2024 14:07:09 GMT" (the HTTP form) and "Tue, 05 Mar 2024 14:07:09 +0000".
std::string formatHttpDate(Date date);
std::string formatRfc822Date(Date date);
// RFC 822/1123/2822: an optional English weekday and comma, day of one or two digits, English month
// abbreviation, a year of four digits (two-digit years as RFC 2822 reads them), hh:mm[:ss], and a
// zone: "GMT", "UT", "UTC", "Z", a North American zone name or "+hhmm"/"-hhmm". The weekday is not
// checked against the date.
std::optional<Date> parseRfc822Date(std::string_view text);
// What an HTTP recipient accepts: the RFC 1123 form above (any RFC 822 zone), RFC 850
// ("Sunday, 06-Nov-94 08:49:37 GMT") and asctime ("Sun Nov  6 08:49:37 1994").
std::optional<Date> parseHttpDate(std::string_view text);

// --- UTC calendar days -----------------------------------------------------------------------------
struct CalendarDay {
    int year = 1970;
    unsigned month = 1;  // 1-12
    unsigned day = 1;    // 1-31
    friend auto operator<=>(const CalendarDay&, const CalendarDay&) = default;
};

CalendarDay utcCalendarDay(Date date) noexcept;
// Midnight UTC of the day.
Date startOfDay(CalendarDay day) noexcept;
Date startOfUtcDay(Date date) noexcept;
// "yyyy-MM-dd" and its reader (a real Gregorian day, exactly ten characters).
std::string formatCalendarDay(CalendarDay day);
std::optional<CalendarDay> parseCalendarDay(std::string_view text);

// --- Patterns ---------------------------------------------------------------------------------------
// A date pattern in the Unicode (UTS #35) pattern language, read and written with English names
// ("en_US_POSIX") in a fixed time zone (UTC unless given, e.g. "GMT"), strictly: the whole text must
// match. A weekday name is read but not checked against the date; any zone form reads where the
// pattern has a zone field ("GMT", "+0200", "PST"). An invalid pattern reads nothing and formats as
// empty text. For the few readers that need an arbitrary pattern; the fixed forms above are faster.
// Safe to share between threads (calls are serialised inside).
class DatePattern {
public:
    explicit DatePattern(std::string_view pattern, std::string_view timeZone = "UTC");
    ~DatePattern();
    DatePattern(DatePattern&&) noexcept;
    DatePattern& operator=(DatePattern&&) noexcept;

    std::optional<Date> parse(std::string_view text) const;
    std::string format(Date date) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace pellora::base
