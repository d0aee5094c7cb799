/*
 * Parses numbers strictly and formats them the same way whatever the process locale. The parsers
 * check the shape of the text themselves before the library converts it, because strtod_l alone
 * would also take leading blanks, hexadecimal and "inf", and std::from_chars would stop quietly at
 * the first character that is not a digit. parseInt64 and parseDouble split off the sign with
 * takeSign and convert a bare magnitude; parseInt narrows the result of parseInt64. A refused text
 * gives an empty optional, not a partly read number.
 */
#include "base/Numbers.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <locale.h>

#include <fmt/format.h>

namespace pellora::base {
namespace {

// A plain range check, since std::isdigit is undefined for negative char values such as UTF-8
// bytes.
bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

bool allDigits(std::string_view s) noexcept {
    // A lone "+" or "-" arrives here as an empty text once takeSign has removed the sign.
    if (s.empty()) return false;
    for (const char c : s) {
        if (!isDigit(c)) return false;
    }
    return true;
}

// Splits off a leading sign the rule allows. Returns false when the text starts with a sign the rule
// refuses.
bool takeSign(std::string_view& text, SignRule signs, bool& negative) noexcept {
    negative = false;
    // Empty text is let through here; the digit checks that run next in the callers refuse it.
    if (text.empty()) return true;
    if (text.front() == '-') {
        if (signs == SignRule::none) return false;
        negative = true;
        text.remove_prefix(1);
    } else if (text.front() == '+') {
        if (signs != SignRule::plusOrMinus) return false;
        text.remove_prefix(1);
    }
    // At most one sign is removed: "--5" leaves "-5", which then fails the digit check.
    return true;
}

// digits [. digits?] | . digits, then an optional exponent.
bool isDecimalSyntax(std::string_view s) noexcept {
    std::size_t i = 0;
    // Digits on both sides of the full stop count together, so "5." and ".5" pass with one digit
    // each, while "." and "e5" have none and fail.
    std::size_t mantissaDigits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++mantissaDigits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i, ++mantissaDigits;
    }
    if (mantissaDigits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        // Refuses an exponent without digits, as in "1e" and "1e+".
        if (i == s.size()) return false;
        while (i < s.size() && isDigit(s[i])) ++i;
    }
    return i == s.size();
}

locale_t cLocale() {
    // Created once, on first use, and kept for the life of the process, so callers must not free
    // it.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

std::optional<std::int64_t> parseInt64(std::string_view text, SignRule signs) {
    std::string_view digits = text;
    bool negative = false;
    if (!takeSign(digits, signs, negative) || !allDigits(digits)) return std::nullopt;
    std::uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    constexpr auto maxPositive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        if (magnitude > maxPositive + 1) return std::nullopt;
        // The negative range reaches one further than the positive: 9223372036854775808 fits only
        // with a minus. It is returned directly because that magnitude cannot be held as a
        // positive int64 and then negated.
        if (magnitude == maxPositive + 1) return std::numeric_limits<std::int64_t>::min();
        return -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > maxPositive) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

std::optional<std::uint64_t> parseUInt64(std::string_view text) {
    if (!allDigits(text)) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<int> parseInt(std::string_view text, SignRule signs) {
    const auto wide = parseInt64(text, signs);
    // The range is checked in 64 bits before the cast, so "3000000000" gives no value where int
    // has 32 bits.
    if (!wide || *wide < std::numeric_limits<int>::min() || *wide > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(*wide);
}

std::optional<double> parseDouble(std::string_view text, SignRule signs) {
    std::string_view body = text;
    bool negative = false;
    if (!takeSign(body, signs, negative) || !isDecimalSyntax(body)) return std::nullopt;
    const std::string copy(body);  // strtod_l needs a terminated string
    char* end = nullptr;
    const double magnitude = strtod_l(copy.c_str(), &end, cLocale());
    // A number too large, such as "1e999", comes back from strtod_l as infinity and is refused
    // here.
    if (end != copy.c_str() + copy.size() || !std::isfinite(magnitude)) return std::nullopt;
    return negative ? -magnitude : magnitude;
}

std::string formatFixed(double value, int decimals) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    return fmt::format("{:.{}f}", value, decimals < 0 ? 0 : decimals);
}

std::string formatShortest(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";

    // The shortest round-trip digits and decimal exponent, from to_chars' scientific form.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t ePos = sci.find('e');
    std::string_view mantissa = sci.substr(0, ePos);
    const bool negative = mantissa.front() == '-';
    if (negative) mantissa.remove_prefix(1);
    std::string digits;
    for (const char c : mantissa) {
        if (c != '.') digits.push_back(c);
    }
    int exponent = 0;
    // std::from_chars reads a minus but not a plus, so the plus is stepped over: "e+16" gives 16
    // and "e-05" gives -5.
    std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);

    std::string out = negative ? "-" : "";
    if (exponent < -4 || exponent >= 16) {
        out += digits.substr(0, 1);
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += fmt::format("e{}{:02d}", exponent < 0 ? '-' : '+', std::abs(exponent));
    } else if (exponent < 0) {
        out += "0.";
        // For 0.00012 the scientific form is "1.2e-04": digits "12" and exponent -4, so three
        // zeros go in between and the result is "0.00012".
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    } else {
        // An exponent of 3 means four integer digits: 1500 has digits "15", is filled up to "1500"
        // and ends in ".0", while 1234.5 has digits "12345" and is split into "1234.5".
        const auto intDigits = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= intDigits) {
            out += digits;
            out.append(intDigits - digits.size(), '0');
            out += ".0";
        } else {
            out += digits.substr(0, intDigits);
            out += '.';
            out += digits.substr(intDigits);
        }
    }
    return out;
}

std::string formatZeroPadded(std::int64_t value, int width) {
    return fmt::format("{:0{}d}", value, width < 0 ? 0 : width);
}

}  // namespace pellora::base
