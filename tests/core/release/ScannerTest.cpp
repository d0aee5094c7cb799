/*
 * Exercises the scanner beneath the parser: how a name splits into tokens, which values each token
 * carries, where quality words start, and how numbering is matched and applied. Token positions
 * are indices into toks, so many checks depend on counting the tokens in the sample name. The
 * single-token matchers are free functions and are tested without a scanner.
 */
#include "core/release/Scanner.hpp"

#include <gtest/gtest.h>

namespace pellora::core {
namespace {

// Covers the whole name and tokenizes before returning, since the tests read the tokens straight
// away.
Scanner scan(std::string_view name, bool prefixGroup = false) {
    Scanner s(name, 0, static_cast<std::ptrdiff_t>(name.size()), prefixGroup, false);
    s.tokenize();
    return s;
}

TEST(Scanner, TokensCarryTheirSeparatorRuns) {
    const Scanner s = scan("Title.[1080p]");
    ASSERT_EQ(s.count(), 2);
    EXPECT_EQ(s.toks[0].l, "title");
    EXPECT_EQ(s.toks[0].run, 0);
    EXPECT_EQ(s.toks[1].l, "1080p");
    // A run is a set of bits for the separators before a token, here a dot and an opening bracket.
    // Separators after the last token go to tailRun instead.
    EXPECT_EQ(s.toks[1].run, sep::dot | sep::open);
    EXPECT_EQ(s.tailRun, sep::close);

    const Scanner empty = scan("");
    EXPECT_EQ(empty.count(), 0);
    EXPECT_EQ(empty.tailRun, 0);
    const Scanner separators = scan(" - . !");
    EXPECT_EQ(separators.count(), 0);
    // With no tokens at all, every separator lands in the tail, and repeated spaces set just one
    // bit.
    EXPECT_EQ(separators.tailRun, sep::space | sep::dash | sep::dot | sep::other);

    // Three-byte separators: an en dash, CJK brackets and full-width brackets.
    const Scanner wide = scan("A\u2013B\u3010C\u3011\uFF3BD\uFF3D");
    ASSERT_EQ(wide.count(), 4);
    EXPECT_EQ(wide.toks[1].run, sep::dash);
    EXPECT_EQ(wide.toks[2].run, sep::open);
    EXPECT_EQ(wide.toks[3].run, sep::close | sep::open);
    EXPECT_EQ(wide.tailRun, sep::close);
    // A cut-off three-byte separator at the end of the range belongs to the token.
    const Scanner cut = scan("A\xE2\x80");
    ASSERT_EQ(cut.count(), 1);
    // The size counts bytes: the letter A plus the two bytes of the unfinished separator.
    EXPECT_EQ(cut.toks[0].size(), 3);
}

TEST(Scanner, TokenValues) {
    const Scanner s = scan("0123456789 123456789 Caf\u00E9 collector's DD+ 05");
    EXPECT_EQ(s.toks[0].n, -1);  // ten digits never parse
    EXPECT_EQ(s.toks[1].n, 123456789);
    // A token that is not a plain number carries -1 as its value.
    EXPECT_EQ(s.toks[2].n, -1);
    EXPECT_EQ(s.toks[2].l, "caf\u00E9");
    ASSERT_NE(s.toks[3].w, nullptr);
    EXPECT_EQ(s.toks[3].w->kind, Word::Kind::edition);
    ASSERT_NE(s.toks[4].w, nullptr);
    EXPECT_EQ(s.toks[4].w->kind, Word::Kind::audio);
    EXPECT_EQ(s.toks[5].n, 5);
}

TEST(Scanner, QualityStart) {
    const Scanner s = scan("Movie WEB-DL web 1920x1080 h.264 blu-ray hd tv");
    // WEB-DL splits in two, so the indices run: movie 0, web 1, dl 2, web 3, the size 4, h 5, 264
    // 6, blu 7, ray 8, hd 9, tv 10.
    EXPECT_FALSE(s.isQualityStart(0));
    EXPECT_TRUE(s.isQualityStart(1));   // "web" before "dl"
    EXPECT_FALSE(s.isQualityStart(3));  // a weak "web" alone
    EXPECT_TRUE(s.isQualityStart(4));
    EXPECT_TRUE(s.isQualityStart(5));
    EXPECT_TRUE(s.isQualityStart(7));
    EXPECT_TRUE(s.isQualityStart(9));
    // An index past the last token is allowed and gives false.
    EXPECT_FALSE(s.isQualityStart(99));
}

TEST(Scanner, SingleTokenShapes) {
    EXPECT_EQ(matchSeasonEpisodeToken("s01e02e03")->episodes, (std::vector<std::int64_t>{2, 3}));
    EXPECT_TRUE(matchSeasonEpisodeToken("s01")->episodes.empty());
    EXPECT_FALSE(matchSeasonEpisodeToken("s12345"));
    EXPECT_FALSE(matchSeasonEpisodeToken("s01e"));
    EXPECT_EQ(*matchEpisodeToken("ep05e06"), (std::vector<std::int64_t>{5, 6}));
    EXPECT_FALSE(matchEpisodeToken("e05ep06"));
    EXPECT_FALSE(matchEpisodeToken("e"));
    EXPECT_EQ(matchCrossToken("12x102")->season, 12);
    EXPECT_FALSE(matchCrossToken("123x02"));
    EXPECT_EQ(matchResolutionToken("720x480"), Resolution::p480);
    EXPECT_FALSE(matchResolutionToken("1920x1081"));
    EXPECT_FALSE(matchResolutionToken("19x1080"));
    EXPECT_EQ(matchNumberVersion("05v2")->version, 2);
    EXPECT_EQ(matchNumberVersion("05")->version, 1);
    EXPECT_FALSE(matchNumberVersion("05v"));
    // The ending is not checked against the number, so 22th passes; only the day range rules out
    // 32.
    EXPECT_EQ(matchOrdinalDay("22th"), 22);
    EXPECT_FALSE(matchOrdinalDay("32nd"));
    EXPECT_EQ(rangeAfter(1, 3), (std::vector<std::int64_t>{2, 3}));
    // The start is excluded from the result. A span as wide as 1 to 400 is not filled in and
    // yields only its end.
    EXPECT_EQ(rangeAfter(1, 400), (std::vector<std::int64_t>{400}));
    EXPECT_EQ(rangeAfter(5, 5), (std::vector<std::int64_t>{5}));
}

TEST(Scanner, OnlyTheFirstNumberingSurvives) {
    Scanner s = scan("Show S01E02 2019.03.14");
    const auto episode = s.matchNumbering(1);
    ASSERT_TRUE(episode);
    EXPECT_TRUE(s.applyNumbering(*episode, 1));
    const auto date = s.matchNumbering(2);
    ASSERT_TRUE(date);
    ASSERT_TRUE(date->date);
    // The first numbering applied wins: the date matches, but applying it returns false and leaves
    // airDate unset. epEnd stays at 2, one past the S01E02 token at index 1.
    EXPECT_FALSE(s.applyNumbering(*date, 2));
    EXPECT_FALSE(s.airDate);
    EXPECT_EQ(s.epEnd, 2);
}

}  // namespace
}  // namespace pellora::core
