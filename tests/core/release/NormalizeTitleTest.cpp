#include <gtest/gtest.h>

#include "core/release/ReleaseParser.hpp"

namespace pellora::core {
namespace {

TEST(NormalizeTitle, GivesOneKeyPerTitle) {
    struct Row {
        std::string_view title, key;
    };
    const Row rows[] = {
        {"Marvel's Agents of S.H.I.E.L.D.", "marvels agents of shield"},
        {"marvels agents of shield", "marvels agents of shield"},
        {"Marvel\u2019s Agents", "marvels agents"},
        {"Tom & Jerry", "tom and jerry"},
        {"Tom&Jerry", "tom and jerry"},
        {"&Co", "and co"},
        {"Am\u00E9lie", "am\u00E9lie"},
        {"  --The  Show--  ", "the show"},
        {"", ""},
        {"?!...--", ""},
        {"The 100", "the 100"},
        {"\u00C9COLE \u0130stanbul", "\u00E9cole i\u0307stanbul"},  // root-locale lower case, no Turkish rules
        {"\u5343\u3068\u5343\u5C0B", "\u5343\u3068\u5343\u5C0B"},   // letters of any script
        {"\u0395\u039B\u039B\u0391\u0394\u0391: \u03A4\u03B1\u03BE\u03AF\u03B4\u03B9",
         "\u03B5\u03BB\u03BB\u03B1\u03B4\u03B1 \u03C4\u03B1\u03BE\u03AF\u03B4\u03B9"},
        {"Caf\xC3\xA9\xFF Bar", "caf\u00E9 bar"},  // an invalid byte is a word break, never a crash
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ReleaseParser::normalizeTitle(row.title), row.key) << row.title;
    }
}

TEST(NormalizeTitle, CanonicallyEquivalentTitlesGiveByteEqualKeys) {
    const std::string precomposed = "Am\u00E9lie Poulain";
    const std::string decomposed = "Ame\u0301lie Poulain";
    ASSERT_NE(precomposed, decomposed);
    EXPECT_EQ(ReleaseParser::normalizeTitle(precomposed), ReleaseParser::normalizeTitle(decomposed));
    EXPECT_EQ(ReleaseParser::normalizeTitle(decomposed), "am\u00E9lie poulain");
    // A combining mark stays with its letter rather than breaking the word.
    EXPECT_EQ(ReleaseParser::normalizeTitle("Cre\u0300me Brule\u0301e"), "cr\u00E8me brul\u00E9e");
}

}  // namespace
}  // namespace pellora::core
