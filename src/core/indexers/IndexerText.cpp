#include "core/indexers/IndexerText.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace pellora::core::indexertext {

bool isWhiteOrNewline(char32_t c) noexcept {
    if (c >= 0x09 && c <= 0x0D) return true;
    if (c == 0x20 || c == 0x85) return true;
    if (c < 0x80) return false;
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

bool isBlank(char32_t c) noexcept {
    if (c == 0x09 || c == 0x20) return true;
    if (c < 0x80) return false;
    return u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

namespace {

template <typename Pred>
std::string_view trimBy(std::string_view text, Pred pred) noexcept {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t begin = 0;
    while (begin < length) {
        std::int32_t next = begin;
        UChar32 c = 0;
        U8_NEXT(s, next, length, c);
        if (c < 0 || !pred(static_cast<char32_t>(c))) break;
        begin = next;
    }
    std::int32_t end = length;
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(s, begin, previous, c);
        if (c < 0 || !pred(static_cast<char32_t>(c))) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

}  // namespace

std::string_view trimWhiteAndNewlines(std::string_view text) noexcept {
    return trimBy(text, isWhiteOrNewline);
}

std::string_view trimBlanks(std::string_view text) noexcept { return trimBy(text, isBlank); }

std::string lower(std::string_view text) {
    bool ascii = true;
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) return asciiLower(text);
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool startsWith(std::string_view text, std::string_view prefix) noexcept {
    return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) noexcept {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool contains(std::string_view text, std::string_view part) noexcept {
    return text.find(part) != std::string_view::npos;
}

std::string decodeUtf8Lossy(std::string_view bytes) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int32_t>(bytes.size());
    std::string out;
    out.reserve(bytes.size());
    std::int32_t i = 0;
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            out += "\xEF\xBF\xBD";
        } else {
            out.append(bytes.data() + start, static_cast<std::size_t>(i - start));
        }
    }
    return out;
}

std::optional<std::int64_t> parseWholeNumber(std::string_view text) noexcept {
    if (text.empty()) return std::nullopt;
    std::size_t start = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        start = 1;
    }
    if (start == text.size()) return std::nullopt;
    std::uint64_t magnitude = 0;
    for (std::size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    constexpr auto maxPositive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        if (magnitude > maxPositive + 1) return std::nullopt;
        if (magnitude == maxPositive + 1) return std::numeric_limits<std::int64_t>::min();
        return -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > maxPositive) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

std::optional<double> parseDecimal(std::string_view text) noexcept {
    if (text.empty()) return std::nullopt;
    std::string_view rest = text;
    if (rest[0] == '+') {
        rest.remove_prefix(1);
        if (rest.empty() || rest[0] == '-' || rest[0] == '+') return std::nullopt;
    }
    // Only digits, one sign, the full stop and an exponent may appear: no "inf", "nan" or hex forms.
    for (char c : rest) {
        const bool allowed = (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+';
        if (!allowed) return std::nullopt;
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value, std::chars_format::general);
    if (ec != std::errc{} || end != rest.data() + rest.size()) return std::nullopt;
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::int64_t> truncateToInt64(double value) noexcept {
    if (!std::isfinite(value)) return std::nullopt;
    const double truncated = std::trunc(value);
    // 2^63 is exactly representable; every double below it fits.
    if (truncated >= 9223372036854775808.0 || truncated < -9223372036854775808.0) return std::nullopt;
    return static_cast<std::int64_t>(truncated);
}

std::string percentEncodeUnreserved(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

std::string collapseWhitespace(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::string out;
    out.reserve(text.size());
    bool pendingBlank = false;
    std::int32_t i = 0;
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (c >= 0 && isWhiteOrNewline(static_cast<char32_t>(c))) {
            pendingBlank = !out.empty();
            continue;
        }
        if (pendingBlank) out += ' ';
        pendingBlank = false;
        out.append(text.data() + start, static_cast<std::size_t>(i - start));
    }
    return out;
}

std::optional<std::int64_t> checkedAdd(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t result = 0;
    if (__builtin_add_overflow(a, b, &result)) return std::nullopt;
    return result;
}

std::optional<std::int64_t> checkedSub(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t result = 0;
    if (__builtin_sub_overflow(a, b, &result)) return std::nullopt;
    return result;
}

}  // namespace pellora::core::indexertext
