#include "base/text/Text.hpp"

#include <algorithm>
#include <clocale>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pellora::base {
namespace {

const std::string kComposedE = "\xC3\xA9";     // é
const std::string kDecomposedE = "e\xCC\x81";  // e + U+0301

TEST(TextNormalization, ComposesCanonically) {
    EXPECT_EQ(toNfc("Am" + kDecomposedE + "lie"), "Am" + kComposedE + "lie");
    EXPECT_EQ(toNfd("Am" + kComposedE + "lie"), "Am" + kDecomposedE + "lie");
    // Hangul jamo compose to the syllable 한 (U+D55C).
    EXPECT_EQ(toNfc("\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB"), "\xED\x95\x9C");
    // Marks are reordered by combining class: dot below (220) before acute (230).
    EXPECT_EQ(toNfc("q\xCC\x81\xCC\xA3"), "q\xCC\xA3\xCC\x81");
    // Singletons: the Ångström sign becomes Å.
    EXPECT_EQ(toNfc("\xE2\x84\xAB"), "\xC3\x85");
    EXPECT_TRUE(isNfc("plain ascii"));
    EXPECT_TRUE(isNfc(kComposedE));
    EXPECT_FALSE(isNfc(kDecomposedE));
    EXPECT_EQ(toNfc(""), "");
}

TEST(TextCase, FullMappingsInTheRootLocale) {
    // The tests run under a German locale; a Turkish locale would be no different either.
    std::setlocale(LC_ALL, "tr_TR.UTF-8");
    EXPECT_EQ(toLower("I"), "i");                 // never the dotless ı
    EXPECT_EQ(toUpper("i"), "I");                 // never İ
    EXPECT_EQ(toLower("\xC4\xB0"), "i\xCC\x87");  // İ gives i + combining dot above
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    EXPECT_EQ(toUpper("stra\xC3\x9F"
                      "e"),
              "STRASSE");  // ß has a two-letter upper case
    EXPECT_EQ(toLower("\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"), "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82");  // final sigma
    EXPECT_EQ(toLower("THE.SHOW.S01E02"), "the.show.s01e02");
    EXPECT_EQ(toLower("\xC3\x89"
                      "COLE"),
              kComposedE + "cole");
    EXPECT_EQ(foldCase("Stra\xC3\x9F"
                       "e"),
              "strasse");
}

TEST(TextCase, AsciiHelpersTouchOnlyAsciiLetters) {
    EXPECT_EQ(toAsciiLower("ApiKey=\xC3\x89"), "apikey=\xC3\x89");
    EXPECT_TRUE(equalsAsciiCaseInsensitive("Content-Length", "content-length"));
    EXPECT_FALSE(equalsAsciiCaseInsensitive("a", "ab"));
    EXPECT_TRUE(startsWithAsciiCaseInsensitive("MAGNET:?xt=urn", "magnet:"));
    EXPECT_FALSE(startsWithAsciiCaseInsensitive("mag", "magnet:"));
}

TEST(TextFolding, RemovesCaseAndDiacriticsOnly) {
    struct Row {
        std::string input, expected;
    };
    const Row rows[] = {
        {"Am" + kComposedE + "lie", "amelie"},
        {"AM" + kDecomposedE + "LIE", "amelie"},
        {"\xC3\x89"
         "COLE",
         "ecole"},
        {"Cr\xC3\xA8me Br\xC3\xBBl\xC3\xA9"
         "e (2001)",
         "creme brulee (2001)"},  // spaces, brackets kept
        {"\xC4\xB0stanbul", "istanbul"},
        {"\xEF\xBC\xA1", "\xEF\xBD\x81"},  // full-width A only loses case: width is not folded
        {"\xD0\x99", "\xD0\xB8"},          // Й folds to и (the breve is a diacritic)
        {"\xE3\x81\x8C", "\xE3\x81\x8B"},  // が folds to か
        {"A.B-C_d", "a.b-c_d"},
    };
    for (const Row& r : rows) EXPECT_EQ(foldCaseAndDiacritics(r.input), r.expected) << r.input;
}

TEST(TextTrim, EachSetKeepsWhatItMust) {
    const std::string nbsp = "\xC2\xA0";
    const std::string ideographic = "\xE3\x80\x80";
    const std::string lineSep = "\xE2\x80\xA8";
    EXPECT_EQ(trimWhitespaceAndNewlines(" \t\n\r" + nbsp + "a b" + ideographic + lineSep + "\n"), "a b");
    EXPECT_EQ(trimBlanks(" \t" + nbsp + "a b" + ideographic), "a b");
    EXPECT_EQ(trimBlanks("\n a \n"), "\n a \n");  // line breaks are not blanks
    EXPECT_EQ(trimSpacesAndTabs(" \ta\t "), "a");
    EXPECT_EQ(trimSpacesAndTabs(nbsp + "a"), nbsp + "a");
    EXPECT_EQ(trimSpacesAndTabs("\na"), "\na");
    EXPECT_EQ(trimWhitespaceAndNewlines(" \n "), "");
    EXPECT_EQ(trimBlanks(""), "");
    // A multi-byte letter at either end survives intact.
    EXPECT_EQ(trimWhitespaceAndNewlines(kComposedE + " " + kComposedE), kComposedE + " " + kComposedE);
    // The zero width space is not white space.
    EXPECT_EQ(trimWhitespaceAndNewlines("\xE2\x80\x8B"
                                        "a"),
              "\xE2\x80\x8B"
              "a");
}

TEST(TextTrim, CollapseAndSplit) {
    EXPECT_EQ(collapseWhitespace("  The \n\t Show\xC2\xA0 Title  "), "The Show Title");
    EXPECT_EQ(collapseWhitespace(" \n "), "");
    EXPECT_EQ(splitAtWhitespace("a  b\nc"), (std::vector<std::string_view>{"a", "b", "c"}));
}

TEST(TextGraphemes, ClustersAreUserPerceivedCharacters) {
    struct Row {
        std::string text;
        std::vector<std::string> clusters;
    };
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";      // regional indicators D E
    const std::string thumbs = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";    // thumbs up, skin tone modifier
    const std::string jamo = "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB";  // 한 as three jamo
    const Row rows[] = {
        {"abc", {"a", "b", "c"}},
        {"a\r\nb", {"a", "\r\n", "b"}},
        {kDecomposedE + "x", {kDecomposedE, "x"}},
        {"q\xCC\x81\xCC\xA3", {"q\xCC\x81\xCC\xA3"}},
        {family + "!", {family, "!"}},
        {flag + flag, {flag, flag}},
        {thumbs, {thumbs}},
        {jamo + "\xED\x95\x9C", {jamo, "\xED\x95\x9C"}},
        {"", {}},
    };
    for (const Row& r : rows) {
        const auto clusters = graphemeClusters(r.text);
        ASSERT_EQ(clusters.size(), r.clusters.size()) << r.text;
        for (std::size_t i = 0; i < clusters.size(); ++i) EXPECT_EQ(clusters[i], r.clusters[i]);
        EXPECT_EQ(graphemeCount(r.text), r.clusters.size());
    }
    EXPECT_EQ(graphemePrefix("Dexter", 3), "Dex");
    EXPECT_EQ(graphemePrefix(kDecomposedE + kDecomposedE + "z", 2), kDecomposedE + kDecomposedE);
    EXPECT_EQ(graphemePrefix(family, 5), family);
    EXPECT_EQ(graphemePrefix("abc", 0), "");
}

TEST(TextOrdering, NumericRunsCompareByValue) {
    std::vector<std::string> names{"Episode 10", "episode 9",  "Episode 2",        "Alpha",
                                   "alpha",      "Episode 09", "\xC3\x89pisode 1", "Beta"};
    std::stable_sort(names.begin(), names.end(), NumericLess{});
    // Accents and case only break ties: "Épisode 1" still sorts by its number.
    const std::vector<std::string> expected{"alpha",     "Alpha",     "Beta",       "\xC3\x89pisode 1",
                                            "Episode 2", "episode 9", "Episode 09", "Episode 10"};
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(compareNumerically("file2.mkv", "file10.mkv") < 0);
    EXPECT_TRUE(compareNumerically("Zebra", "apple") > 0);
    EXPECT_TRUE(compareNumerically(kComposedE, kDecomposedE) == 0);
    EXPECT_TRUE(compareNumerically("same", "same") == 0);
}

TEST(TextOrdering, CaseInsensitiveNumericOrderKeepsCaseOnlyTiesEquivalent) {
    std::vector<std::string> names{"show 10", "Show 2", "Beta", "alpha", "Alpha", "x 10", "x 2"};
    std::stable_sort(names.begin(), names.end(), NumericCaseInsensitiveLess{});
    const std::vector<std::string> expected{"alpha", "Alpha", "Beta", "Show 2", "show 10", "x 2", "x 10"};
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(compareNumericallyIgnoringCase("Jackett", "jackett") == 0);
    EXPECT_TRUE(compareNumericallyIgnoringCase(kComposedE, kDecomposedE) == 0);
    EXPECT_TRUE(compareNumericallyIgnoringCase("\xC3\xA9", "e") > 0);  // accents still count
    EXPECT_TRUE(compareNumericallyIgnoringCase("file2", "FILE10") < 0);
}

}  // namespace
}  // namespace pellora::base
