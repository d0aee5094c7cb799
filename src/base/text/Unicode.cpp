/*
 * Classifies single scalars by Unicode general category and by white-space rules, using ICU's
 * character data. One function translates ICU's category into the project's enum, while the
 * predicates test whole groups of categories through a bit mask. Several of them answer ASCII with
 * range checks and look up only the rest. Nothing here keeps state.
 */
#include "base/text/Unicode.hpp"

#include <unicode/uchar.h>

namespace pellora::base {

GeneralCategory generalCategory(char32_t c) noexcept {
    // Spelled out case by case, so GeneralCategory need not share ICU's numbering.
    switch (u_charType(static_cast<UChar32>(c))) {
        case U_UPPERCASE_LETTER:
            return GeneralCategory::uppercaseLetter;
        case U_LOWERCASE_LETTER:
            return GeneralCategory::lowercaseLetter;
        case U_TITLECASE_LETTER:
            return GeneralCategory::titlecaseLetter;
        case U_MODIFIER_LETTER:
            return GeneralCategory::modifierLetter;
        case U_OTHER_LETTER:
            return GeneralCategory::otherLetter;
        case U_NON_SPACING_MARK:
            return GeneralCategory::nonspacingMark;
        case U_COMBINING_SPACING_MARK:
            return GeneralCategory::spacingMark;
        case U_ENCLOSING_MARK:
            return GeneralCategory::enclosingMark;
        case U_DECIMAL_DIGIT_NUMBER:
            return GeneralCategory::decimalNumber;
        case U_LETTER_NUMBER:
            return GeneralCategory::letterNumber;
        case U_OTHER_NUMBER:
            return GeneralCategory::otherNumber;
        case U_CONNECTOR_PUNCTUATION:
            return GeneralCategory::connectorPunctuation;
        case U_DASH_PUNCTUATION:
            return GeneralCategory::dashPunctuation;
        case U_START_PUNCTUATION:
            return GeneralCategory::openPunctuation;
        case U_END_PUNCTUATION:
            return GeneralCategory::closePunctuation;
        case U_INITIAL_PUNCTUATION:
            return GeneralCategory::initialPunctuation;
        case U_FINAL_PUNCTUATION:
            return GeneralCategory::finalPunctuation;
        case U_OTHER_PUNCTUATION:
            return GeneralCategory::otherPunctuation;
        case U_MATH_SYMBOL:
            return GeneralCategory::mathSymbol;
        case U_CURRENCY_SYMBOL:
            return GeneralCategory::currencySymbol;
        case U_MODIFIER_SYMBOL:
            return GeneralCategory::modifierSymbol;
        case U_OTHER_SYMBOL:
            return GeneralCategory::otherSymbol;
        case U_SPACE_SEPARATOR:
            return GeneralCategory::spaceSeparator;
        case U_LINE_SEPARATOR:
            return GeneralCategory::lineSeparator;
        case U_PARAGRAPH_SEPARATOR:
            return GeneralCategory::paragraphSeparator;
        case U_CONTROL_CHAR:
            return GeneralCategory::control;
        case U_FORMAT_CHAR:
            return GeneralCategory::format;
        case U_SURROGATE:
            return GeneralCategory::surrogate;
        case U_PRIVATE_USE_CHAR:
            return GeneralCategory::privateUse;
        // Takes unassigned code points and any category number without a case above.
        default:
            return GeneralCategory::unassigned;
    }
}

namespace {
// The macro yields a word with one bit set for the scalar's category, so a single AND tests a
// whole group. For "é", a lowercase letter, that is bit 2, which U_GC_L_MASK contains.
bool inMask(char32_t c, std::uint32_t mask) noexcept { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & mask) != 0; }
}  // namespace

bool isLetter(char32_t c) noexcept {
    // Setting bit 0x20 maps capitals onto small letters: 'Q' (0x51) becomes 'q' (0x71), while '@'
    // (0x40) becomes 0x60, just below 'a'.
    if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
    return inMask(c, U_GC_L_MASK);
}
// ASCII has no combining marks, so the lookup is skipped.
bool isMark(char32_t c) noexcept { return c >= 0x80 && inMask(c, U_GC_M_MASK); }
bool isNumber(char32_t c) noexcept {
    if (c < 0x80) return c >= '0' && c <= '9';
    // Wider than decimal digits: Roman numeral characters and fractions such as "½" count too.
    return inMask(c, U_GC_N_MASK);
}
// No range check for ASCII here, as its signs are mixed: '%' is punctuation, but '$' and '+' are
// symbols.
bool isPunctuation(char32_t c) noexcept { return inMask(c, U_GC_P_MASK); }
bool isSymbol(char32_t c) noexcept { return inMask(c, U_GC_S_MASK); }
bool isSeparator(char32_t c) noexcept { return inMask(c, U_GC_Z_MASK); }
bool isLetterOrNumber(char32_t c) noexcept { return isLetter(c) || isNumber(c); }
// Differs from isLetterOrNumber beyond ASCII, where marks count as well: U+0301 is true here and
// false there.
bool isAlphanumeric(char32_t c) noexcept {
    if (c < 0x80) return isLetterOrNumber(c);
    return inMask(c, U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK);
}

bool isWhiteSpace(char32_t c) noexcept {
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0;
}

bool isBlank(char32_t c) noexcept {
    if (c < 0x80) return c == ' ' || c == '\t';
    // Includes the no-break space U+00A0 but not the zero-width space U+200B, which is a format
    // character.
    return inMask(c, U_GC_ZS_MASK);
}

// The range also covers vertical tab (0x0B) and form feed (0x0C).
bool isNewline(char32_t c) noexcept { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// Tab comes in through isBlank, since isNewline starts at 0x0A.
bool isWhitespaceOrNewline(char32_t c) noexcept { return isBlank(c) || isNewline(c); }

}  // namespace pellora::base
