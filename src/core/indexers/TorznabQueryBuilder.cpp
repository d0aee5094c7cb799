/*
 * Turns a query into a search function and an ordered parameter list, guided by what the indexer
 * says it supports. The plan starts from the trimmed title, branches on the query's kind, and ends
 * with the categories, limit and offset that all kinds share. TV and movie planning prefer IDs,
 * then the title within their own search mode, and use plain search when that mode isn't offered.
 * When no route is left they throw, so no partial plan is returned.
 */
#include "core/indexers/TorznabQueryBuilder.hpp"

#include <algorithm>

#include "base/Numbers.hpp"
#include "base/text/Text.hpp"
#include "core/indexers/IndexerError.hpp"
#include "core/records/IndexerDefinition.hpp"

namespace pellora::core {

std::optional<std::string> TorznabRequestPlan::value(std::string_view name) const {
    for (const auto& parameter : parameters) {
        if (parameter.name == name) return parameter.value;
    }
    return std::nullopt;
}

namespace {

using F = TorznabSearchFunction;

// Blank text becomes none, so the planners need only one test to know whether there is a title to
// search for.
std::optional<std::string> searchText(const TorznabQuery& query) {
    if (!query.text) return std::nullopt;
    const auto trimmed = base::trimWhitespaceAndNewlines(*query.text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// Gives the bare digits as text, which keeps leading zeros: "TT0012345" becomes "0012345". An ID
// with anything but digits after the prefix counts as absent, and planning goes on without it.
std::optional<std::string> normalizedIMDb(const std::optional<std::string>& id) {
    if (!id) return std::nullopt;
    auto text = base::toLower(base::trimBlanks(*id));
    if (text.starts_with("tt")) text.erase(0, 2);
    // The empty test is needed because all_of is true for an empty range; without it a lone "tt"
    // would pass as an ID.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return text;
}

// Pads to two digits, so season 3 and episode 7 give "S03" and "E07".
std::string seasonToken(std::int64_t season) { return "S" + base::formatZeroPadded(season, 2); }
std::string episodeToken(std::int64_t episode) { return "E" + base::formatZeroPadded(episode, 2); }

// Looks at what the caller gave, not at what could be sent: a malformed IMDb ID still counts, so a
// title search made in its place is reported as a fallback.
bool carriesAnyID(const TorznabQuery& query) {
    return query.imdbID.has_value() || query.tvdbID.has_value() || query.tmdbID.has_value();
}

// The query's own categories win and are not filtered by kind. Otherwise a generic search takes
// the configured list whole, while TV and movie searches keep only their range: {2000, 5030, 5040}
// gives {5030, 5040} for TV.
std::vector<std::int64_t> chooseCategories(const TorznabQuery& query, const IndexerDefinition& definition,
                                           const TorznabCapabilities& capabilities) {
    if (query.categories && !query.categories->empty()) return *query.categories;
    if (query.kind == TorznabQuery::Kind::generic) return definition.categories;
    const bool tv = query.kind == TorznabQuery::Kind::tv;
    const std::int64_t low = tv ? 5000 : 2000;
    const std::int64_t high = tv ? 5999 : 2999;
    std::vector<std::int64_t> inRange;
    for (auto category : definition.categories) {
        if (category >= low && category <= high) inRange.push_back(category);
    }
    if (!inRange.empty()) return inRange;
    // With nothing configured in range, the range's first category is used unless the indexer
    // lists categories and this one isn't among them. An indexer that lists none gets it anyway.
    // The empty result makes the caller leave "cat" out.
    if (!capabilities.categories.empty() && !capabilities.containsCategory(low)) return {};
    return {low};
}

void appendTail(std::vector<TorznabParameter>& parameters, const TorznabQuery& query,
                const IndexerDefinition& definition, const TorznabCapabilities& capabilities,
                std::int64_t defaultLimit) {
    const auto categories = chooseCategories(query, definition, capabilities);
    if (!categories.empty()) {
        std::string joined;
        for (auto category : categories) {
            if (!joined.empty()) joined += ',';
            joined += std::to_string(category);
        }
        parameters.emplace_back("cat", joined);
    }
    parameters.emplace_back("extended", "1");
    // The query's limit comes first, then the indexer's default, then the caller's. The maximum
    // caps the result and the floor of 1 is applied last: 500 with a maximum of 100 sends 100, and
    // 0 sends 1.
    std::int64_t wanted = query.limit.value_or(capabilities.limits.defaultValue.value_or(defaultLimit));
    if (capabilities.limits.max) wanted = std::min(*capabilities.limits.max, wanted);
    parameters.emplace_back("limit", std::to_string(std::max<std::int64_t>(1, wanted)));
    if (query.offset && *query.offset > 0) parameters.emplace_back("offset", std::to_string(*query.offset));
}

TorznabRequestPlan planTV(const TorznabQuery& query, const TorznabCapabilities& caps,
                          const std::optional<std::string>& text) {
    TorznabRequestPlan plan;
    if (!caps.supports(F::tvSearch)) {
        if (!caps.supports(F::search)) throw IndexerError::unsupportedSearch("It doesn't offer TV search.");
        if (!text)
            throw IndexerError::unsupportedSearch("It doesn't support TV searches by ID and no title was given.");
        // Plain search has no season or episode parameters here, so they go into the text: "Show"
        // with season 3 and episode 7 becomes "Show S03E07".
        std::string q = *text;
        if (query.season) {
            q += " " + seasonToken(*query.season);
            if (query.episode) q += episodeToken(*query.episode);
        }
        plan.function = F::search;
        plan.parameters.emplace_back("q", q);
        plan.usedTextFallback = true;
        return plan;
    }
    auto& parameters = plan.parameters;
    bool idSent = false;
    // Every ID that is both usable and supported is sent, not just the first. One that fails
    // either test is skipped without an error, as another ID or the title may still serve.
    if (const auto imdb = normalizedIMDb(query.imdbID); imdb && caps.supports(F::tvSearch, "imdbid")) {
        parameters.emplace_back("imdbid", *imdb);
        idSent = true;
    }
    if (query.tvdbID && caps.supports(F::tvSearch, "tvdbid")) {
        parameters.emplace_back("tvdbid", std::to_string(*query.tvdbID));
        idSent = true;
    }
    if (query.tmdbID && caps.supports(F::tvSearch, "tmdbid")) {
        parameters.emplace_back("tmdbid", std::to_string(*query.tmdbID));
        idSent = true;
    }
    // Holds what must go into the title because the indexer lists no parameter for it. When
    // neither "season" nor "ep" is listed, season 3 and episode 7 build up "S03E07".
    std::optional<std::string> token;
    if (query.season) {
        if (caps.supports(F::tvSearch, "season")) {
            parameters.emplace_back("season", std::to_string(*query.season));
        } else {
            token = seasonToken(*query.season);
        }
    }
    if (query.episode) {
        if (caps.supports(F::tvSearch, "ep")) {
            parameters.emplace_back("ep", std::to_string(*query.episode));
        } else if (token) {
            *token += episodeToken(*query.episode);
        }
    }
    plan.function = F::tvSearch;
    // Once an ID is sent the title stays out, and so does any token built above.
    if (idSent) return plan;
    if (!text || !caps.supports(F::tvSearch, "q")) {
        throw IndexerError::unsupportedSearch(
            "It can't look up shows by that ID and no title was given to search for.");
    }
    // The text is settled last but goes in front of any season and episode parameters; parameter
    // order counts when plans are compared.
    parameters.insert(parameters.begin(), TorznabParameter("q", token ? *text + " " + *token : *text));
    plan.usedTextFallback = carriesAnyID(query);
    return plan;
}

TorznabRequestPlan planMovie(const TorznabQuery& query, const TorznabCapabilities& caps,
                             const std::optional<std::string>& text) {
    TorznabRequestPlan plan;
    if (!caps.supports(F::movieSearch)) {
        if (!caps.supports(F::search)) throw IndexerError::unsupportedSearch("It doesn't offer movie search.");
        if (!text) {
            throw IndexerError::unsupportedSearch("It doesn't support movie searches by ID and no title was given.");
        }
        plan.function = F::search;
        // The year joins the title, as in "Title 1999", because this route sends no year
        // parameter.
        plan.parameters.emplace_back("q", query.year ? *text + " " + std::to_string(*query.year) : *text);
        plan.usedTextFallback = true;
        return plan;
    }
    auto& parameters = plan.parameters;
    bool idSent = false;
    if (const auto imdb = normalizedIMDb(query.imdbID); imdb && caps.supports(F::movieSearch, "imdbid")) {
        parameters.emplace_back("imdbid", *imdb);
        idSent = true;
    }
    if (query.tmdbID && caps.supports(F::movieSearch, "tmdbid")) {
        parameters.emplace_back("tmdbid", std::to_string(*query.tmdbID));
        idSent = true;
    }
    plan.function = F::movieSearch;
    const bool yearListed = caps.supports(F::movieSearch, "year");
    // Beside an ID the year goes out only as a listed parameter, since there is no title text to
    // carry it.
    if (idSent) {
        if (query.year && yearListed) parameters.emplace_back("year", std::to_string(*query.year));
        return plan;
    }
    if (!text || !caps.supports(F::movieSearch, "q")) {
        throw IndexerError::unsupportedSearch(
            "It can't look up movies by that ID and no title was given to search for.");
    }
    std::string q = *text;
    // The year is sent once, either as its own parameter or at the end of the title, never both.
    if (query.year) {
        if (yearListed) {
            parameters.emplace_back("year", std::to_string(*query.year));
        } else {
            q += " " + std::to_string(*query.year);
        }
    }
    parameters.insert(parameters.begin(), TorznabParameter("q", q));
    plan.usedTextFallback = carriesAnyID(query);
    return plan;
}

}  // namespace

TorznabRequestPlan TorznabQueryBuilder::plan(const TorznabQuery& query, const IndexerDefinition& definition,
                                             const TorznabCapabilities& capabilities, std::int64_t defaultLimit) {
    const auto text = searchText(query);
    TorznabRequestPlan plan;
    switch (query.kind) {
        case TorznabQuery::Kind::generic:
            if (!capabilities.supports(F::search)) {
                throw IndexerError::unsupportedSearch("It doesn't offer plain text search.");
            }
            plan.function = F::search;
            // Text is optional for a generic search: without it the request simply has no "q".
            if (text) plan.parameters.emplace_back("q", *text);
            break;
        case TorznabQuery::Kind::tv:
            plan = planTV(query, capabilities, text);
            break;
        case TorznabQuery::Kind::movie:
            plan = planMovie(query, capabilities, text);
            break;
    }
    // Must follow the switch, because the TV and movie branches assign a whole new plan and would
    // discard parameters added earlier.
    appendTail(plan.parameters, query, definition, capabilities, defaultLimit);
    return plan;
}

}  // namespace pellora::core
