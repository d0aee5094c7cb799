#include "core/indexers/TorznabDateParser.hpp"

#include <algorithm>
#include <array>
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

}  // namespace

TorznabDateParser::TorznabDateParser() : m_formatters(kPatterns.size()) {}
TorznabDateParser::~TorznabDateParser() = default;

std::optional<base::Date> TorznabDateParser::date(std::string_view raw) {
    std::string_view text = base::trimWhitespaceAndNewlines(raw);
    if (text.empty()) return std::nullopt;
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
