/*
 * Holds the character classification to hand-picked code points. The first test checks the general
 * category of single characters, the second the broader letter, number and mark predicates, and
 * the third the four overlapping notions of space. The tests share no state, so they can run in
 * any order.
 */
#include "base/text/Unicode.hpp"

#include <gtest/gtest.h>

namespace pellora::base {
namespace {

TEST(Unicode, GeneralCategories) {
    EXPECT_EQ(generalCategory(U'A'), GeneralCategory::uppercaseLetter);
    EXPECT_EQ(generalCategory(U'\u00E9'), GeneralCategory::lowercaseLetter);
    // U+01C5 is one code point showing a capital D with a small z, so it is neither uppercase nor
    // lowercase.
    EXPECT_EQ(generalCategory(U'\u01C5'), GeneralCategory::titlecaseLetter);
    EXPECT_EQ(generalCategory(U'\u65E5'), GeneralCategory::otherLetter);
    EXPECT_EQ(generalCategory(U'\u0301'), GeneralCategory::nonspacingMark);
    EXPECT_EQ(generalCategory(U'\u0663'), GeneralCategory::decimalNumber);  // Arabic-Indic three
    EXPECT_EQ(generalCategory(U'\u2163'), GeneralCategory::letterNumber);   // Roman numeral four
    EXPECT_EQ(generalCategory(U'\u00BD'), GeneralCategory::otherNumber);
    EXPECT_EQ(generalCategory(U'-'), GeneralCategory::dashPunctuation);
    EXPECT_EQ(generalCategory(U'\u00A0'), GeneralCategory::spaceSeparator);
    EXPECT_EQ(generalCategory(U'\u2028'), GeneralCategory::lineSeparator);
    EXPECT_EQ(generalCategory(U'\u200D'), GeneralCategory::format);
    EXPECT_EQ(generalCategory(U'\U0001F600'), GeneralCategory::otherSymbol);
    EXPECT_EQ(generalCategory(0xE000), GeneralCategory::privateUse);
    // U+0378 is a gap inside the Greek block, so a rule that gave a whole block one category would
    // fail here.
    EXPECT_EQ(generalCategory(0x0378), GeneralCategory::unassigned);
}

TEST(Unicode, ClassesOfAnyScript) {
    for (const char32_t c : {U'a', U'Z', U'\u00DF', U'\u0416', U'\u05D0', U'\u65E5', U'\uAC00'}) {
        EXPECT_TRUE(isLetter(c)) << static_cast<unsigned>(c);
        EXPECT_TRUE(isAlphanumeric(c));
    }
    // Roman numeral four and one half are not decimal digits, so isNumber has to accept the
    // letterNumber and otherNumber categories too.
    for (const char32_t c : {U'7', U'\u0663', U'\u2163', U'\u00BD'}) {
        EXPECT_TRUE(isNumber(c)) << static_cast<unsigned>(c);
        EXPECT_TRUE(isLetterOrNumber(c));
    }
    // A combining mark tells the two predicates apart: isAlphanumeric takes it, isLetterOrNumber
    // does not. Swapping one for the other changes how decomposed accents are treated.
    EXPECT_TRUE(isMark(U'\u0301'));
    EXPECT_TRUE(isAlphanumeric(U'\u0301'));
    EXPECT_FALSE(isLetterOrNumber(U'\u0301'));
    for (const char32_t c : {U'\'', U'.', U'_', U' ', U'&', U'\U0001F600'}) {
        EXPECT_FALSE(isAlphanumeric(c)) << static_cast<unsigned>(c);
    }
}

TEST(Unicode, SpaceClassesDifferOnLineBreaks) {
    struct Row {
        char32_t c;
        bool blank, newline, whitespaceOrNewline, whiteSpace;
    };
    // In each row the last two columns equal blank or newline, so the table does not tell
    // isWhitespaceOrNewline and isWhiteSpace apart. The no-break space U+00A0 counts as blank.
    const Row rows[] = {
        {U' ', true, false, true, true},         {U'\t', true, false, true, true},
        {U'\u00A0', true, false, true, true},    {U'\u3000', true, false, true, true},
        {U'\n', false, true, true, true},        {U'\r', false, true, true, true},
        {U'\u0085', false, true, true, true},    {U'\u2028', false, true, true, true},
        {U'\u200B', false, false, false, false},  // zero width space is a format character
        {U'x', false, false, false, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(isBlank(r.c), r.blank) << static_cast<unsigned>(r.c);
        EXPECT_EQ(isNewline(r.c), r.newline) << static_cast<unsigned>(r.c);
        EXPECT_EQ(isWhitespaceOrNewline(r.c), r.whitespaceOrNewline) << static_cast<unsigned>(r.c);
        EXPECT_EQ(isWhiteSpace(r.c), r.whiteSpace) << static_cast<unsigned>(r.c);
    }
}

}  // namespace
}  // namespace pellora::base
