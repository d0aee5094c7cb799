/*
 * Pulls values out of HTML by scanning the text directly, without building a document tree.
 * Elements and attribute values are returned as views into the caller's text, which must outlive
 * them; decoded or stripped text is a new string. Sizes and counts are then read from such plain
 * text. Tag, attribute and entity names match in any letter case, and the scanners work on byte
 * offsets while judging neighbouring characters as whole code points.
 */
#include "core/indexers/HtmlText.hpp"

#include <cmath>
#include <cstdlib>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "base/Numbers.hpp"
#include "base/text/Text.hpp"
#include "base/text/Utf8.hpp"
#include "core/indexers/IndexerText.hpp"

namespace pellora::core::HtmlText {

namespace tx = indexertext;

namespace {

// Needles are ASCII; no other character folds to an ASCII letter used in them.
std::size_t findCaseless(std::string_view text, std::string_view needle, std::size_t from) noexcept {
    // An empty needle matches at the start position, as with std::string_view::find.
    if (needle.empty()) return from <= text.size() ? from : std::string_view::npos;
    const char first = base::toAsciiLower(needle[0]);
    // Adding on the left keeps a needle longer than the text from wrapping the unsigned size
    // around.
    for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
        if (base::toAsciiLower(text[i]) != first) continue;
        std::size_t k = 1;
        while (k < needle.size() && base::toAsciiLower(text[i + k]) == base::toAsciiLower(needle[k])) ++k;
        if (k == needle.size()) return i;
    }
    return std::string_view::npos;
}

// The word characters of regular-expression word boundaries.
bool isWordChar(UChar32 c) noexcept {
    // ICU's macros give a negative value for ill-formed UTF-8, which counts as no word character.
    if (c < 0) return false;
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    // Beyond ASCII, letters, marks, decimal digits, connector punctuation and the two zero-width
    // joiners continue a word.
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
           (U_GET_GC_MASK(c) & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) || c == 0x200C || c == 0x200D;
}

// "\s" of regular expressions: tab, line feed, form feed, carriage return and every separator.
bool isPatternSpace(UChar32 c) noexcept {
    if (c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20) return true;
    // Also catches the negative value of ill-formed bytes, so they end a run of spaces.
    if (c < 0x80) return false;
    return (U_GET_GC_MASK(c) & U_GC_Z_MASK) != 0;
}

// Needs at < text.size(), because U8_NEXT reads the first byte unchecked. Offsets are narrowed to
// the 32 bits ICU works with.
UChar32 codePointAt(std::string_view text, std::size_t at) noexcept {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    auto i = static_cast<std::int32_t>(at);
    UChar32 c = 0;
    U8_NEXT(s, i, static_cast<std::int32_t>(text.size()), c);
    return c;
}

// Reads the character that ends just before the offset, so the offset must be above zero.
UChar32 codePointBefore(std::string_view text, std::size_t at) noexcept {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    auto i = static_cast<std::int32_t>(at);
    UChar32 c = 0;
    U8_PREV(s, 0, i, c);
    return c;
}

// Returns the offset unchanged when no space is there and text.size() when spaces run to the end,
// so callers must check the bound before reading.
std::size_t skipPatternSpaces(std::string_view text, std::size_t at) noexcept {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    auto i = static_cast<std::int32_t>(at);
    while (i < length) {
        auto next = i;
        UChar32 c = 0;
        U8_NEXT(s, next, length, c);
        if (!isPatternSpace(c)) break;
        i = next;
    }
    return static_cast<std::size_t>(i);
}

// Inserted text is not scanned again: "&amp;amp;" becomes "&amp;" in one call. The needle must not
// be empty, or the loop would never advance.
std::string replaceAllCaseless(std::string_view text, std::string_view needle, std::string_view with) {
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    while (true) {
        const auto at = findCaseless(text, needle, from);
        if (at == std::string_view::npos) break;
        out.append(text.substr(from, at - from));
        out += with;
        from = at + needle.size();
    }
    out.append(text.substr(from));
    return out;
}

// Four bytes hold the longest UTF-8 sequence. A value that is no valid code point sets the error
// flag and appends nothing.
void appendUtf8(std::string& out, std::uint32_t c) {
    char buffer[4];
    std::int32_t length = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<std::uint8_t*>(buffer), length, 4, static_cast<UChar32>(c), error);
    if (!error) out.append(buffer, static_cast<std::size_t>(length));
}

bool isHexDigit(char c) noexcept { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The value is checked against 32 bits after each digit, so the 64-bit sum can't overflow however
// long the input is. Empty input would read as 0; the caller rules it out.
std::optional<std::uint32_t> readUnsigned32(std::string_view digits, int base) noexcept {
    std::uint64_t value = 0;
    for (char c : digits) {
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

// Each block runs from its start tag through the first matching closing tag, with no count of
// nesting, and the search goes on behind it. "<td>a</td><td>b</td>" gives two blocks, tags
// included.
std::vector<std::string_view> elementBlocks(std::string_view text, std::string_view tag) {
    const std::string open = "<" + std::string(tag);
    const std::string close = "</" + std::string(tag);
    std::vector<std::string_view> blocks;
    std::size_t pos = 0;
    while (true) {
        const auto start = findCaseless(text, open, pos);
        if (start == std::string_view::npos) break;
        const auto afterName = start + open.size();
        // A word character right after the name means a longer name, so "tr" doesn't match
        // "<track>".
        if (afterName < text.size() && isWordChar(codePointAt(text, afterName))) {
            pos = start + 1;
            continue;
        }
        // A start tag or closing tag missing here is missing for every later start too: stop.
        const auto tagEnd = text.find('>', afterName);
        if (tagEnd == std::string_view::npos) break;
        std::size_t searchFrom = tagEnd + 1;
        std::optional<std::size_t> end;
        while (true) {
            const auto closing = findCaseless(text, close, searchFrom);
            if (closing == std::string_view::npos) break;
            // Spaces may stand before the bracket, as in "</td >"; a longer name such as "</tdx>"
            // fails the test and the search moves on.
            const auto j = skipPatternSpaces(text, closing + close.size());
            if (j < text.size() && text[j] == '>') {
                end = j + 1;
                break;
            }
            searchFrom = closing + 1;
        }
        if (!end) break;
        blocks.push_back(text.substr(start, *end - start));
        pos = *end;
    }
    return blocks;
}

std::optional<std::string_view> attributeValue(std::string_view element, std::string_view name) {
    // Finding the last quote of each kind once tells every candidate below whether a closing quote
    // exists, without a scan to the end each time.
    const auto lastSingle = element.rfind('\'');
    const auto lastDouble = element.rfind('"');
    std::size_t pos = 0;
    while (true) {
        const auto at = findCaseless(element, name, pos);
        if (at == std::string_view::npos) return std::nullopt;
        // Moves on before the checks, so each "continue" resumes behind this match and the loop
        // ends.
        pos = at + 1;
        if (at > 0 && isWordChar(codePointBefore(element, at))) continue;
        auto j = skipPatternSpaces(element, at + name.size());
        if (j >= element.size() || element[j] != '=') continue;
        j = skipPatternSpaces(element, j + 1);
        // Only quoted values are read; an unquoted one is passed over.
        if (j >= element.size() || (element[j] != '\'' && element[j] != '"')) continue;
        const char quote = element[j];
        const auto last = quote == '\'' ? lastSingle : lastDouble;
        if (last == std::string_view::npos || last <= j) continue;
        // This can't fail, as a quote of the same kind lies beyond j. The other kind may appear
        // inside the value, and an empty value gives an empty view rather than nothing.
        const auto end = element.find(quote, j + 1);
        return element.substr(j + 1, end - j - 1);
    }
}

std::string decodeHTMLEntities(std::string_view text) {
    // Order matters: "&amp;" is replaced first, so doubly encoded "&amp;lt;" becomes "&lt;" and a
    // later entry turns that into "<". Numeric references come after the table, so "&amp;#65;"
    // ends as "A".
    static constexpr std::pair<std::string_view, std::string_view> named[] = {
        {"&amp;", "&"}, {"&quot;", "\""}, {"&#39;", "'"},  {"&#039;", "'"},
        {"&lt;", "<"},  {"&gt;", ">"},    {"&nbsp;", " "},
    };
    std::string current(text);
    for (const auto& [entity, replacement] : named) {
        if (findCaseless(current, entity, 0) != std::string_view::npos) {
            current = replaceAllCaseless(current, entity, replacement);
        }
    }
    std::string out;
    out.reserve(current.size());
    std::size_t i = 0;
    while (i < current.size()) {
        if (current[i] != '&' || i + 1 >= current.size() || current[i + 1] != '#') {
            out += current[i++];
            continue;
        }
        std::size_t j = i + 2;
        const bool hex = j < current.size() && current[j] == 'x';
        std::size_t digitsStart = hex ? j + 1 : j;
        // Hex digits are accepted even for a decimal reference; "&#1F;" is then taken whole, fails
        // to convert and is copied as written.
        std::size_t k = digitsStart;
        while (k < current.size() && isHexDigit(current[k])) ++k;
        // Without a hex digit after "x", the "x" itself is no digit either: no reference here.
        if (k == digitsStart || k >= current.size() || current[k] != ';') {
            out += current[i++];
            continue;
        }
        const auto value =
            readUnsigned32(std::string_view(current).substr(digitsStart, k - digitsStart), hex ? 16 : 10);
        // Surrogates and values above 0x10FFFF are no characters, so such a reference stays in the
        // text unchanged.
        if (value && !(*value >= 0xD800 && *value <= 0xDFFF) && *value <= 0x10FFFF) {
            appendUtf8(out, *value);
        } else {
            out.append(current, i, k + 1 - i);
        }
        i = k + 1;
    }
    return out;
}

std::string htmlToText(std::string_view text) {
    std::string stripped;
    stripped.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '<') {
            const auto close = text.find('>', i + 1);
            // "<>" and a "<" with no ">" after it are kept as text.
            if (close != std::string_view::npos && close > i + 1) {
                // A space takes the tag's place so that "a<br>b" reads "a b"; surplus spaces
                // collapse at the end.
                stripped += ' ';
                i = close + 1;
                continue;
            }
        }
        stripped += text[i++];
    }
    // Decoding must follow the stripping: "&lt;b&gt;" decoded earlier would be removed as a tag.
    return base::collapseWhitespace(decodeHTMLEntities(stripped));
}

// "1,234.5 MB" gives 1234500000. Number and unit must be separated by white space, so "700MB"
// gives nothing, while words after the unit are ignored.
std::optional<std::int64_t> parseHumanSize(std::string_view text) {
    const auto pieces = [&] {
        std::vector<std::string> out;
        const auto collapsed = base::collapseWhitespace(text);
        std::size_t start = 0;
        while (start < collapsed.size() && out.size() < 2) {
            const auto space = collapsed.find(' ', start);
            out.push_back(collapsed.substr(start, space == std::string::npos ? std::string::npos : space - start));
            if (space == std::string::npos) break;
            start = space + 1;
        }
        return out;
    }();
    if (pieces.size() < 2) return std::nullopt;
    std::string number;
    for (char c : pieces[0]) {
        if (c != ',') number += c;
    }
    const auto value = base::parseDouble(number);
    if (!value) return std::nullopt;
    // "kb" to "tb" count in thousands, "kib" to "tib" in 1024s: "1.5 GiB" is 1610612736. A unit
    // not listed gives nothing.
    static constexpr std::pair<std::string_view, double> units[] = {
        {"b", 1.0},         {"kb", 1e3},           {"mb", 1e6},
        {"gb", 1e9},        {"tb", 1e12},          {"kib", 1024.0},
        {"mib", 1048576.0}, {"gib", 1073741824.0}, {"tib", 1099511627776.0},
    };
    const auto unit = base::toLower(pieces[1]);
    for (const auto& [name, factor] : units) {
        if (unit == name) return tx::truncateToInt64(*value * factor);
    }
    return std::nullopt;
}

// Joins the ASCII digits and skips what stands between them, so "1,234" gives 1234 and "Seeds: 12"
// gives 12. Two numbers in one text would run together, so pass a single count.
std::optional<std::int64_t> parseCount(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::string digits;
    for (std::int32_t i = 0; i < length;) {
        const auto start = i;
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (c < 0 || (U_GET_GC_MASK(c) & U_GC_N_MASK) == 0) continue;
        if (c >= 0x80) return std::nullopt;  // a numeric character that is no ASCII digit
        digits.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    if (digits.empty()) return std::nullopt;
    return base::parseInt64(digits);
}

}  // namespace pellora::core::HtmlText
