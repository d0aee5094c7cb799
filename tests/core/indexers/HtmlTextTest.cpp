/*
 * Feeds short strings to helpers that pick data out of HTML by scanning text: element blocks,
 * attribute values, entities, sizes and counts. Input that can't be read gives an empty list or
 * nullopt, and a malformed entity stays in the text as it was. The last test runs the block and
 * text helpers on about a megabyte of broken markup.
 */
#include "core/indexers/HtmlText.hpp"

#include <gtest/gtest.h>

namespace pellora::core {
namespace {

using namespace HtmlText;

TEST(HtmlText, ElementBlocksAreLazyAndCaseless) {
    const std::string page = "<table><TR class='a'><td>1</td></tr ><tr><td>2</TD></tr>\n<track>x</track><tr>open";
    // Only the two closed rows count: the tag name must match whole, so track is not a tr, and the
    // last tr is never closed.
    const auto rows = elementBlocks(page, "tr");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], "<TR class='a'><td>1</td></tr >");
    EXPECT_EQ(rows[1], "<tr><td>2</TD></tr>");
    EXPECT_EQ(elementBlocks(rows[1], "td").front(), "<td>2</TD>");
    EXPECT_TRUE(elementBlocks("<tr</tr>", "tr").empty());
}

TEST(HtmlText, AttributeValuesInEitherQuote) {
    // The quote that opens the value must also close it, so the double quote inside stays part of
    // the value.
    EXPECT_EQ(attributeValue("<a class=x HREF = 'a\"b.html'>", "href"), "a\"b.html");
    EXPECT_EQ(attributeValue("<a data-href=\"no\" href=\"yes\">", "href"), "no");  // "-" is a word boundary
    EXPECT_EQ(attributeValue("<a xhref='no' href=\"/t.torrent\">", "href"), "/t.torrent");
    EXPECT_EQ(attributeValue("<a href='unterminated>", "href"), std::nullopt);
    EXPECT_EQ(attributeValue("<a title='x'>", "href"), std::nullopt);
}

TEST(HtmlText, EntitiesDecodeInOrder) {
    // The order shows in two rows: a doubly escaped ampersand loses one level only, while an
    // escaped quot becomes a real quote because the ampersand is decoded before it. Surrogates
    // such as D800 and values above 10FFFF are no characters and stay as typed.
    const std::pair<const char*, const char*> rows[] = {
        {"Tom &amp; Jerry", "Tom & Jerry"},
        {"Tom &amp;amp; Jerry", "Tom &amp; Jerry"},
        {"&#x41;&#66;", "AB"},
        {"&amp;quot;", "\""},
        {"&AMP;&Lt;&nbsp;", "&< "},
        {"&#xD800;", "&#xD800;"},
        {"&#1a;", "&#1a;"},
        {"&#x110000;&#99999999999;", "&#x110000;&#99999999999;"},
        {"&#X41;", "&#X41;"},
        {"&#x;&#;", "&#x;&#;"},
        {"caf&#233;", "caf\xC3\xA9"},
    };
    for (const auto& [input, expected] : rows) EXPECT_EQ(decodeHTMLEntities(input), expected) << input;
    EXPECT_EQ(htmlToText("<b>The</b>\n  <i>Show</i>&nbsp;S01 <> x"), "The Show S01 <> x");
}

TEST(HtmlText, SizesAndCounts) {
    // GB and KB count in powers of 1000 and MiB in powers of 1024, so 700 MiB is 700 * 1048576 =
    // 734003200. The number and its unit need a space between them.
    const std::pair<const char*, std::optional<std::int64_t>> sizes[] = {
        {"1.4 GB", 1400000000},        {"700 MiB", 734003200},
        {"1,024.5 KB", 1024500},       {"700MB", std::nullopt},
        {"2 TB extra", 2000000000000}, {"5 parsecs", std::nullopt},
        {"1e300 TiB", std::nullopt},   {" 3 b ", 3},
    };
    for (const auto& [input, expected] : sizes) EXPECT_EQ(parseHumanSize(input), expected) << input;
    EXPECT_EQ(parseCount("1,234"), 1234);
    EXPECT_EQ(parseCount("seeds: 12"), 12);
    EXPECT_EQ(parseCount("none"), std::nullopt);
    // Twenty nines exceed the 64-bit range, so the result is nullopt and not a wrapped number.
    EXPECT_EQ(parseCount("99999999999999999999"), std::nullopt);
}

TEST(HtmlText, HostilePagesGiveNoBlocks) {
    // Many openings with no closing tag, and many unterminated start tags: each would make a lazy
    // backtracking pattern quadratic.
    std::string noClose;
    while (noClose.size() < (1u << 20)) noClose += "<tr><td>x</td><a href='y'>";
    std::string noGt;
    while (noGt.size() < (1u << 20)) noGt += "<tr <tr <td ";
    // The only > of the whole text stands at its very end, so each start tag before it would
    // search through to that point.
    noGt += "</tr>";
    EXPECT_TRUE(elementBlocks(noClose, "tr").empty());
    EXPECT_TRUE(elementBlocks(noGt, "tr").empty());
    EXPECT_FALSE(htmlToText(noClose).empty());
}

}  // namespace
}  // namespace pellora::core
