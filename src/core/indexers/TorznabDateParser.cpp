#include "core/indexers/TorznabDateParser.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <string>

#include "base/text/Text.hpp"

namespace pellora::core {

namespace {

constexpr std::array<std::string_view, 7> kPatterns = {
    "EEE, dd MMM yyyy HH:mm:ss Z",  "EEE, dd MMM yyyy HH:mm:ss zzz", "EEE, d MMM yyyy HH:mm:ss Z",
    "EEE, d MMM yyyy HH:mm:ss zzz", "dd MMM yyyy HH:mm:ss Z",        "yyyy-MM-dd HH:mm:ss",
    "yyyy-MM-dd'T'HH:mm:ss",
};

bool isMonthName(std::string_view word) {
    static constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
    if (word.size() != 3) return false;
    const std::string lowered = base::toAsciiLower(word);
    for (const auto month : kMonths) {
        if (lowered == month) return true;
    }
    return false;
}

// An RFC 822 date may write its year with two digits ("14 Mar 26"): RFC 2822 reads 00 to 49 as
// 2000 to 2049 and 50 to 99 as 1950 to 1999. The text with the year written out, or none when
// its year is not a two-digit one.
std::optional<std::string> withFullYear(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && text[at] == ' ') ++at;
        const std::size_t end = std::min(text.find(' ', at), text.size());
        if (isMonthName(text.substr(at, end - at))) {
            std::size_t yearStart = end;
            while (yearStart < text.size() && text[yearStart] == ' ') ++yearStart;
            const std::size_t yearEnd = std::min(text.find(' ', yearStart), text.size());
            const std::string_view year = text.substr(yearStart, yearEnd - yearStart);
            if (year.size() != 2 || year[0] < '0' || year[0] > '9' || year[1] < '0' || year[1] > '9')
                return std::nullopt;
            const int value = (year[0] - '0') * 10 + (year[1] - '0');
            std::string full(text.substr(0, yearStart));
            full += value < 50 ? "20" : "19";
            full += year;
            full += text.substr(yearEnd);
            return full;
        }
        at = end;
    }
    return std::nullopt;
}

int digits(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// The form nearly every indexer writes, "Sat, 14 Mar 2026 10:00:00 +0000" (the first pattern with its
// names as English writes them), read without the pattern formatter, which costs tens of
// microseconds a date. Only a text whose every field is in range and whose weekday is its date's own
// is read here; anything else goes to the formatters, so the result is theirs either way.
std::optional<base::Date> commonRfc822Date(std::string_view text) {
    static constexpr std::array<std::string_view, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (text.size() != 31 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' || text[16] != ' ' ||
        text[19] != ':' || text[22] != ':' || text[25] != ' ' || (text[26] != '+' && text[26] != '-')) {
        return std::nullopt;
    }
    const auto month = std::find(kMonths.begin(), kMonths.end(), text.substr(8, 3));
    const auto weekday = std::find(kWeekdays.begin(), kWeekdays.end(), text.substr(0, 3));
    const int day = digits(text, 5, 2);
    const int year = digits(text, 12, 4);
    const int hour = digits(text, 17, 2);
    const int minute = digits(text, 20, 2);
    const int second = digits(text, 23, 2);
    const int zoneHours = digits(text, 27, 2);
    const int zoneMinutes = digits(text, 29, 2);
    if (month == kMonths.end() || weekday == kWeekdays.end() || day < 1 || year < 1 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59 || zoneHours < 0 || zoneHours > 23 || zoneMinutes < 0 ||
        zoneMinutes > 59) {
        return std::nullopt;
    }
    using namespace std::chrono;
    const year_month_day date{std::chrono::year{year},
                              std::chrono::month{static_cast<unsigned>(month - kMonths.begin() + 1)},
                              std::chrono::day{static_cast<unsigned>(day)}};
    if (!date.ok()) return std::nullopt;
    const sys_days days{date};
    if (std::chrono::weekday{days}.c_encoding() != static_cast<unsigned>(weekday - kWeekdays.begin())) {
        return std::nullopt;
    }
    const seconds offset = hours{zoneHours} + minutes{zoneMinutes};
    const seconds local = hours{hour} + minutes{minute} + seconds{second};
    return base::Date{days} + (text[26] == '+' ? local - offset : local + offset);
}

}  // namespace

TorznabDateParser::TorznabDateParser() : m_formatters(kPatterns.size()) {}
TorznabDateParser::~TorznabDateParser() = default;

std::optional<base::Date> TorznabDateParser::date(std::string_view raw) {
    std::string_view text = base::trimWhitespaceAndNewlines(raw);
    if (text.empty()) return std::nullopt;
    if (auto date = commonRfc822Date(text)) return date;
    const std::optional<std::string> expanded = withFullYear(text);
    if (expanded) text = *expanded;
    // The first four patterns begin with a weekday name, the other three with a digit: a text can
    // only match the patterns of its own kind, so the others are not tried.
    const bool startsWithDigit = text[0] >= '0' && text[0] <= '9';
    for (std::size_t i = startsWithDigit ? 4 : 0; i < (startsWithDigit ? kPatterns.size() : 4); ++i) {
        if (!m_formatters[i]) m_formatters[i] = std::make_unique<base::DatePattern>(kPatterns[i]);
        if (auto date = m_formatters[i]->parse(text)) return date;
    }
    if (auto date = base::parseIso8601(text)) return date;
    return base::parseIso8601Fractional(text);
}

}  // namespace pellora::core
