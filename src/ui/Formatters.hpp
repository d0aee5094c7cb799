#pragma once
// Locale-aware display formatting shared by the views, in the application's current locale (the
// one QLocale's default names): ICU for numbers, durations and dates, our own byte counts. Main
// thread or any thread; no state.

#include <cstdint>
#include <optional>
#include <string>

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace pellora::ui::formatters {

// A fraction (1.0 is one hundred per cent) as a whole percentage, rounded half to even: 0.42 reads
// "42%", 1.5 reads "150%".
QString percent(double fraction);

// A number with exactly `fractionDigits` fraction digits, rounded half to even: decimal(7.84, 1)
// reads "7.8" in English and "7,8" in German, decimal(12.5, 0) reads "12".
QString decimal(double value, int fractionDigits);

// A time relative to now, in the largest whole unit that fits (seconds to years): -7200 reads
// "2 hours ago", 90 "in 1 minute".
QString relativeTime(double secondsFromNow);

// Whole minutes as hours and minutes in the locale's narrow units, zero units left out: 125 reads
// "2h 5m", 120 "2h", 0 "0m".
QString runtime(std::int64_t minutes);

// Abbreviated month and day in the local time zone: "Dec 15".
QString shortDate(const QDateTime& date);

// A date relative to `now` in words, the named forms where the language has them: "yesterday",
// "2 hours ago", "in 3 days"; the largest whole unit from seconds to years.
QString relativeDate(const QDateTime& date, const QDateTime& now);

// The abbreviated date and the short time in the local time zone: "Dec 15, 2026, 9:41 PM".
QString abbreviatedDateTime(const QDateTime& date);

// A rough time left: "under a minute" below 45 seconds, "~12 min", "~1 hr", "~1 hr 30 min".
// Values that are not finite read "under a minute" too.
QString approximate(double seconds);

// A transfer rate: the byte count of the truncated rate, then "/s" ("1.5 MB/s").
QString speed(double bytesPerSecond);

// A byte count with decimal multiples: "999 bytes", "1 KB", "1.5 MB", "2.25 GB"; no fraction digit
// for bytes and KB, one for MB, two from GB on. A count that rounds up to 1000 of a unit reads as
// one of the next.
QString byteCount(std::int64_t bytes);

enum class DurationUnits { hoursMinutes, hoursMinutesSeconds };
enum class UnitWidth { narrow, wide };
// Whole seconds in the given units, units that are zero left out (a zero duration shows its
// smallest unit): "1 hour, 2 minutes, 5 seconds", "2h 5m". Negative counts as 0.
QString duration(std::int64_t seconds, DurationUnits units, UnitWidth width);

// The calendar's date texts, in the named time zone (the process's when empty), in the locale:
enum class DayStyle {
    monthYear,            // "March 2026"
    monthDay,             // "Mar 10"
    weekdayMonthDay,      // "Tuesday, Mar 10"
    weekdayFullMonthDay,  // "Tuesday, March 10"
    longDate,             // "March 10, 2026"
    fullDate,             // "Tuesday, March 10, 2026"
    year,                 // "2026"
};
QString calendarDate(std::int64_t unixMilliseconds, DayStyle style, const std::string& timeZone = {});
// The seven very short stand-alone weekday symbols from Sunday ("S", "M", "T", ...).
QStringList veryShortWeekdaySymbols();
// "Today", "Tomorrow" or "Yesterday" for a day that many calendar days from today (0, 1, -1); none
// for any other offset.
std::optional<QString> relativeDay(int dayOffset);

}  // namespace pellora::ui::formatters
