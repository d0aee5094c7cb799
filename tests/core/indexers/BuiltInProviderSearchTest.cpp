/*
 * Covers the step from a TorznabQuery to the address a built-in provider is asked at. The
 * catalogue test pins ids, defaults and addresses of the providers; the others check the search
 * words and IMDb digits on their own, then whole request addresses, then the inputs that are
 * refused. The small tv, movie and generic helpers fill the query fields not under test with
 * nullopt.
 */
#include "core/indexers/BuiltInProviderSearch.hpp"

#include <gtest/gtest.h>

#include "core/indexers/IndexerTestSupport.hpp"

namespace pellora::core {
namespace {

using test::indexerErrorOf;
using P = BuiltInProvider;

TorznabQuery tv(std::optional<std::string> title, std::optional<std::int64_t> season,
                std::optional<std::int64_t> episode, std::optional<std::string> imdb = std::nullopt) {
    return TorznabQuery::tv(std::move(title), season, episode, std::move(imdb), std::nullopt, std::nullopt,
                            std::nullopt, std::nullopt);
}
TorznabQuery movie(std::string title, std::optional<std::int64_t> year) {
    return TorznabQuery::movie(std::move(title), year, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
}
TorznabQuery generic(std::string text) {
    return TorznabQuery::generic(std::move(text), std::nullopt, std::nullopt, std::nullopt);
}

// The base text must at least parse, since the result is dereferenced. An address that parses but
// doesn't suit, such as an ftp one, gets through to be refused by builtInProviderSearchURL.
std::string url(P provider, std::string_view base, const TorznabQuery& query) {
    return builtInProviderSearchURL(provider, *base::Url::parse(base), query).toString();
}

TEST(BuiltInProvider, Catalogue) {
    EXPECT_EQ(builtInProvider("thepiratebay"), P::pirateBay);
    EXPECT_EQ(builtInProvider("torrentscsv"), P::torrentsCSV);
    // Ids match exactly: other letter case, surrounding blanks and the enumerator's spelling all
    // find nothing.
    for (const auto* text : {"EZTV", " eztv", "eztv ", "pirateBay"})
        EXPECT_EQ(builtInProvider(text), std::nullopt) << text;
    EXPECT_EQ(allBuiltInProviders.front(), P::eztv);
    EXPECT_EQ(allBuiltInProviders.back(), P::torrentsCSV);
    for (auto provider : allBuiltInProviders) {
        EXPECT_EQ(builtInProvider(id(provider)), provider);
        // TorrentProject alone starts switched off, and it alone has a message to explain that.
        EXPECT_EQ(enabledByDefault(provider), provider != P::torrentProject);
        EXPECT_EQ(defaultDisabledMessage(provider).has_value(), provider == P::torrentProject);
        const auto address = defaultURL(provider);
        EXPECT_EQ(address.lowercaseScheme(), "https");
        EXPECT_TRUE(address.path.empty() && !address.query && !address.fragment);
    }
    EXPECT_EQ(name(P::torrentsCSV), "torrents-csv");
    // The hash is that of the id text, not of the enumerator's number.
    EXPECT_EQ(std::hash<P>{}(P::eztv), std::hash<std::string_view>{}("eztv"));
}

TEST(BuiltInProviderSearch, WordsAndIMDbDigits) {
    // An empty title leaves no blank before the episode code.
    EXPECT_EQ(builtInSearchText(tv("", 1, 2)), "S01E02");
    EXPECT_EQ(builtInSearchText(tv(" The Show ", 3, std::nullopt)), "The Show S03");
    // Two digits are a minimum width: 4 becomes 04, while 123 stays whole.
    EXPECT_EQ(builtInSearchText(tv("X", 123, 4)), "X S123E04");
    // An episode without its season is left out of the words.
    EXPECT_EQ(builtInSearchText(tv("X", std::nullopt, 4)), "X");
    EXPECT_EQ(builtInSearchText(movie("", 2020)), "2020");
    EXPECT_EQ(builtInSearchText(movie("Heat", 1995)), "Heat 1995");
    EXPECT_EQ(imdbDigits("tt0944947"), "0944947");
    EXPECT_EQ(imdbDigits("TT0944947"), "0944947");
    EXPECT_EQ(imdbDigits("0944947"), "0944947");
    // The tt prefix is optional and may be in capitals, but the rest must be digits only, at least
    // one, with no blanks around.
    EXPECT_EQ(imdbDigits(" tt0944947"), std::nullopt);
    EXPECT_EQ(imdbDigits("tt"), std::nullopt);
    EXPECT_EQ(imdbDigits("tt12a"), std::nullopt);
}

TEST(BuiltInProviderSearch, RequestAddresses) {
    // For EZTV a usable IMDb id replaces the keywords, season and episode included; an unusable
    // one falls back to the words, even if these are empty. The kind of query selects the category
    // elsewhere: Pirate Bay gets 200 for movies, 205 for TV and 0 for generic text, LimeTorrents a
    // different path segment. A path or port in the base is kept, and it may end with a slash or
    // not.
    const std::tuple<P, std::string, TorznabQuery, std::string> rows[] = {
        {P::eztv, "https://e.test/sub/", tv("The Show", 1, 2),
         "https://e.test/sub/api/get-torrents?limit=100&page=1&keywords=The%20Show%20S01E02"},
        {P::eztv, "https://e.test", tv("The Show", 1, 2, "tt0944947"),
         "https://e.test/api/get-torrents?limit=100&page=1&imdb_id=0944947"},
        {P::eztv, "https://e.test", tv("The Show", 1, 2, " tt0944947"),
         "https://e.test/api/get-torrents?limit=100&page=1&keywords=The%20Show%20S01E02"},
        {P::eztv, "https://e.test", tv(std::nullopt, std::nullopt, std::nullopt, "ttabc"),
         "https://e.test/api/get-torrents?limit=100&page=1&keywords="},
        {P::limeTorrents, "https://l.test/", tv("The Show", 1, 2), "https://l.test/search/tv/The-Show-S01E02/seeds/1/"},
        {P::limeTorrents, "https://l.test", movie("Am\xC3\xA9lie", std::nullopt),
         "https://l.test/search/movies/Am%C3%A9lie/seeds/1/"},
        {P::limeTorrents, "https://l.test/mirror/", generic("A & B"),
         "https://l.test/mirror/search/all/A-%26-B/seeds/1/"},
        {P::solidTorrents, "https://s.test", generic("x+y=z"),
         "https://s.test/api/v1/search?q=x%2By%3Dz&page=1&limit=100"},
        {P::pirateBay, "https://p.test:8443", movie("Heat", 1995), "https://p.test:8443/q.php?q=Heat%201995&cat=200"},
        {P::pirateBay, "https://p.test", tv("Show", 3, std::nullopt), "https://p.test/q.php?q=Show%20S03&cat=205"},
        {P::pirateBay, "https://p.test", generic("Show"), "https://p.test/q.php?q=Show&cat=0"},
        {P::torrentProject, "https://t.test", generic("Show"), "https://t.test/?s=Show&out=json"},
        {P::torrentsCSV, "https://c.test", generic("Show"), "https://c.test/service/search?q=Show&size=100"},
    };
    for (const auto& [provider, base, query, expected] : rows) EXPECT_EQ(url(provider, base, query), expected);
}

TEST(BuiltInProviderSearch, Refusals) {
    // A bare "?" or "#" is refused too, although nothing follows it: present but empty differs
    // from absent.
    for (const auto* bad :
         {"https://e.test/?", "https://e.test/?a=1", "https://e.test/#", "ftp://e.test", "https:///x"}) {
        EXPECT_EQ(indexerErrorOf([&] { url(P::eztv, bad, generic("")); }),
                  IndexerError::invalidConfiguration("This provider needs a valid HTTP or HTTPS address."))
            << bad;
    }
    // Text of blanks and line breaks only counts as no title, and the error differs in kind from
    // that for a bad address.
    EXPECT_EQ(indexerErrorOf([] { url(P::pirateBay, "https://p.test", generic(" \n")); }),
              IndexerError::unsupportedSearch("Enter a title to search this provider."));
}

}  // namespace
}  // namespace pellora::core
