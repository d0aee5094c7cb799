/*
 * Checks how a Torznab capabilities document is read into search modes, limits and categories, and
 * how the result is stored as JSON. Parsing is lenient about letter case, prefixes, odd yes/no
 * words and bad numbers, but strict about the root element, well-formed XML and entity
 * declarations. Failures come in a fixed order: a blank body, a web page and an error root each
 * get their own answer ahead of a general XML complaint. Most inputs are short strings wrapped in
 * a caps element, and the larger ones are fixtures.
 */
#include "core/indexers/TorznabCapabilities.hpp"

#include <gtest/gtest.h>

#include "core/indexers/IndexerTestSupport.hpp"
#include "core/indexers/TorznabXml.hpp"

namespace pellora::core {
namespace {

using test::indexerErrorOf;
using test::indexerFixture;
using Kind = IndexerError::Kind;
using F = TorznabSearchFunction;

std::string caps(const std::string& inner) { return "<caps>" + inner + "</caps>"; }

TEST(TorznabCapabilities, ReadsAFullDocument) {
    const auto c = TorznabCapabilities::parse(indexerFixture("caps-jackett.xml"));
    EXPECT_EQ(c.serverTitle, "Jackett");
    EXPECT_EQ(c.limits, (TorznabLimits{100, 50}));
    // Parameter names are compared without regard to letter case.
    EXPECT_TRUE(c.supports(F::tvSearch, "SEASON"));
    EXPECT_EQ(c.searchModes.at("movie-search").supportedParams, (std::set<std::string>{"q", "imdbid", "year"}));
    // An unavailable mode stays listed but is not supported; an unreadable yes/no means available.
    ASSERT_EQ(c.searchModes.count("music-search"), 1u);
    EXPECT_FALSE(c.searchModes.at("music-search").available);
    EXPECT_TRUE(c.searchModes.at("book-search").available);
    // The category without a numeric id disappears with its subtree; a stray subcat is top-level.
    std::vector<std::int64_t> ids;
    // Flattening lists a category ahead of its children, so the order of the ids shows the nesting
    // as well as the content.
    for (const auto& category : c.flattenedCategories()) ids.push_back(category.id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{2000, 2040, 2045, 5000, 5040, 8000, 9999}));
    EXPECT_TRUE(c.containsCategory(2045));
    EXPECT_FALSE(c.containsCategory(100001));
    // A category with an empty name is still kept.
    EXPECT_EQ(c.categories[2].name, "");
}

TEST(TorznabCapabilities, WithoutModesOffersPlainSearch) {
    // A missing and an empty searching element mean the same: one plain search mode that accepts
    // q.
    for (const auto& body : {caps(""), caps("<searching></searching>")}) {
        const auto c = TorznabCapabilities::parse(body);
        EXPECT_TRUE(c.supports(F::search));
        EXPECT_TRUE(c.supports(F::search, "Q"));
        EXPECT_FALSE(c.supports(F::tvSearch));
        EXPECT_EQ(c.searchModes.size(), 1u);
    }
    // One listed mode is enough to switch off the plain search default. As that mode is
    // unavailable, nothing is supported here, not even the q it names.
    const auto onlyTv =
        TorznabCapabilities::parse(caps("<searching><TV-SEARCH available='no' supportedParams='q'/></searching>"));
    EXPECT_EQ(onlyTv.searchModes.size(), 1u);
    EXPECT_EQ(onlyTv.searchModes.count("tv-search"), 1u);
    for (auto f : allTorznabSearchFunctions) {
        EXPECT_FALSE(onlyTv.supports(f));
        EXPECT_FALSE(onlyTv.supports(f, "q"));
    }
}

TEST(TorznabCapabilities, YesNoAndNumbers) {
    // Values aren't trimmed, so " no" is not a no and falls back to available.
    const std::pair<const char*, bool> yesNo[] = {{"YES", true},   {"True", true}, {"0", false}, {"No", false},
                                                  {"maybe", true}, {" yes", true}, {" no", true}};
    for (const auto& [value, expected] : yesNo) {
        const auto c =
            TorznabCapabilities::parse(caps(std::string("<searching><search available='") + value + "'/></searching>"));
        EXPECT_EQ(c.searchModes.at("search").available, expected) << value;
    }
    // Only an optional sign followed by digits counts. The 20-digit value is beyond the 64-bit
    // range and is dropped, not clamped to the largest number.
    const std::pair<const char*, std::optional<std::int64_t>> numbers[] = {{"+5", 5},
                                                                           {"-1", -1},
                                                                           {"5 ", std::nullopt},
                                                                           {"1e3", std::nullopt},
                                                                           {"0x10", std::nullopt},
                                                                           {"12345678901234567890", std::nullopt},
                                                                           {"", std::nullopt},
                                                                           {"-", std::nullopt}};
    for (const auto& [value, expected] : numbers) {
        const auto c = TorznabCapabilities::parse(caps(std::string("<limits max='") + value + "'/>"));
        EXPECT_EQ(c.limits.max, expected) << value;
    }
    const auto twice = TorznabCapabilities::parse(caps("<limits max='100' default='50'/><limits max='20'/>"));
    // The later limits element replaces the earlier one whole: the default of 50 is gone and not
    // merged in.
    EXPECT_EQ(twice.limits, (TorznabLimits{20, std::nullopt}));
}

TEST(TorznabCapabilities, NamesMatchInAnyCaseAndPrefix) {
    const auto c =
        TorznabCapabilities::parse("<t:CAPS><x:Searching><n:TV-Search supportedParams='Q'/></x:Searching></t:CAPS>");
    EXPECT_TRUE(c.supports(F::tvSearch, "q"));
    EXPECT_EQ(localElementName("torznab:attr"), "attr");
    // The last non-empty part between colons is the name, in lower case. Text made of colons alone
    // has no such part and comes back unchanged.
    EXPECT_EQ(localElementName("a::B:"), "b");
    EXPECT_EQ(localElementName(":::"), ":::");
}

TEST(TorznabCapabilities, ErrorsInOrder) {
    // The code in the error root picks the kind, and its description is redacted before it goes
    // into the error.
    const auto auth = indexerErrorOf([] { TorznabCapabilities::parse(indexerFixture("caps-error.xml")); });
    EXPECT_EQ(auth.kind(), Kind::authenticationFailed);
    EXPECT_EQ(auth.text(), "Invalid API key: apikey=REDACTED&t=caps");
    const auto api = indexerErrorOf([] { TorznabCapabilities::parse("<ERROR code='203' description='nope'/>"); });
    EXPECT_EQ(api, IndexerError::apiError(203, "nope"));
    // The error root wins even though the document breaks off after it.
    const auto noCode = indexerErrorOf([] { TorznabCapabilities::parse("<error><unclosed"); });
    // A missing code becomes 900 and a missing description an empty text.
    EXPECT_EQ(noCode, IndexerError::apiError(900, ""));

    // The blank check reads only the start of the body, so 1100 spaces count as empty although a
    // document follows. An html element inside an rss root doesn't make the body a web page; there
    // the root name is reported.
    const std::pair<std::string, std::string> rows[] = {
        {" \n\t ", "The indexer returned an empty response."},
        {std::string(1100, ' ').append("<caps/>"), "The indexer returned an empty response."},
        {"<!DOCTYPE HTML><html></html>",
         "The indexer returned a web page instead of Torznab XML (a login or bot-protection page?)."},
        {"<?xml version='1.0'?><div><html>",
         "The indexer returned a web page instead of Torznab XML (a login or bot-protection page?)."},
        {"<rss><html/></rss>", "Expected a Torznab capabilities document but received <rss>."},
        {"<?xml version='1.0'?><!-- nothing -->", "The capabilities document is not valid XML: "},
        {"<caps><searching>", "The capabilities document is not valid XML: "},
        {"<caps></capz>", "The capabilities document is not valid XML: "},
    };
    for (const auto& [body, message] : rows) {
        const auto error = indexerErrorOf([&body = body] { TorznabCapabilities::parse(body); });
        EXPECT_EQ(error.kind(), Kind::malformedResponse) << body;
        // Only the beginning is compared, because some of the texts go on with details after the
        // colon.
        EXPECT_EQ(error.text().substr(0, message.size()), message) << error.text();
    }
}

TEST(TorznabCapabilities, RefusesEntityDeclarationsAndReadsSingleByteCharsets) {
    // Here b would expand to just 40 characters, but each further level multiplies the size, so
    // the declaration itself is refused. The next case would otherwise pull a local file into the
    // server title.
    const auto laughs = indexerErrorOf([] {
        TorznabCapabilities::parse(
            "<!DOCTYPE caps [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;'>]><caps>&b;</caps>");
    });
    EXPECT_EQ(laughs.kind(), Kind::malformedResponse);
    const auto external = indexerErrorOf([] {
        TorznabCapabilities::parse(
            "<!DOCTYPE caps [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><caps><server title='&x;'/></caps>");
    });
    EXPECT_EQ(external.kind(), Kind::malformedResponse);
    const auto c = TorznabCapabilities::parse(indexerFixture("caps-windows1252.xml"));
    // The title arrives as UTF-8. The euro sign exists in Windows-1252 but not in Latin-1, so it
    // proves that the right character set was used.
    EXPECT_EQ(c.serverTitle, "Caf\xC3\xA9 \xE2\x82\xAC");
}

TEST(TorznabCapabilities, JSONRoundTrip) {
    const auto c = TorznabCapabilities::parse(indexerFixture("caps-jackett.xml"));
    EXPECT_EQ(TorznabCapabilities::fromJSON(c.toJSON()), c);
    // Equal values must have equal hashes, or hashed containers would fail to find them.
    EXPECT_EQ(std::hash<TorznabCapabilities>{}(TorznabCapabilities::fromJSON(c.toJSON())),
              std::hash<TorznabCapabilities>{}(c));
    TorznabCapabilities bare;
    bare.searchModes["search"] = {};
    // Unset limits are left out and not written as null, while an empty list is still written.
    EXPECT_EQ(bare.toJSON(),
              R"({"categories":[],"limits":{},"searchModes":{"search":{"available":true,"supportedParams":[]}}})");
    // The categories key is missing here and is required; in the next line a fraction is refused
    // where a whole number is needed.
    EXPECT_THROW(TorznabCapabilities::fromJSON(R"({"limits":{},"searchModes":{}})"), base::Error);
    EXPECT_THROW(TorznabCapabilities::fromJSON(R"({"limits":{"max":1.5},"searchModes":{},"categories":[]})"),
                 base::Error);
}

}  // namespace
}  // namespace pellora::core
