#include "core/indexers/TorznabDateParser.hpp"

#include <array>

#include "base/text/Text.hpp"

namespace pellora::core {

namespace {

constexpr std::array<std::string_view, 7> kPatterns = {
    "EEE, dd MMM yyyy HH:mm:ss Z", "EEE, dd MMM yyyy HH:mm:ss zzz", "EEE, d MMM yyyy HH:mm:ss Z",
    "EEE, d MMM yyyy HH:mm:ss zzz", "dd MMM yyyy HH:mm:ss Z",       "yyyy-MM-dd HH:mm:ss",
    "yyyy-MM-dd'T'HH:mm:ss",
};

}  // namespace

TorznabDateParser::TorznabDateParser() : m_formatters(kPatterns.size()) {}
TorznabDateParser::~TorznabDateParser() = default;

std::optional<base::Date> TorznabDateParser::date(std::string_view raw) {
    const auto text = base::trimWhitespaceAndNewlines(raw);
    if (text.empty()) return std::nullopt;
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
