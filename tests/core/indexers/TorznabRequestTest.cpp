/*
 * Covers the way from a search query to the address that is requested. The query builder weighs
 * the query, the indexer's definition and its capabilities, and picks a function and parameters or
 * refuses the search. The endpoint then joins the base address, the API path, the function, the
 * parameters and the key into one URL. Small factories supply the inputs, so a table row shows
 * only what matters to its case. Rows pair each mode with the parameters it supports, since those
 * decide whether an ID or the title is sent.
 */
#include <gtest/gtest.h>

#include "core/indexers/IndexerTestSupport.hpp"
#include "core/indexers/TorznabEndpoint.hpp"
#include "core/indexers/TorznabQueryBuilder.hpp"
#include "core/records/IndexerDefinition.hpp"

namespace pellora::core {
namespace {

using test::indexerErrorOf;
using F = TorznabSearchFunction;
using Params = std::vector<std::pair<std::string, std::string>>;

// Modes go through the real parser, so the tests plan with what a server answer would give. Limits
// and categories are then set directly, replacing what was parsed.
TorznabCapabilities caps(std::map<std::string, std::string> modes, TorznabLimits limits = {},
                         std::vector<TorznabCategory> categories = {}) {
    std::string xml = "<caps><searching>";
    for (const auto& [name, params] : modes) xml += "<" + name + " supportedParams='" + params + "'/>";
    xml += "</searching></caps>";
    auto c = TorznabCapabilities::parse(xml);
    c.limits = limits;
    c.categories = std::move(categories);
    return c;
}

IndexerDefinition definition(std::vector<std::int64_t> categories = {}, std::string base = "http://h.test",
                             std::string apiPath = "/api") {
    // The values are matched by position, so they must follow the field order of
    // IndexerDefinition. A new field in the middle would shift the rest.
    return {base::Uuid(),
            "I",
            *base::Url::parse(base),
            "torznab",
            std::move(apiPath),
            std::nullopt,
            true,
            25,
            std::move(categories),
            0,
            IndexerRateLimit::defaultLimit(),
            {}};
}

// Keeps just the parameters that describe the search. It relies on extended coming before limit
// and offset and skips cat, so the plan tables needn't repeat that tail.
Params leading(const TorznabRequestPlan& plan) {
    Params out;
    for (const auto& p : plan.parameters) {
        if (p.name == "extended") break;
        if (p.name != "cat") out.emplace_back(p.name, p.value);
    }
    return out;
}

TorznabQuery tv(std::optional<std::string> title, std::optional<std::int64_t> season,
                std::optional<std::int64_t> episode, std::optional<std::string> imdb = std::nullopt) {
    return TorznabQuery::tv(std::move(title), season, episode, std::move(imdb), std::nullopt, std::nullopt,
                            std::nullopt, std::nullopt);
}

TEST(TorznabQueryBuilder, TvPlans) {
    struct Row {
        TorznabQuery query;
        std::map<std::string, std::string> modes;
        F function;
        Params params;
        bool fallback;
    };
    // Season and episode go into their own parameters where the mode has them, and otherwise into
    // the text, padded to two digits: 1 and 2 give S01E02, and 100 gives S100. With q and season
    // but no ep, episode 3 is not sent at all. An episode without a season is dropped too.
    const Row rows[] = {
        {tv("The Show", 1, 2), {{"search", "q"}}, F::search, {{"q", "The Show S01E02"}}, true},
        {tv("The Show", 1, 2), {{"tv-search", "q"}}, F::tvSearch, {{"q", "The Show S01E02"}}, false},
        {tv("The Show", 5, 3), {{"tv-search", "q,ep"}}, F::tvSearch, {{"q", "The Show S05"}, {"ep", "3"}}, false},
        {tv("The Show", 5, 3), {{"tv-search", "q,season"}}, F::tvSearch, {{"q", "The Show"}, {"season", "5"}}, false},
        {tv("The Show", 100, std::nullopt), {{"tv-search", "q"}}, F::tvSearch, {{"q", "The Show S100"}}, false},
        {tv("The Show", 2, 4, " TT0944947 "),
         {{"tv-search", "q,imdbid,season,ep"}},
         F::tvSearch,
         {{"imdbid", "0944947"}, {"season", "2"}, {"ep", "4"}},
         false},
        {tv("The Show", 2, 4, "tt09x"), {{"tv-search", "q,imdbid"}}, F::tvSearch, {{"q", "The Show S02E04"}}, true},
        {tv("The Show", std::nullopt, std::nullopt, "tt"),
         {{"tv-search", "q,imdbid"}},
         F::tvSearch,
         {{"q", "The Show"}},
         true},
        {tv("The Show", std::nullopt, std::nullopt, "tt123\n"),
         {{"tv-search", "q,imdbid"}},
         F::tvSearch,
         {{"q", "The Show"}},
         true},
        {tv("  The Show \n", std::nullopt, 7), {{"tv-search", "q"}}, F::tvSearch, {{"q", "The Show"}}, false},
    };
    // An IMDb ID loses outer spaces and its tt prefix but keeps its leading zero. A usable one
    // replaces the title. A malformed one, such as "tt09x" or one ending in a line break, sends
    // the title and marks the plan as a text fallback.
    for (const auto& row : rows) {
        const auto plan = TorznabQueryBuilder::plan(row.query, definition(), caps(row.modes), 100);
        // Each row has a title, so the text can be read here without a check.
        EXPECT_EQ(plan.function, row.function) << *row.query.text;
        EXPECT_EQ(leading(plan), row.params) << *row.query.text;
        EXPECT_EQ(plan.usedTextFallback, row.fallback) << *row.query.text;
    }
}

TEST(TorznabQueryBuilder, MoviePlans) {
    const auto movie = [](std::optional<std::string> imdb, std::optional<std::int64_t> tmdb) {
        return TorznabQuery::movie("Heat", 1995, std::move(imdb), tmdb, std::nullopt, std::nullopt);
    };
    struct Row {
        TorznabQuery query;
        std::map<std::string, std::string> modes;
        F function;
        Params params;
        bool fallback;
    };
    // All IDs the mode supports are sent together, and the title is left out. The year has its own
    // parameter where possible and joins the text otherwise, as in "Heat 1995"; next to a bare
    // tmdbid it is not sent. The fallback flag is set when plain search stands in for movie search
    // or when a given ID couldn't be used.
    const Row rows[] = {
        {movie(std::nullopt, std::nullopt), {{"search", "q"}}, F::search, {{"q", "Heat 1995"}}, true},
        {movie("tt0113277", 949),
         {{"movie-search", "q,imdbid,tmdbid,year"}},
         F::movieSearch,
         {{"imdbid", "0113277"}, {"tmdbid", "949"}, {"year", "1995"}},
         false},
        {movie(std::nullopt, 949), {{"movie-search", "q,tmdbid"}}, F::movieSearch, {{"tmdbid", "949"}}, false},
        {movie("tt0113277", std::nullopt), {{"movie-search", "q"}}, F::movieSearch, {{"q", "Heat 1995"}}, true},
        {movie(std::nullopt, std::nullopt),
         {{"movie-search", "q,year"}},
         F::movieSearch,
         {{"q", "Heat"}, {"year", "1995"}},
         false},
    };
    for (const auto& row : rows) {
        const auto plan = TorznabQueryBuilder::plan(row.query, definition(), caps(row.modes), 100);
        EXPECT_EQ(plan.function, row.function);
        EXPECT_EQ(leading(plan), row.params);
        EXPECT_EQ(plan.usedTextFallback, row.fallback);
    }
}

TEST(TorznabQueryBuilder, Refusals) {
    const auto none = TorznabQuery::generic(std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    // The message depends on what is missing: the search mode itself, ID support behind plain
    // search, or a title once no ID can be used. A title of spaces counts as none. A mode that
    // doesn't list q can't take a title either, so the row offering only season is refused
    // although it has one.
    const std::tuple<TorznabQuery, std::map<std::string, std::string>, std::string> rows[] = {
        {none, {{"tv-search", "q"}}, "It doesn't offer plain text search."},
        {tv("x", 1, 1), {{"movie-search", "q"}}, "It doesn't offer TV search."},
        {tv(std::nullopt, 1, 1, "tt1"),
         {{"search", "q"}},
         "It doesn't support TV searches by ID and no title was given."},
        {tv(std::nullopt, std::nullopt, std::nullopt),
         {{"tv-search", "q"}},
         "It can't look up shows by that ID and no title was given to search for."},
        {tv("x", std::nullopt, std::nullopt),
         {{"tv-search", "season"}},
         "It can't look up shows by that ID and no title was given to search for."},
        {TorznabQuery::movie("x", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt),
         {{"tv-search", "q"}},
         "It doesn't offer movie search."},
        {TorznabQuery::movie(" ", std::nullopt, "tt1", std::nullopt, std::nullopt, std::nullopt),
         {{"search", "q"}},
         "It doesn't support movie searches by ID and no title was given."},
        {TorznabQuery::movie(std::nullopt, 1999, "tt1", std::nullopt, std::nullopt, std::nullopt),
         {{"movie-search", "q"}},
         "It can't look up movies by that ID and no title was given to search for."},
    };
    for (const auto& [query, modes, message] : rows) {
        const auto error = indexerErrorOf(
            [&query = query, &modes = modes] { TorznabQueryBuilder::plan(query, definition(), caps(modes), 100); });
        EXPECT_EQ(error, IndexerError::unsupportedSearch(message));
        // The refusal comes from planning, before any request, so it must not make the indexer
        // look broken.
        EXPECT_FALSE(error.countsAgainstHealth());
    }
}

TEST(TorznabQueryBuilder, TailCategoriesLimitOffset) {
    const auto generic = [](std::optional<std::int64_t> limit, std::optional<std::int64_t> offset) {
        return TorznabQuery::generic(std::nullopt, std::nullopt, limit, offset);
    };
    const auto search = std::map<std::string, std::string>{{"search", "q"}, {"tv-search", "q"}};
    // The requested 500 is cut to the server's maximum of 100, and an offset of 0 is left out.
    auto plan =
        TorznabQueryBuilder::plan(generic(500, 0), definition({2000, 5040}), caps(search, {100, std::nullopt}), 100);
    EXPECT_EQ(plan.parameters,
              (std::vector<TorznabParameter>{{"cat", "2000,5040"}, {"extended", "1"}, {"limit", "100"}}));
    // A limit of 0 is raised to 1, the smallest that is sent.
    EXPECT_EQ(TorznabQueryBuilder::plan(generic(0, -3), definition(), caps(search), 100).value("limit"), "1");
    // With no limit in the query, the smallest of the three bounds wins: the maximum 40 against
    // the default 50 and the caller's 100.
    EXPECT_EQ(
        TorznabQueryBuilder::plan(generic(std::nullopt, 20), definition(), caps(search, {40, 50}), 100).parameters,
        (std::vector<TorznabParameter>{{"extended", "1"}, {"limit", "40"}, {"offset", "20"}}));
    // When neither the query nor the server gives a limit, the caller's number is used as it is.
    EXPECT_EQ(
        TorznabQueryBuilder::plan(generic(std::nullopt, std::nullopt), definition(), caps(search), 77).value("limit"),
        "77");

    const auto show = tv("x", std::nullopt, std::nullopt);
    // A TV search keeps only the configured categories of the TV range, so 2000 is dropped.
    EXPECT_EQ(TorznabQueryBuilder::plan(show, definition({2000, 5040, 5070}), caps(search), 100).value("cat"),
              "5040,5070");
    // With no TV category left, the general 5000 takes their place, so the search isn't run among
    // movies.
    EXPECT_EQ(TorznabQueryBuilder::plan(show, definition({2000}), caps(search), 100).value("cat"), "5000");
    // The lookup covers nested categories as well: 5000 is found below Movies. An empty list, as
    // in the case above, doesn't rule it out.
    const std::vector<TorznabCategory> tree = {{2000, "Movies", {{5000, "Odd", {}}}}};
    EXPECT_EQ(TorznabQueryBuilder::plan(show, definition({2000}), caps(search, {}, tree), 100).value("cat"), "5000");
    const std::vector<TorznabCategory> moviesOnly = {{2000, "Movies", {}}};
    // A category list without 5000 means the server doesn't know it, so no cat parameter is sent
    // at all.
    EXPECT_EQ(TorznabQueryBuilder::plan(show, definition({2000}), caps(search, {}, moviesOnly), 100).value("cat"),
              std::nullopt);
    auto chosen = show;
    // Categories chosen in the query replace the configured ones. They aren't filtered by range,
    // so 2000 stays, and they keep their order.
    chosen.categories = std::vector<std::int64_t>{5070, 2000};
    EXPECT_EQ(TorznabQueryBuilder::plan(chosen, definition({5040}), caps(search), 100).value("cat"), "5070,2000");
    // The plan does have a cat value, so this shows that parameter names are matched by exact
    // case.
    EXPECT_EQ(plan.value("CAT"), std::nullopt);
}

TEST(TorznabEndpoint, JoinsPathsAndEncodesItems) {
    struct Row {
        std::string base;
        std::string apiPath;
        std::optional<std::string> key;
        std::string expected;
    };
    // Spaces around the API path and surplus slashes are removed, and an empty path leaves a
    // single slash. The old query and fragment of the base are dropped, while its login, port and
    // scheme spelling stay. An empty key is left out like a missing one, but a key of two spaces
    // is sent, escaped.
    const Row rows[] = {
        {"HTTPS://h.test//", " //api ", "k+y", "HTTPS://h.test/api?t=caps&apikey=k%2By"},
        {"http://h.test", "", std::nullopt, "http://h.test/?t=caps"},
        {"http://h.test///", "", "", "http://h.test/?t=caps"},
        {"http://u:p@h.test:9117/jackett/?old=1#frag", "api/v2.0/x", "  ",
         "http://u:p@h.test:9117/jackett/api/v2.0/x?t=caps&apikey=%20%20"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(TorznabEndpoint::url(definition({}, row.base, row.apiPath), "caps", {}, row.key).toString(),
                  row.expected);
    }
    // Repeated names are all kept in the given order. Colons, commas and equals signs inside
    // values are escaped, so a value can't run into the next parameter.
    const auto search = TorznabEndpoint::url(
        definition(), "tvsearch", {{"q", "Tom & Jerry: S01"}, {"cat", "5000,5040"}, {"cat", "="}}, std::nullopt);
    EXPECT_EQ(search.toString(), "http://h.test/api?t=tvsearch&q=Tom%20%26%20Jerry%3A%20S01&cat=5000%2C5040&cat=%3D");
    // The first address has the wrong scheme and the other two have no host; all three get the
    // same message.
    for (const auto* bad : {"ftp://h.test", "http:///x", "http:/x"}) {
        const auto error = indexerErrorOf([&] { TorznabEndpoint::url(definition({}, bad), "caps", {}, std::nullopt); });
        EXPECT_EQ(error, IndexerError::invalidConfiguration("The address must start with http:// or https://.")) << bad;
    }
    // A space inside the path is refused and not escaped, unlike the outer spaces, which are
    // trimmed.
    const auto badPath =
        indexerErrorOf([] { TorznabEndpoint::url(definition({}, "http://h", "a b"), "caps", {}, std::nullopt); });
    EXPECT_EQ(badPath, IndexerError::invalidConfiguration("The address and API path don't form a valid URL."));
}

}  // namespace
}  // namespace pellora::core
