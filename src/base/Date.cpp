/*
 * Converts instants, held as microseconds since 1970 in UTC, to and from numbers and text. The
 * hand-written parsers walk the text with a Cursor and collect parts in Fields; those that yield a
 * Date finish in toDate, which checks ranges and removes the zone offset. Their formatting
 * counterparts split an instant with breakDown and print the UTC parts. Text that does not fit a
 * layout to its end gives no value, never a partial one. DatePattern stands apart: it passes a
 * caller's pattern to an ICU formatter that its calls share under a mutex.
 */
#include "base/Date.hpp"

#include <array>
#include <cmath>
#include <mutex>

#include <fmt/format.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include "base/text/Utf8.hpp"

namespace pellora::base {

using namespace std::chrono;

namespace {

// Sunday comes first to match weekday::c_encoding, which indexes this table in formatHttpDate.
constexpr std::array<std::string_view, 7> kWeekdays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 7> kLongWeekdays{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                        "Thursday", "Friday", "Saturday"};
// January is index 0, so parsers add 1 to the index found and formatHttpDate subtracts 1 from the
// month.
constexpr std::array<std::string_view, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Roughly ±290,000 years: the range of Date's microsecond count, with a margin.
constexpr double kMaxMicroseconds = 9.0e18;

// Rounds to the nearest microsecond, so a product that lands just below a whole number through
// binary error is not cut down by one. The range test comes first because llround has no usable
// result for NaN or for values beyond 64 bits.
std::optional<Date> fromMicroseconds(double us) noexcept {
    if (!std::isfinite(us) || std::fabs(us) > kMaxMicroseconds) return std::nullopt;
    return Date{microseconds{static_cast<std::int64_t>(std::llround(us))}};
}

// The defaults matter: a parser that reads only a date leaves the time at 00:00:00 and the offset
// at zero, which means midnight UTC.
struct Fields {
    int year = 0;
    unsigned month = 1;
    unsigned day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::int64_t micros = 0;
    int offsetMinutes = 0;  // local time = UTC + offset
};

std::optional<Date> toDate(const Fields& f) noexcept {
    const year_month_day ymd{year{f.year}, month{f.month}, day{f.day}};
    // The readers check digits, not ranges, so this is where 30 February or hour 24 is refused.
    // Second 60 is refused too, so leap seconds do not parse.
    if (!ymd.ok() || f.hour > 23 || f.minute > 59 || f.second > 59) return std::nullopt;
    // The minutes may go negative or far past 59, and the duration sum carries into hours and
    // days. For 08:30 at +02:00 it adds 8 hours and 30 - 120 = -90 minutes, giving 06:30 UTC.
    return Date{sys_days{ymd}} + hours{f.hour} + minutes{f.minute - f.offsetMinutes} + seconds{f.second} +
           microseconds{f.micros};
}

// A forward-only reader over ASCII text.
class Cursor {
public:
    explicit Cursor(std::string_view text) : m_text(text) {}

    bool atEnd() const noexcept { return m_pos == m_text.size(); }
    char peek() const noexcept { return atEnd() ? '\0' : m_text[m_pos]; }

    bool take(char c) noexcept {
        // peek returns a NUL at the end, so the atEnd test keeps take('\0') from succeeding there.
        if (peek() != c || atEnd()) return false;
        ++m_pos;
        return true;
    }
    // Exactly `count` digits.
    bool digits(std::size_t count, int& value) noexcept {
        // m_pos stays within the text, because skip is called only after peek has seen a
        // character, so this subtraction cannot wrap.
        if (m_text.size() - m_pos < count) return false;
        int v = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const char c = m_text[m_pos + i];
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        // Position and value change only once all the digits have passed, so a failed call leaves
        // both untouched.
        m_pos += count;
        value = v;
        return true;
    }
    // Between min and max digits; returns how many were read (0 on failure).
    std::size_t digitRun(std::size_t min, std::size_t max, int& value) noexcept {
        std::size_t n = 0;
        int v = 0;
        while (n < max && m_pos + n < m_text.size() && m_text[m_pos + n] >= '0' && m_text[m_pos + n] <= '9') {
            v = v * 10 + (m_text[m_pos + n] - '0');
            ++n;
        }
        // A run longer than max is not an error here; the surplus stays for the next read to
        // reject. With limits 1 and 2, "123" yields 12 and leaves "3".
        if (n < min) return 0;
        m_pos += n;
        value = v;
        return n;
    }
    // One of the names, compared case-insensitively; returns its index.
    template <std::size_t N>
    std::optional<std::size_t> name(const std::array<std::string_view, N>& names) noexcept {
        for (std::size_t i = 0; i < N; ++i) {
            const std::string_view n = names[i];
            if (m_text.size() - m_pos < n.size()) continue;
            bool match = true;
            for (std::size_t k = 0; k < n.size() && match; ++k) {
                // Setting bit 0x20 lowers ASCII capitals. The names are all letters, so no other
                // byte can match one. Only a prefix is compared: "Sunday" matches "Sun" and leaves
                // "day" unread.
                match = (m_text[m_pos + k] | 0x20) == (n[k] | 0x20);
            }
            if (match) {
                m_pos += n.size();
                return i;
            }
        }
        return std::nullopt;
    }
    std::size_t spaces() noexcept {
        std::size_t n = 0;
        while (take(' ')) ++n;
        return n;
    }
    std::string_view rest() const noexcept { return m_text.substr(m_pos); }
    void skip(std::size_t n) noexcept { m_pos += n; }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

bool readYmd(Cursor& c, Fields& f) {
    int y = 0, m = 0, d = 0;
    if (!c.digits(4, y) || !c.take('-') || !c.digits(2, m) || !c.take('-') || !c.digits(2, d)) return false;
    f.year = y;
    f.month = static_cast<unsigned>(m);
    f.day = static_cast<unsigned>(d);
    return true;
}

// Fraction digits after the point, kept to microseconds.
bool readFraction(Cursor& c, Fields& f) {
    std::size_t n = 0;
    std::int64_t micros = 0;
    while (c.peek() >= '0' && c.peek() <= '9') {
        // Digits after the sixth are consumed but dropped, so the value is truncated, not rounded:
        // ".1234567" gives 123456.
        if (n < 6) micros = micros * 10 + (c.peek() - '0');
        ++n;
        c.skip(1);
    }
    if (n == 0) return false;
    // Scales short fractions up to microseconds: ".5" starts as 5 and becomes 500000.
    for (std::size_t k = n; k < 6; ++k) micros *= 10;
    f.micros = micros;
    return true;
}

// The flag makes the fraction either required or forbidden. When it is false, a '.' after the
// seconds fails the zone check below.
std::optional<Date> readIso(std::string_view text, bool fractional) {
    Cursor c(text);
    Fields f;
    if (!readYmd(c, f) || !c.take('T') || !c.digits(2, f.hour) || !c.take(':') || !c.digits(2, f.minute) ||
        !c.take(':') || !c.digits(2, f.second)) {
        return std::nullopt;
    }
    if (fractional) {
        if (!c.take('.') || !readFraction(c, f)) return std::nullopt;
    }
    if (!c.take('Z')) {
        const char sign = c.peek();
        if (sign != '+' && sign != '-') return std::nullopt;
        c.skip(1);
        int oh = 0, om = 0;
        if (!c.digits(2, oh) || !c.take(':') || !c.digits(2, om) || oh > 23 || om > 59) return std::nullopt;
        // The sign covers hours and minutes together, so "-05:30" is -330, not -300 + 30.
        f.offsetMinutes = (sign == '-' ? -1 : 1) * (oh * 60 + om);
    }
    if (!c.atEnd()) return std::nullopt;
    return toDate(f);
}

struct Broken {
    year_month_day ymd;
    hh_mm_ss<microseconds> time;
    unsigned weekday;
};

Broken breakDown(Date date) {
    // Flooring keeps the time of day non-negative before 1970: one microsecond before the epoch is
    // 23:59:59.999999 on 31 December 1969.
    const sys_days days = floor<std::chrono::days>(date);
    return {year_month_day{days}, hh_mm_ss<microseconds>{date - days}, weekday{days}.c_encoding()};
}

std::optional<int> zoneOffsetMinutes(std::string_view zone) {
    struct Named {
        std::string_view name;
        int hours;
    };
    static constexpr std::array<Named, 12> kNamed{{{"GMT", 0},
                                                   {"UT", 0},
                                                   {"UTC", 0},
                                                   {"Z", 0},
                                                   {"EST", -5},
                                                   {"EDT", -4},
                                                   {"CST", -6},
                                                   {"CDT", -5},
                                                   {"MST", -7},
                                                   {"MDT", -6},
                                                   {"PST", -8},
                                                   {"PDT", -7}}};
    // Lengths are compared first so that the whole zone must match, unlike Cursor::name; "UT" is
    // not taken as the start of "UTC".
    for (const Named& n : kNamed) {
        if (zone.size() == n.name.size()) {
            bool match = true;
            // The table is in capitals, so clearing bit 0x20 lets "gmt" match as well.
            for (std::size_t i = 0; i < zone.size() && match; ++i) match = (zone[i] & ~0x20) == n.name[i];
            if (match) return n.hours * 60;
        }
    }
    // A numeric zone has no colon here: "-0530" gives -(5 * 60 + 30) = -330.
    if (zone.size() == 5 && (zone[0] == '+' || zone[0] == '-')) {
        Cursor c(zone.substr(1));
        int h = 0, m = 0;
        if (!c.digits(2, h) || !c.digits(2, m) || m > 59) return std::nullopt;
        return (zone[0] == '-' ? -1 : 1) * (h * 60 + m);
    }
    return std::nullopt;
}

// Two-digit years as RFC 2822 reads them: 00-49 are 2000-2049, 50-99 are 1950-1999.
int widenYear(int y, std::size_t digits) { return digits == 2 ? (y < 50 ? 2000 + y : 1900 + y) : y; }

bool readTime(Cursor& c, Fields& f, bool secondsRequired) {
    if (!c.digits(2, f.hour) || !c.take(':') || !c.digits(2, f.minute)) return false;
    // A colon after the minutes commits to seconds, even where they are optional. Without one,
    // f.second keeps its default of 0.
    if (c.take(':')) return c.digits(2, f.second);
    return !secondsRequired;
}

std::optional<Date> readZoneToEnd(Cursor& c, Fields& f) {
    // The whole remainder must be a zone, so this also rejects trailing text.
    const auto offset = zoneOffsetMinutes(c.rest());
    if (!offset) return std::nullopt;
    f.offsetMinutes = *offset;
    return toDate(f);
}

std::optional<Date> readRfc850(std::string_view text) {
    // Sunday, 06-Nov-94 08:49:37 GMT
    Cursor c(text);
    Fields f;
    int d = 0, y = 0;
    // The weekday is read only to move past it; it is not compared with the date that follows.
    if (!c.name(kLongWeekdays) || !c.take(',') || c.spaces() == 0 || !c.digits(2, d) || !c.take('-')) {
        return std::nullopt;
    }
    const auto m = c.name(kMonths);
    if (!m || !c.take('-') || !c.digits(2, y) || c.spaces() != 1 || !readTime(c, f, true) || c.spaces() != 1) {
        return std::nullopt;
    }
    f.year = widenYear(y, 2);
    f.month = static_cast<unsigned>(*m + 1);
    f.day = static_cast<unsigned>(d);
    return readZoneToEnd(c, f);
}

std::optional<Date> readAsctime(std::string_view text) {
    // Sun Nov  6 08:49:37 1994
    Cursor c(text);
    Fields f;
    int d = 0, y = 0;
    if (!c.name(kWeekdays) || c.spaces() != 1) return std::nullopt;
    const auto m = c.name(kMonths);
    // Any number of spaces may precede the day because this layout pads a single digit with an
    // extra one. No zone is read, so the time counts as UTC.
    if (!m || c.spaces() == 0 || c.digitRun(1, 2, d) == 0 || c.spaces() != 1 || !readTime(c, f, true) ||
        c.spaces() != 1 || !c.digits(4, y) || !c.atEnd()) {
        return std::nullopt;
    }
    f.year = y;
    f.month = static_cast<unsigned>(*m + 1);
    f.day = static_cast<unsigned>(d);
    return toDate(f);
}

UDate toUDate(Date date) { return static_cast<double>(date.time_since_epoch().count()) / 1000.0; }

}  // namespace

Date currentDate() { return floor<microseconds>(system_clock::now()); }

double unixSeconds(Date date) noexcept { return static_cast<double>(date.time_since_epoch().count()) / 1e6; }
double unixMilliseconds(Date date) noexcept { return static_cast<double>(date.time_since_epoch().count()) / 1e3; }
double referenceSeconds(Date date) noexcept { return static_cast<double>((date - kReferenceDate).count()) / 1e6; }
std::optional<Date> dateFromUnixSeconds(double s) noexcept { return fromMicroseconds(s * 1e6); }
std::optional<Date> dateFromUnixMilliseconds(double ms) noexcept { return fromMicroseconds(ms * 1e3); }
std::optional<Date> dateFromReferenceSeconds(double s) noexcept {
    // fromMicroseconds serves here only for its rounding and range check. Its result counts from
    // 1970, so only the duration is taken and added to kReferenceDate.
    const auto offset = fromMicroseconds(s * 1e6);
    if (!offset) return std::nullopt;
    return kReferenceDate + offset->time_since_epoch();
}
double secondsBetween(Date earlier, Date later) noexcept {
    return static_cast<double>((later - earlier).count()) / 1e6;
}

// Milliseconds are truncated, so 999999 microseconds prints as .999 and does not carry into the
// next second. Reading the text back therefore loses anything finer than a millisecond.
std::string formatStoredDate(Date date) {
    const Broken b = breakDown(date);
    return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}.{:03d}", static_cast<int>(b.ymd.year()),
                       static_cast<unsigned>(b.ymd.month()), static_cast<unsigned>(b.ymd.day()), b.time.hours().count(),
                       b.time.minutes().count(), b.time.seconds().count(), b.time.subseconds().count() / 1000);
}

// Accepts a bare date, or a date and time joined by a space or 'T'. A fraction must have at least
// three digits, and a fourth fails the atEnd check.
std::optional<Date> parseStoredDate(std::string_view text) {
    Cursor c(text);
    Fields f;
    if (!readYmd(c, f)) return std::nullopt;
    if (!c.atEnd()) {
        if (!c.take(' ') && !c.take('T')) return std::nullopt;
        if (!readTime(c, f, false)) return std::nullopt;
        if (c.take('.')) {
            int ms = 0;
            if (!c.digits(3, ms)) return std::nullopt;
            f.micros = ms * 1000;
        }
        if (!c.atEnd()) return std::nullopt;
    }
    return toDate(f);
}

std::string formatIso8601(Date date) {
    const Broken b = breakDown(floor<seconds>(date));
    return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}Z", static_cast<int>(b.ymd.year()),
                       static_cast<unsigned>(b.ymd.month()), static_cast<unsigned>(b.ymd.day()), b.time.hours().count(),
                       b.time.minutes().count(), b.time.seconds().count());
}

std::string formatIso8601Fractional(Date date) {
    const Broken b = breakDown(date);
    return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}.{:03d}Z", static_cast<int>(b.ymd.year()),
                       static_cast<unsigned>(b.ymd.month()), static_cast<unsigned>(b.ymd.day()), b.time.hours().count(),
                       b.time.minutes().count(), b.time.seconds().count(), b.time.subseconds().count() / 1000);
}

// Offsets are accepted although the formatters write only Z: 00:30 on 1 January at +01:00 becomes
// 23:30 UTC on 31 December.
std::optional<Date> parseIso8601(std::string_view text) { return readIso(text, false); }
std::optional<Date> parseIso8601Fractional(std::string_view text) { return readIso(text, true); }

std::string formatHttpDate(Date date) {
    const Broken b = breakDown(date);
    return fmt::format("{}, {:02d} {} {:04d} {:02d}:{:02d}:{:02d} GMT", kWeekdays[b.weekday],
                       static_cast<unsigned>(b.ymd.day()), kMonths[static_cast<unsigned>(b.ymd.month()) - 1],
                       static_cast<int>(b.ymd.year()), b.time.hours().count(), b.time.minutes().count(),
                       b.time.seconds().count());
}

std::string formatRfc822Date(Date date) {
    std::string text = formatHttpDate(date);
    // Depends on formatHttpDate ending in the three letters GMT.
    text.replace(text.size() - 3, 3, "+0000");
    return text;
}

std::optional<Date> parseRfc822Date(std::string_view text) {
    Cursor c(text);
    Fields f;
    // The weekday is optional, but once one is read the comma and a space must follow.
    if (c.name(kWeekdays)) {
        if (!c.take(',')) return std::nullopt;
        if (c.spaces() == 0) return std::nullopt;
    }
    int d = 0, y = 0;
    if (c.digitRun(1, 2, d) == 0 || c.spaces() == 0) return std::nullopt;
    const auto m = c.name(kMonths);
    if (!m || c.spaces() == 0) return std::nullopt;
    const std::size_t yearDigits = c.digitRun(2, 4, y);
    // digitRun can also return 3, which widenYear would take as a literal year, so that length is
    // refused here.
    if (yearDigits != 2 && yearDigits != 4) return std::nullopt;
    if (c.spaces() == 0 || !readTime(c, f, false) || c.spaces() == 0) return std::nullopt;
    f.year = widenYear(y, yearDigits);
    f.month = static_cast<unsigned>(*m + 1);
    f.day = static_cast<unsigned>(d);
    return readZoneToEnd(c, f);
}

std::optional<Date> parseHttpDate(std::string_view text) {
    // Each attempt starts again from the beginning of the text. "Sunday, 06-Nov-94 ..." fails the
    // first because "Sun" is not followed by a comma, as does "Sun Nov  6 ...", so the layouts do
    // not compete.
    if (auto date = parseRfc822Date(text)) return date;
    if (auto date = readRfc850(text)) return date;
    return readAsctime(text);
}

CalendarDay utcCalendarDay(Date date) noexcept {
    const year_month_day ymd{floor<days>(date)};
    return {static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day())};
}

// Makes no validity check, unlike Calendar::startOfDay, so pass a real date such as one from
// parseCalendarDay.
Date startOfDay(CalendarDay d) noexcept { return Date{sys_days{year{d.year} / month{d.month} / day{d.day}}}; }

Date startOfUtcDay(Date date) noexcept { return Date{floor<days>(date)}; }

std::string formatCalendarDay(CalendarDay d) { return fmt::format("{:04d}-{:02d}-{:02d}", d.year, d.month, d.day); }

std::optional<CalendarDay> parseCalendarDay(std::string_view text) {
    Cursor c(text);
    Fields f;
    if (!readYmd(c, f) || !c.atEnd()) return std::nullopt;
    // readYmd checks only the shape, so "2023-02-30" gets this far and is refused here.
    if (!year_month_day{year{f.year}, month{f.month}, day{f.day}}.ok()) return std::nullopt;
    return CalendarDay{f.year, f.month, f.day};
}

// ICU's formatter changes internal state while parsing and formatting, so both const methods lock
// the mutex. Keeping it behind a pointer lets DatePattern move although a mutex cannot.
struct DatePattern::Impl {
    std::mutex mutex;
    std::unique_ptr<icu::SimpleDateFormat> format;
};

DatePattern::DatePattern(std::string_view pattern, std::string_view timeZone) : m_impl(std::make_unique<Impl>()) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString icuPattern =
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<std::int32_t>(pattern.size())));
    // A fixed locale keeps month names and digits the same whatever the user's settings.
    m_impl->format = std::make_unique<icu::SimpleDateFormat>(icuPattern, icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) {
        // A null format marks a pattern ICU rejected: parse then returns nothing and format an
        // empty string.
        m_impl->format.reset();
        return;
    }
    const icu::UnicodeString zoneId =
        icu::UnicodeString::fromUTF8(icu::StringPiece(timeZone.data(), static_cast<std::int32_t>(timeZone.size())));
    // The formatter takes ownership of the new zone.
    m_impl->format->adoptTimeZone(icu::TimeZone::createTimeZone(zoneId));
    // Makes ICU refuse impossible fields instead of rolling them over into the next month or day.
    m_impl->format->setLenient(false);
}

DatePattern::~DatePattern() = default;
DatePattern::DatePattern(DatePattern&&) noexcept = default;
DatePattern& DatePattern::operator=(DatePattern&&) noexcept = default;

std::optional<Date> DatePattern::parse(std::string_view text) const {
    // A moved-from object has no Impl. The UTF-8 test is needed because fromUTF8 replaces
    // malformed bytes with a substitute character instead of failing.
    if (!m_impl || !m_impl->format || !isValidUtf8(text)) return std::nullopt;
    const icu::UnicodeString input =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    std::lock_guard lock(m_impl->mutex);
    icu::ParsePosition position(0);
    const UDate result = m_impl->format->parse(input, position);
    // ICU stops quietly where the pattern ends, so the index must equal the input length to rule
    // out trailing text. Both count UTF-16 units.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
    return fromMicroseconds(result * 1000.0);
}

std::string DatePattern::format(Date date) const {
    if (!m_impl || !m_impl->format) return {};
    icu::UnicodeString output;
    {
        // The lock covers only the ICU call; the UTF-8 conversion works on local data.
        std::lock_guard lock(m_impl->mutex);
        m_impl->format->format(toUDate(date), output);
    }
    std::string utf8;
    output.toUTF8String(utf8);
    return utf8;
}

}  // namespace pellora::base
