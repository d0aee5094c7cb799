#pragma once
// Properties of single Unicode scalars, from ICU's character database: general categories and the
// character classes the rest of the code tests against. None depends on a locale.

#include <cstdint>

namespace pellora::base {

// The Unicode general categories (UAX #44), grouped by their first letter.
enum class GeneralCategory : std::uint8_t {
    uppercaseLetter,
    lowercaseLetter,
    titlecaseLetter,
    modifierLetter,
    otherLetter,  // L
    nonspacingMark,
    spacingMark,
    enclosingMark,  // M
    decimalNumber,
    letterNumber,
    otherNumber,  // N
    connectorPunctuation,
    dashPunctuation,
    openPunctuation,
    closePunctuation,  // P
    initialPunctuation,
    finalPunctuation,
    otherPunctuation,  //
    mathSymbol,
    currencySymbol,
    modifierSymbol,
    otherSymbol,  // S
    spaceSeparator,
    lineSeparator,
    paragraphSeparator,  // Z
    control,
    format,
    surrogate,
    privateUse,
    unassigned,  // C
};

GeneralCategory generalCategory(char32_t scalar) noexcept;

bool isLetter(char32_t scalar) noexcept;          // L*
bool isMark(char32_t scalar) noexcept;            // M*
bool isNumber(char32_t scalar) noexcept;          // N*
bool isPunctuation(char32_t scalar) noexcept;     // P*
bool isSymbol(char32_t scalar) noexcept;          // S*
bool isSeparator(char32_t scalar) noexcept;       // Z*
bool isLetterOrNumber(char32_t scalar) noexcept;  // L* or N*
// L*, M* or N*: what "alphanumeric" means wherever text is reduced to comparison keys.
bool isAlphanumeric(char32_t scalar) noexcept;

// The Unicode White_Space property (what "\s" matches in ICU regular expressions; line breaks
// included).
bool isWhiteSpace(char32_t scalar) noexcept;
// "Blanks": the space separators (Zs) and the tab; line breaks are not blanks.
bool isBlank(char32_t scalar) noexcept;
// Line breaks: U+000A to U+000D, U+0085, U+2028 and U+2029.
bool isNewline(char32_t scalar) noexcept;
// "White space and line breaks": blanks, line breaks and the other separators (Zl, Zp).
bool isWhitespaceOrNewline(char32_t scalar) noexcept;

}  // namespace pellora::base
