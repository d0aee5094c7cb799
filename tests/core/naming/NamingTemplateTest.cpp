/*
 * Checks how a naming template is turned into a tree of literal, token, separator and group nodes,
 * how it is validated, and how number and text formats are applied. The constructor does the
 * parsing and fills both nodes and parseIssues, and validate then adds its own findings to those.
 * Malformed input is kept as text instead of making the constructor fail. The tests compare whole
 * node vectors, so they also pin how neighbouring pieces of text are merged. The format functions
 * take plain values and need no template.
 */
#include "core/naming/NamingTemplate.hpp"

#include <gtest/gtest.h>

#include "core/naming/NamingConfig.hpp"

namespace pellora::core {
namespace {

using Node = NamingTemplate::Node;
using Kind = NamingIssue::Kind;

TEST(NamingTemplate, ParsesEscapesTokensAndFormats) {
    const NamingTemplate escaped("{{Series Title}}");
    EXPECT_EQ(escaped.nodes, std::vector<Node>{Node::literal("{Series Title}")});
    EXPECT_TRUE(escaped.parseIssues.empty());

    // Spaces around the name and the format are trimmed, while the hyphen inside the name stays in
    // the displayed form. The second argument is the lookup key, the third the format.
    const NamingTemplate token("{ Series-Title : upper }");
    EXPECT_EQ(token.nodes, std::vector<Node>{Node::token("Series-Title", "seriestitle", "upper")});

    // A colon with nothing after it gives an empty format, which differs from the nullopt of a
    // token without a colon. Applied to a number, the empty format prints plain digits.
    const NamingTemplate emptyFormat("{season:}");
    EXPECT_EQ(emptyFormat.nodes, std::vector<Node>{Node::token("season", "season", "")});
    EXPECT_EQ(applyNumberFormat(3, emptyFormat.nodes[0].format), "3");

    for (const char* name : {"Series Title", "series_title", "SeriesTitle", "Series.Title"}) {
        EXPECT_EQ(normalizeTokenName(name), "seriestitle") << name;
    }
    EXPECT_EQ(normalizeTokenName("Air-Date"), "airdate");
}

TEST(NamingTemplate, UnbalancedBracesStayText) {
    // The brace and the text after it join the text before it in one literal, so nothing of the
    // user's input is lost.
    const NamingTemplate open("a {Series Title");
    EXPECT_EQ(open.nodes, std::vector<Node>{Node::literal("a {Series Title")});
    EXPECT_EQ(open.parseIssues, std::vector<NamingIssue>{NamingIssue::of(Kind::unbalancedBrace)});

    const NamingTemplate stray("a}b");
    EXPECT_EQ(stray.nodes, std::vector<Node>{Node::literal("a}b")});
    EXPECT_EQ(stray.parseIssues, std::vector<NamingIssue>{NamingIssue::of(Kind::unbalancedBrace)});

    const NamingTemplate last("x{");
    EXPECT_EQ(last.nodes, std::vector<Node>{Node::literal("x{")});
}

TEST(NamingTemplate, UnknownTokensStayInTheTreeWithAnIssue) {
    const NamingTemplate t("{Foo Bar}");
    // Parsing doesn't drop the token. The node keeps the raw name, which the issue text quotes,
    // next to the normalized key.
    EXPECT_EQ(t.nodes, std::vector<Node>{Node::token("Foo Bar", "foobar", std::nullopt)});
    ASSERT_EQ(t.parseIssues.size(), 1u);
    EXPECT_EQ(t.parseIssues[0].description(), "\"{Foo Bar}\" isn't a known token and will be left out.");
}

TEST(NamingTemplate, GroupsAndSeparators) {
    EXPECT_EQ(NamingTemplate("[{Quality Full}]").nodes,
              std::vector<Node>{Node::group('[', ']', {Node::token("Quality Full", "qualityfull", std::nullopt)})});
    // An opening bracket that is never closed falls back to ordinary text.
    EXPECT_EQ(NamingTemplate("[abc").nodes, std::vector<Node>{Node::literal("[abc")});
    // A slash inside a group is literal text; only one outside a group, as in the next check,
    // becomes a separator.
    EXPECT_EQ(NamingTemplate("[a/b]").nodes, std::vector<Node>{Node::group('[', ']', {Node::literal("a/b")})});
    EXPECT_EQ(NamingTemplate("a/b").nodes,
              (std::vector<Node>{Node::literal("a"), Node::separator(), Node::literal("b")}));
    EXPECT_EQ(NamingTemplate("[a [b] c]").nodes,
              std::vector<Node>{Node::group(
                  '[', ']', {Node::literal("a "), Node::group('[', ']', {Node::literal("b")}), Node::literal(" c")})});
    // A close character inside a token does not count.
    EXPECT_EQ(NamingTemplate("({a)}").nodes, (std::vector<Node>{Node::literal("("), Node::token("a)", "a)", {})}));
    // Interleaved brackets: the unclosed "(" dissolves into text before the inner group.
    EXPECT_EQ(NamingTemplate("([a)]").nodes,
              (std::vector<Node>{Node::literal("("), Node::group('[', ']', {Node::literal("a)")})}));
    EXPECT_EQ(NamingTemplate("a]b)").nodes, std::vector<Node>{Node::literal("a]b)")});
}

TEST(NamingTemplate, Validation) {
    // The flag asks for the episode check as well. An empty or blank template reports that single
    // issue, although it lacks an extension too.
    EXPECT_EQ(NamingTemplate("").validate(true), std::vector<NamingIssue>{NamingIssue::of(Kind::emptyTemplate)});
    EXPECT_EQ(NamingTemplate(" \t ").validate(false), std::vector<NamingIssue>{NamingIssue::of(Kind::emptyTemplate)});
    EXPECT_EQ(NamingTemplate("{Movie Title}").validate(false),
              std::vector<NamingIssue>{NamingIssue::of(Kind::missingExtension)});
    // An absolute episode number alone doesn't satisfy the episode check.
    EXPECT_EQ(NamingTemplate("{Series Title} {absoluteepisode}.{ext}").validate(true),
              std::vector<NamingIssue>{NamingIssue::of(Kind::noEpisodeIdentity)});
    // The search for an episode token also looks inside groups, and "Extension" is accepted in
    // place of "ext".
    EXPECT_TRUE(NamingTemplate("[{episode}] {Extension}").validate(true).empty());
    // Issues found while parsing come before those found by validate.
    EXPECT_EQ(
        NamingTemplate("{x").validate(false),
        (std::vector<NamingIssue>{NamingIssue::of(Kind::unbalancedBrace), NamingIssue::of(Kind::missingExtension)}));

    NamingConfig config;
    EXPECT_TRUE(config.validate().empty());
    // The same unknown token sits in four templates but is reported once.
    config.movieTemplate = config.episodeTemplate = config.dailyTemplate = config.animeTemplate =
        "{Bogus} {episode}.{ext}";
    EXPECT_EQ(config.validate(), std::vector<NamingIssue>{NamingIssue::unknownToken("Bogus")});
    // Issues compare by the raw spelling, unlike token lookup, which ignores case.
    EXPECT_NE(NamingIssue::unknownToken("Bogus"), NamingIssue::unknownToken("bogus"));
}

TEST(NamingTemplate, Formats) {
    EXPECT_EQ(applyNumberFormat(7, "000"), "007");
    // The width counts digits, not the sign: -7 with "00" gives a minus and two digits.
    EXPECT_EQ(applyNumberFormat(-7, "00"), "-07");
    EXPECT_EQ(applyNumberFormat(12, "0"), "12");
    // A format that isn't made up of zeros only is ignored and the plain number is printed.
    EXPECT_EQ(applyNumberFormat(5, "2"), "5");
    EXPECT_EQ(applyNumberFormat(5, "0a"), "5");
    // INT64_MIN has no positive counterpart in 64 bits, so formatting must not simply negate it.
    EXPECT_EQ(applyNumberFormat(INT64_MIN, "00"), "-9223372036854775808");

    EXPECT_EQ(applyTextFormat("Dexter", "3"), "Dex");
    // A leading plus is accepted. Zero, negative and overflowing lengths below leave the text
    // whole.
    EXPECT_EQ(applyTextFormat("Dexter", "+3"), "Dex");
    EXPECT_EQ(applyTextFormat("Dexter", "6"), "Dexter");
    EXPECT_EQ(applyTextFormat("Dexter", "0"), "Dexter");
    EXPECT_EQ(applyTextFormat("Dexter", "-2"), "Dexter");
    EXPECT_EQ(applyTextFormat("Dexter", "99999999999999999999999"), "Dexter");
    // The first two characters are "A" and a space; the trailing space is removed after the cut.
    EXPECT_EQ(applyTextFormat("A Bc", "2"), "A");
    EXPECT_EQ(applyTextFormat("Dexter", "UPPER"), "DEXTER");
    // Upper-casing can lengthen the text: "ß" becomes two letters, so a byte-by-byte conversion
    // would fail here.
    EXPECT_EQ(applyTextFormat("Straße", "upper"), "STRASSE");
    EXPECT_EQ(applyTextFormat("ÉCOLE", "lower"), "école");
    // Characters are user-perceived: "e" + combining acute counts once and is never split.
    EXPECT_EQ(applyTextFormat("Ame\xCC\x81lie", "3"), "Ame\xCC\x81");
}

}  // namespace
}  // namespace pellora::core
