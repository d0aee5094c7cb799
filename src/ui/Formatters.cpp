/*
 * Turns numbers, times, durations and byte counts into display text for the current locale. The
 * functions that use ICU build their formatter on each call from currentLocale(), so a changed
 * default QLocale takes effect at the next call. ICU reports failure through a UErrorCode, and its
 * calls do nothing once that holds an error, so one test after a chain of calls covers them all.
 * On failure the result is a plainer fallback text, or an empty string in relativeTime and
 * calendarDate. Some functions rest on others: runtime on duration, speed on byteCount, and
 * relativeDate on shortDate when ICU fails.
 */
#include "ui/Formatters.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/numberformatter.h>
#include <unicode/reldatefmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>
#include <QLocale>

#include "ui/Localized.hpp"

namespace pellora::ui::formatters {

namespace {

// Carries Qt's default locale over to ICU by its BCP 47 tag. A tag ICU can't parse gives US
// English, so callers get a usable locale without checking.
icu::Locale currentLocale() {
    const QByteArray name = QLocale().bcp47Name().toUtf8();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(name.constData(), status);
    if (U_FAILURE(status) || locale.isBogus()) return icu::Locale::getUS();
    return locale;
}

// Both libraries store UTF-16, so the buffer is reinterpreted and not converted. The length is
// passed because ICU's buffer need not end in a zero. QString copies the characters, so the ICU
// string may go afterwards.
QString toQString(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// Rounds halves away from zero; values beyond the 64-bit range are clamped.
std::int64_t roundedAway(double value) {
    // Only NaN differs from itself; it becomes 0 because converting it to an integer is undefined.
    if (!(value == value)) return 0;
    const double r = std::round(value);
    // The bound lies a little below 2^63 (about 9.223e18), so a value that reaches the cast below
    // fits.
    if (r >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (r <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

QString number(double value, int maxFractionDigits) {
    UErrorCode status = U_ZERO_ERROR;
    const auto formatter = icu::number::NumberFormatter::withLocale(currentLocale())
                               .precision(icu::number::Precision::maxFraction(maxFractionDigits))
                               .roundingMode(UNUM_ROUND_HALFEVEN);
    const icu::UnicodeString text = formatter.formatDouble(value, status).toString(status);
    if (U_FAILURE(status)) return QString::number(value, 'f', maxFractionDigits);
    return toQString(text);
}

}  // namespace

QString decimal(double value, int fractionDigits) {
    UErrorCode status = U_ZERO_ERROR;
    const auto formatter = icu::number::NumberFormatter::withLocale(currentLocale())
                               .precision(icu::number::Precision::fixedFraction(fractionDigits))
                               .roundingMode(UNUM_ROUND_HALFEVEN);
    const icu::UnicodeString text = formatter.formatDouble(value, status).toString(status);
    if (U_FAILURE(status)) return QString::number(value, 'f', fractionDigits);
    return toQString(text);
}

QString relativeTime(double secondsFromNow) {
    // NaN and infinities fit no step and can't be counted, so they are shown as zero seconds.
    if (!std::isfinite(secondsFromNow)) secondsFromNow = 0;
    struct Step {
        double limit;
        double seconds;
        URelativeDateTimeUnit unit;
    };
    // Must stay in ascending order of limit, because the first match wins. Months count as 30 days
    // and years as 365, so 364 days read as 12 months.
    static constexpr Step kSteps[] = {
        {60, 1, UDAT_REL_UNIT_SECOND},
        {3600, 60, UDAT_REL_UNIT_MINUTE},
        {86400, 3600, UDAT_REL_UNIT_HOUR},
        {7 * 86400, 86400, UDAT_REL_UNIT_DAY},
        {30 * 86400, 7 * 86400, UDAT_REL_UNIT_WEEK},
        {365 * 86400, 30 * 86400, UDAT_REL_UNIT_MONTH},
    };
    // Stays chosen when no limit matches, that is from 365 days up.
    Step chosen{0, 365 * 86400, UDAT_REL_UNIT_YEAR};
    for (const Step& step : kSteps) {
        if (std::fabs(secondsFromNow) < step.limit) {
            chosen = step;
            break;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::RelativeDateTimeFormatter formatter(currentLocale(), status);
    icu::UnicodeString text;
    formatter.formatNumeric(std::trunc(secondsFromNow / chosen.seconds), chosen.unit, text, status);
    if (U_FAILURE(status)) return {};
    return toQString(text);
}

// The percent unit only adds the sign; the scale does the multiplying by 100. Half to even shows
// at 0.125, which is 12.5 and reads "12%". The fallback rounds the same way, since nearbyint
// follows the default rounding mode.
QString percent(double fraction) {
    UErrorCode status = U_ZERO_ERROR;
    const auto formatter = icu::number::NumberFormatter::withLocale(currentLocale())
                               .unit(icu::MeasureUnit::getPercent())
                               .scale(icu::number::Scale::powerOfTen(2))
                               .precision(icu::number::Precision::fixedFraction(0))
                               .roundingMode(UNUM_ROUND_HALFEVEN);
    const icu::UnicodeString text = formatter.formatDouble(fraction, status).toString(status);
    if (U_FAILURE(status)) return QString::number(std::nearbyint(fraction * 100), 'f', 0) + u'%';
    return toQString(text);
}

// Splits the total by division: 3725 seconds are 1 hour, 2 minutes and 5 seconds. ICU then joins
// the parts with the locale's own separators.
QString duration(std::int64_t seconds, DurationUnits units, UnitWidth width) {
    if (seconds < 0) seconds = 0;
    const bool withSeconds = units == DurationUnits::hoursMinutesSeconds;
    // Without seconds the remainder is cut, not rounded, and before the split: 3725 becomes 3720,
    // and 59 becomes 0 and reads as zero minutes.
    if (!withSeconds) seconds -= seconds % 60;
    const std::int64_t hours = seconds / 3600;
    const std::int64_t minutes = seconds % 3600 / 60;
    const std::int64_t rest = seconds % 60;

    UErrorCode status = U_ZERO_ERROR;
    std::vector<icu::Measure> measures;
    // The Measure takes ownership of the unit pointer that the create functions allocate, so
    // nothing here deletes it.
    auto add = [&](std::int64_t value, icu::MeasureUnit* unit) {
        measures.emplace_back(icu::Formattable(static_cast<int64_t>(value)), unit, status);
    };
    // Added from largest to smallest, as the parts appear in the text in the order given.
    if (hours > 0) add(hours, icu::MeasureUnit::createHour(status));
    if (minutes > 0) add(minutes, icu::MeasureUnit::createMinute(status));
    if (withSeconds && rest > 0) add(rest, icu::MeasureUnit::createSecond(status));
    if (measures.empty()) {
        add(0, withSeconds ? icu::MeasureUnit::createSecond(status) : icu::MeasureUnit::createMinute(status));
    }
    const icu::MeasureFormat formatter(currentLocale(),
                                       width == UnitWidth::wide ? UMEASFMT_WIDTH_WIDE : UMEASFMT_WIDTH_NARROW, status);
    icu::UnicodeString text;
    icu::FieldPosition position;
    formatter.formatMeasures(measures.data(), static_cast<int32_t>(measures.size()), text, position, status);
    if (U_FAILURE(status)) return QString::number(seconds) + QStringLiteral(" s");
    return toQString(text);
}

QString runtime(std::int64_t minutes) {
    // The largest count whose product with 60 still fits 64 bits. Beyond it, on either side, the
    // runtime counts as 0; smaller negative values are left for duration() to raise to 0.
    constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 60;
    if (minutes > kLimit || minutes < -kLimit) minutes = 0;
    return duration(minutes * 60, DurationUnits::hoursMinutes, UnitWidth::narrow);
}

// The skeleton names only the fields wanted, and ICU picks their order and punctuation for the
// locale. The Qt fallback has a fixed pattern, month first.
QString shortDate(const QDateTime& date) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createInstanceForSkeleton(icu::UnicodeString::fromUTF8("MMMd"), currentLocale(), status));
    if (U_FAILURE(status) || !formatter) return QLocale().toString(date.toLocalTime().date(), QStringLiteral("MMM d"));
    icu::UnicodeString text;
    formatter->format(static_cast<UDate>(date.toMSecsSinceEpoch()), text);
    return toQString(text);
}

// Measures elapsed time, not calendar days: 26 hours ago is -93600 seconds, the day step fits, and
// -1.08 is cut to -1, "yesterday" in English. The sign survives the division and tells past from
// future.
QString relativeDate(const QDateTime& date, const QDateTime& now) {
    const double seconds = static_cast<double>(now.msecsTo(date)) / 1000;
    const double size = std::abs(seconds);
    struct Step {
        double seconds;
        URelativeDateTimeUnit unit;
    };
    // Must stay in descending order, since the first step not larger than the distance wins.
    static constexpr std::array<Step, 7> steps{{{365.0 * 86400, UDAT_REL_UNIT_YEAR},
                                                {30.0 * 86400, UDAT_REL_UNIT_MONTH},
                                                {7.0 * 86400, UDAT_REL_UNIT_WEEK},
                                                {86400, UDAT_REL_UNIT_DAY},
                                                {3600, UDAT_REL_UNIT_HOUR},
                                                {60, UDAT_REL_UNIT_MINUTE},
                                                {1, UDAT_REL_UNIT_SECOND}}};
    // Used when the distance is under one second, which makes the count 0.
    Step chosen = steps.back();
    for (const Step& step : steps) {
        if (size >= step.seconds) {
            chosen = step;
            break;
        }
    }
    const double count = std::trunc(seconds / chosen.seconds);
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(currentLocale(), nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE,
                                             status);
    if (U_FAILURE(status)) return shortDate(date);
    icu::UnicodeString text;
    formatter.format(count, chosen.unit, text, status);
    if (U_FAILURE(status)) return shortDate(date);
    return toQString(text);
}

// This ICU factory takes no error code and returns null on failure, so the pointer is the only
// thing to test.
QString abbreviatedDateTime(const QDateTime& date) {
    const std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, currentLocale()));
    if (!formatter) return QLocale().toString(date.toLocalTime(), QLocale::ShortFormat);
    icu::UnicodeString text;
    formatter->format(static_cast<UDate>(date.toMSecsSinceEpoch()), text);
    return toQString(text);
}

QString approximate(double seconds) {
    // The negated comparison also catches NaN, for which seconds < 45 would be false.
    if (!(seconds >= 45) || std::isinf(seconds)) return localized("under a minute");
    // Rounded once to whole minutes before the split, so a part can't read 60: 3570 seconds are
    // 59.5 minutes, become 60, and read "~1 hr".
    const std::int64_t m = roundedAway(seconds / 60);
    if (m <= 59) return localized("~%1 min").arg(m);
    const std::int64_t hours = m / 60;
    const std::int64_t rest = m % 60;
    if (rest == 0) return localized("~%1 hr").arg(hours);
    return localized("~%1 hr %2 min").arg(hours).arg(rest);
}

QString byteCount(std::int64_t bytes) {
    // Magnitudes as doubles, so the most negative count has one too.
    const bool negative = bytes < 0;
    double magnitude = std::abs(static_cast<double>(bytes));
    QString text;
    if (magnitude < 1000) {
        const auto count = static_cast<std::int64_t>(magnitude);
        text = count == 1 ? localized("1 byte") : localized("%1 bytes").arg(number(static_cast<double>(count), 0));
    } else {
        struct Unit {
            const char* name;
            int digits;
        };
        static constexpr std::array<Unit, 6> kUnits{{{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};
        std::size_t unit = 0;
        double value = magnitude / 1000;
        for (;;) {
            const double scale = std::pow(10.0, kUnits[unit].digits);
            // Rounds to the unit's digits before deciding whether it fits. 999999 bytes are
            // 999.999 KB, which round to 1000, so the loop moves on and 0.999999 MB rounds to "1
            // MB". Halves go to even, as in number(): 2500 bytes read "2 KB".
            const double rounded = std::nearbyint(value * scale) / scale;
            if (rounded < 1000 || unit + 1 == kUnits.size()) {
                value = rounded;
                break;
            }
            // Divides the unrounded value, so that rounding errors don't build up from unit to
            // unit.
            value /= 1000;
            ++unit;
        }
        text = number(value, kUnits[unit].digits) + u' ' + QString::fromUtf8(kUnits[unit].name);
    }
    return negative ? u'-' + text : text;
}

// The cast is defined only for finite values within 64 bits; others keep the 0 and read "0
// bytes/s".
QString speed(double bytesPerSecond) {
    std::int64_t bytes = 0;
    if (std::isfinite(bytesPerSecond) && std::abs(bytesPerSecond) < 9.2e18)
        bytes = static_cast<std::int64_t>(bytesPerSecond);
    return localized("%1/s").arg(byteCount(bytes));
}

namespace {

// A null result tells calendarDate to use one of ICU's ready-made date styles in place of a
// skeleton.
const char* skeletonOf(DayStyle style) {
    switch (style) {
        case DayStyle::monthYear:
            return "yMMMM";
        case DayStyle::monthDay:
            return "MMMd";
        case DayStyle::weekdayMonthDay:
            return "EEEEMMMd";
        case DayStyle::weekdayFullMonthDay:
            return "EEEEMMMMd";
        case DayStyle::year:
            return "y";
        case DayStyle::longDate:
        case DayStyle::fullDate:
            return nullptr;
    }
    return "yMMMd";
}

}  // namespace

QString calendarDate(std::int64_t unixMilliseconds, DayStyle style, const std::string& timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> formatter;
    if (const char* skeleton = skeletonOf(style)) {
        formatter.reset(icu::DateFormat::createInstanceForSkeleton(icu::UnicodeString::fromUTF8(skeleton),
                                                                   currentLocale(), status));
    } else {
        formatter.reset(icu::DateFormat::createDateInstance(
            style == DayStyle::fullDate ? icu::DateFormat::kFull : icu::DateFormat::kLong, currentLocale()));
    }
    if (U_FAILURE(status) || !formatter) return {};
    if (!timeZone.empty()) {
        // The formatter takes ownership of the zone. A name ICU doesn't know gives its unknown
        // zone, which behaves as GMT, not an error. The zone can change the day shown: 0
        // milliseconds is January 1, 1970 in UTC but December 31, 1969 in New York.
        formatter->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    }
    icu::UnicodeString text;
    formatter->format(static_cast<UDate>(unixMilliseconds), text);
    return toQString(text);
}

// Sunday comes first whatever day the locale's week starts on, so a caller must rotate the list
// itself. The names belong to the symbols object and are copied before it goes.
QStringList veryShortWeekdaySymbols() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::DateFormatSymbols symbols(currentLocale(), status);
    QStringList result;
    if (U_FAILURE(status)) return {"S", "M", "T", "W", "T", "F", "S"};
    std::int32_t count = 0;
    const icu::UnicodeString* names =
        symbols.getWeekdays(count, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::NARROW);
    // ICU's list begins with an empty entry, so that Sunday is at index 1.
    for (std::int32_t i = 1; i < count; ++i) result.push_back(toQString(names[i]));
    return result;
}

std::optional<QString> relativeDay(int dayOffset) {
    if (dayOffset == 0) return localized("Today");
    if (dayOffset == 1) return localized("Tomorrow");
    if (dayOffset == -1) return localized("Yesterday");
    return std::nullopt;
}

}  // namespace pellora::ui::formatters
