/*
 * Converts between an episode reference and its "S01E02" text. Parsing upper-cases the text,
 * splits it at the first "E" and reads both sides as whole signed numbers; any leftover character
 * rejects the text. Formatting pads small numbers, so parsing "s1e2" and describing the result
 * gives "S01E02".
 */
#include "core/packs/EpisodeRef.hpp"

#include <charconv>

#include <fmt/format.h>

#include "base/text/Text.hpp"

namespace pellora::core {
namespace {

// Accepts one optional sign and then digits only. Empty text, a lone sign and values outside 64
// bits give nothing.
std::optional<std::int64_t> parseSignedDecimal(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::size_t start = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        start = 1;
    }
    const std::string_view digits = text.substr(start);
    if (digits.empty()) return std::nullopt;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    // Parse with the sign so that the most negative value fits.
    const std::string signedDigits = (negative ? "-" : "") + std::string(digits);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), value);
    if (error != std::errc() || end != signedDigits.data() + signedDigits.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<EpisodeRef> EpisodeRef::parse(std::string_view text) {
    // Full Unicode upper case: a few letters outside ASCII become "S" there ("ſ", the long s).
    const std::string upper = base::toUpper(text);
    if (upper.empty() || upper[0] != 'S') return std::nullopt;
    const auto e = upper.find('E');
    if (e == std::string::npos) return std::nullopt;
    // The first character is "S", so "E" sits at 1 or later and the length can't wrap. "SE2" fails
    // on its empty season, "S01E02E03" on the letter in its episode part.
    const auto season = parseSignedDecimal(std::string_view(upper).substr(1, e - 1));
    const auto episode = parseSignedDecimal(std::string_view(upper).substr(e + 1));
    if (!season || !episode) return std::nullopt;
    return EpisodeRef{*season, *episode};
}

std::string EpisodeRef::description() const {
    auto number = [](std::int64_t n) { return n <= 9 ? fmt::format("0{}", n) : fmt::format("{}", n); };
    return "S" + number(season) + "E" + number(episode);
}

}  // namespace pellora::core
