/*
 * Tests the matcher that applies user patterns to release titles and group names. A pattern that
 * is plain text, perhaps with alternatives, boundaries or anchors, is reduced to a literal form,
 * and other valid patterns run as case-insensitive regular expressions. For those, requiredTexts
 * names plain texts that a match has to contain. Invalid patterns and ones that take too much work
 * count as no match.
 */
#include "core/decisions/PatternMatcher.hpp"

#include <gtest/gtest.h>

#include "base/text/Text.hpp"

namespace pellora::core {
namespace {

bool matchesValue(std::string_view pattern, bool wholeValue, std::string_view value) {
    // Both spellings are passed because literal texts are kept in lower case, while expressions
    // run on the text as written.
    return PatternMatcher::make(pattern, wholeValue)->matches(base::toLower(value), value);
}

TEST(PatternMatcher, ReadsLiteralForms) {
    using L = PatternMatcher::Literals;
    // The four flags stand for a word boundary before and after, then for the start and end of the
    // value, as the rows with \b and with ^ and $ show.
    const L twoCodecs{{"x265", "hevc"}, false, false, false, false};
    EXPECT_EQ(PatternMatcher::literalForm("x265|hevc", false), twoCodecs);
    EXPECT_EQ(PatternMatcher::literalForm("(x265|hevc)", false), twoCodecs);
    EXPECT_EQ(PatternMatcher::literalForm("(?:x265|hevc)", false), twoCodecs);
    EXPECT_EQ(PatternMatcher::literalForm("\\bremux\\b", false), (L{{"remux"}, true, true, false, false}));
    // Asking for the whole value sets the start and end flags although the pattern has no anchors.
    EXPECT_EQ(PatternMatcher::literalForm("NTb", true), (L{{"ntb"}, false, false, true, true}));
    EXPECT_EQ(PatternMatcher::literalForm("^web\\.dl$", false), (L{{"web.dl"}, false, false, true, true}));

    for (const char* regex :
         {"[xh]265", "x26.", "dual.?audio", "a+", "end\\$", "\\b-foo", "Amélie", "a||b", "foo\\", "\\d+"}) {
        EXPECT_FALSE(PatternMatcher::literalForm(regex, false)) << regex;
    }
    EXPECT_TRUE(PatternMatcher::make("x265|hevc", false)->isLiteral());
    EXPECT_FALSE(PatternMatcher::make("[xh]265", false)->isLiteral());
}

TEST(PatternMatcher, MatchesTitles) {
    struct Row {
        const char* pattern;
        const char* title;
        bool matches;
    };
    // Dots, hyphens and the ends of the title act as word boundaries. The anchor ^ fixes only the
    // start, which is why ^the also takes Theory.
    const Row rows[] = {
        {"remux", "Movie.2020.1080p.REMUX.AVC", true},
        {"remux", "Movie.2020.Remuxed.1080p", true},
        {"\\bremux\\b", "Movie.2020.1080p.Remux.AVC", true},
        {"\\bremux\\b", "Movie.2020.Remuxed.1080p", false},
        {"\\bremux\\b", "Remuxed.Remux", true},  // a later occurrence still counts
        {"^the", "The.Movie.2020", true},
        {"^the", "Theory.of.Everything.2014", true},
        {"^the", "Movie.The.2020", false},
        {"end$", "Movie.2020-THEEND", true},
        {"end\\$", "Movie end$", true},  // a regular expression: "$" escaped
        {"end\\$", "Movie end", false},
        {"(?:x265|hevc)", "Show.S01E01.1080p.HEVC-GRP", true},
        {"(?:x265|hevc)", "Show.S01E01.1080p.x264-GRP", false},
        {"[xh]\\.?265", "Show.S01E01.H.265-GRP", true},
        {"ab.*", "the abc title", true},
        {"Amélie", "AMÉLIE.2001.1080p", true},  // case-insensitive expression on the text as written
        {"", "Anything", false},
        {"foo\\", "foo\\", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(matchesValue(row.pattern, false, row.title), row.matches) << row.pattern << " / " << row.title;
    }
}

TEST(PatternMatcher, GroupPatternsCoverTheWholeGroup) {
    EXPECT_TRUE(matchesValue("NTb", true, "ntb"));
    EXPECT_TRUE(matchesValue("NTb", true, "NTB"));
    EXPECT_FALSE(matchesValue("NTb", true, "NTb-X"));
    EXPECT_TRUE(matchesValue("YIFY|YTS", true, "yts"));
    EXPECT_TRUE(matchesValue("YIFY|YTS", true, "YIFY"));
    // Each alternative has to cover the whole group name, so YTS.MX doesn't count as YTS.
    EXPECT_FALSE(matchesValue("YIFY|YTS", true, "YTS.MX"));
    EXPECT_TRUE(matchesValue("ab.*", true, "ABC"));
    EXPECT_FALSE(matchesValue("ab.*", true, "xABC"));
}

TEST(PatternMatcher, InvalidPatternsNeverMatch) {
    for (const char* pattern : {"", "foo\\", "(unclosed", "[a-"}) {
        // An invalid pattern still yields an object, so the test asks isValid instead of checking
        // for null.
        EXPECT_FALSE(PatternMatcher::make(pattern, false)->isValid()) << pattern;
        EXPECT_FALSE(PatternMatcher::make(pattern, true)->isValid()) << pattern;
    }
}

TEST(PatternMatcher, CachesOneMatcherPerPatternAndUse) {
    const auto a = PatternMatcher::make("(a|b)+c", false);
    // The pointers are compared, so equality means the same matcher object. Whether the whole
    // value is meant belongs to the cache key.
    EXPECT_EQ(a, PatternMatcher::make("(a|b)+c", false));
    EXPECT_NE(a, PatternMatcher::make("(a|b)+c", true));
}

TEST(PatternMatcher, AHostilePatternGivesUpAsNoMatch) {
    const std::string title = std::string(40, 'a').append("!");
    // The text is 40 times a, then b!. Backtracking over the nested repetition can try
    // exponentially many ways to split the run before failing. Neither text here contains a real
    // match, so giving up returns the right answer too.
    EXPECT_FALSE(matchesValue("(a+)+$", false, title.substr(0, title.size() - 1).append("b!")));
    EXPECT_FALSE(matchesValue("^(a|a)*$", false, title));
}

TEST(PatternMatcher, FindsTextsEveryMatchNeeds) {
    using V = std::vector<std::string>;
    // Where several texts are listed, a match contains at least one of them. Between separate runs
    // the longer one is taken, so ^Some\..*Title gives title rather than some. Optional parts
    // don't count: in abc?d the c may be missing, which leaves ab. An empty list means that
    // nothing could be established, as with inline flags or an empty alternative.
    const std::pair<const char*, V> rows[] = {
        {"\\bremux\\b.*\\bavc", {"remux"}},
        {"web[ .-]?dl", {"web"}},
        {"^Some\\..*Title", {"title"}},
        {"x26[45]", {"x26"}},
        {"abc?d", {"ab"}},
        {"ab+cd", {"ab"}},
        {"(?:foo|bar)bazz", {"bazz"}},
        {"[(]abc[)]x", {"abc"}},
        {"a{2}bcd", {"bcd"}},
        {"foo|barbaz", {"foo", "barbaz"}},
        {"\\b(amzn|nf)\\b", {"amzn", "nf"}},
        {"(x|yz)abc", {"abc"}},
        {"(ab|cd)?", {}},
        {"(?:ab|cd)?ef", {"ef"}},
        {"(?!remux)web", {"web"}},
        {"(?<=x)ab", {"ab"}},
        {"(?<g>dolby|dv)", {"dolby", "dv"}},
        {"a||bc", {}},
        {"(?i)remux", {}},
        {"(?x)re mux", {}},
        {"\\x41bcd", {}},
        {"\\Qa.b\\Edef", {}},
        {"\\d+p", {}},
        {"é?abc", {"abc"}},
        {"(abc)", {"abc"}},
        {"a.b", {}},
        {"(?#c)abc", {}},
    };
    for (const auto& [pattern, texts] : rows) EXPECT_EQ(PatternMatcher::requiredTexts(pattern), texts) << pattern;
}

TEST(PatternMatcher, RequiredTextNeverHidesAMatch) {
    // Case folding maps some non-ASCII letters onto ASCII ones; such titles still reach the expression.
    EXPECT_TRUE(matchesValue("stra(ss|x)e.*", false, "STRASSE"));
    // The title has no ASCII k, since this sign becomes k only by case folding. Skipping the
    // expression because a required ASCII text is absent would lose the match.
    EXPECT_TRUE(matchesValue("kel+vin", false, "\u212Aelvin"));  // KELVIN SIGN
    EXPECT_TRUE(matchesValue("\\bremux\\b.*avc", false, "Movie.REMUX.AVC"));
    // Both words are present but in the wrong order, so the required text alone can't decide and
    // the expression has to.
    EXPECT_FALSE(matchesValue("\\bremux\\b.*avc", false, "Movie.AVC.REMUX"));
}

}  // namespace
}  // namespace pellora::core
