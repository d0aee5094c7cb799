#pragma once
// Small text and number readers shared by the indexer protocol readers: the trimming sets, the strict
// number rules and the percent-encoding that indexer answers and requests use. Locale-free; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pellora::core::indexertext {

// White space and line breaks: Unicode space separators, line and paragraph separators, U+0009 to
// U+000D and U+0085.
bool isWhiteOrNewline(char32_t c) noexcept;
// Blanks: Unicode space separators and the tab (no line breaks).
bool isBlank(char32_t c) noexcept;

std::string_view trimWhiteAndNewlines(std::string_view text) noexcept;
std::string_view trimBlanks(std::string_view text) noexcept;

// Full Unicode lower-casing in the root locale (never the user's).
std::string lower(std::string_view text);
std::string asciiLower(std::string_view text);
bool startsWith(std::string_view text, std::string_view prefix) noexcept;
bool endsWith(std::string_view text, std::string_view suffix) noexcept;
bool contains(std::string_view text, std::string_view part) noexcept;

// UTF-8 with every invalid sequence replaced by U+FFFD.
std::string decodeUtf8Lossy(std::string_view bytes);

// An optional sign and one or more ASCII digits within the signed 64-bit range, nothing else.
std::optional<std::int64_t> parseWholeNumber(std::string_view text) noexcept;
// A C-locale decimal number: optional sign, digits with a full stop, optional exponent; the whole text,
// no leading white space, no hexadecimal form; infinite and not-a-number results are refused.
std::optional<double> parseDecimal(std::string_view text) noexcept;
// A finite double truncated toward zero, when it fits a signed 64-bit integer.
std::optional<std::int64_t> truncateToInt64(double value) noexcept;

// Every UTF-8 byte outside A-Z, a-z, 0-9 and "-._~" as "%" and two upper-case hexadecimal digits.
std::string percentEncodeUnreserved(std::string_view text);

// Splits at white space and line breaks, drops empty pieces, joins with single blanks.
std::string collapseWhitespace(std::string_view text);

// Checked arithmetic on optional counts: absent on overflow.
std::optional<std::int64_t> checkedAdd(std::int64_t a, std::int64_t b) noexcept;
std::optional<std::int64_t> checkedSub(std::int64_t a, std::int64_t b) noexcept;

}  // namespace pellora::core::indexertext
