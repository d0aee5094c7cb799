/*
 * Turns a parsed query into the one address to fetch from a built-in provider. The base address is
 * checked first, then the search words are made, and a switch on the provider picks the path below
 * the base and the query items. Items are encoded and joined in one place after the switch, so
 * each case only lists raw names and values. Nothing is fetched and no state is kept; bad input
 * ends in an exception.
 */
#include "core/indexers/BuiltInProviderSearch.hpp"

#include <utility>
#include <vector>

#include "base/Numbers.hpp"
#include "base/text/Text.hpp"
#include "base/text/Unicode.hpp"
#include "base/text/Utf8.hpp"
#include "core/indexers/IndexerError.hpp"

namespace pellora::core {

std::string builtInSearchText(const TorznabQuery& query) {
    std::string words(base::trimWhitespaceAndNewlines(query.text.value_or("")));
    // "Dune" with year 2021 gives "Dune 2021"; a TV title with season 3 and episode 7 gains "
    // S03E07". An episode without a season is dropped.
    if (query.kind == TorznabQuery::Kind::movie && query.year) {
        words += " " + std::to_string(*query.year);
    } else if (query.kind == TorznabQuery::Kind::tv && query.season) {
        words += " S" + base::formatZeroPadded(*query.season, 2);
        if (query.episode) words += "E" + base::formatZeroPadded(*query.episode, 2);
    }
    // With no title the words would start with the suffix's space, as in " 2021"; this second trim
    // removes it.
    return std::string(base::trimWhitespaceAndNewlines(words));
}

// "tt0111161" gives "0111161"; "tt" alone gives nothing.
std::optional<std::string> imdbDigits(std::string_view imdbID) {
    std::string_view rest = imdbID;
    if (base::startsWithAsciiCaseInsensitive(rest, "tt")) rest.remove_prefix(2);
    if (rest.empty()) return std::nullopt;
    bool numeric = true;
    base::forEachScalar(rest, [&](char32_t c, std::size_t, std::size_t) { numeric = numeric && base::isNumber(c); });
    if (!numeric) return std::nullopt;
    return std::string(rest);
}

base::Url builtInProviderSearchURL(BuiltInProvider provider, const base::Url& baseURL, const TorznabQuery& query) {
    const auto scheme = baseURL.lowercaseScheme();
    // A query or fragment on the base is refused because the search sets its own query, and
    // LimeTorrents, which sets none, would otherwise carry the base's along.
    if ((scheme != "http" && scheme != "https") || !baseURL.host || baseURL.host->empty() || !baseURL.isValid() ||
        baseURL.query || baseURL.fragment) {
        throw IndexerError::invalidConfiguration("This provider needs a valid HTTP or HTTPS address.");
    }
    const auto words = builtInSearchText(query);
    // EZTV can search by IMDb id alone, so only there may the words be empty.
    if (words.empty() && !(provider == BuiltInProvider::eztv && query.imdbID)) {
        throw IndexerError::unsupportedSearch("Enter a title to search this provider.");
    }
    // Slashes are stripped at both ends so the paths appended below never double them: "/proxy/"
    // becomes "/proxy", and "/" becomes empty.
    std::string_view basePath = baseURL.path;
    while (!basePath.empty() && basePath.front() == '/') basePath.remove_prefix(1);
    while (!basePath.empty() && basePath.back() == '/') basePath.remove_suffix(1);
    std::string path = basePath.empty() ? std::string() : "/" + std::string(basePath);

    const char* category = query.kind == TorznabQuery::Kind::tv      ? "tv"
                           : query.kind == TorznabQuery::Kind::movie ? "movies"
                                                                     : "all";
    std::vector<std::pair<std::string, std::string>> items;
    switch (provider) {
        case BuiltInProvider::eztv: {
            path += "/api/get-torrents";
            items = {{"limit", "100"}, {"page", "1"}};
            // A usable id wins over the words; one that isn't numeric falls back to them.
            const auto digits = query.imdbID ? imdbDigits(*query.imdbID) : std::nullopt;
            if (digits) {
                items.emplace_back("imdb_id", *digits);
            } else {
                items.emplace_back("keywords", words);
            }
            break;
        }
        case BuiltInProvider::limeTorrents: {
            // The words are part of the path here, so spaces must become dashes before encoding
            // hides them.
            std::string dashed = words;
            for (char& c : dashed) {
                if (c == ' ') c = '-';
            }
            path += "/search/" + std::string(category) + "/" + base::percentEncode(dashed) + "/seeds/1/";
            break;
        }
        case BuiltInProvider::solidTorrents:
            path += "/api/v1/search";
            items = {{"q", words}, {"page", "1"}, {"limit", "100"}};
            break;
        case BuiltInProvider::pirateBay:
            path += "/q.php";
            items = {{"q", words},
                     {"cat", query.kind == TorznabQuery::Kind::tv      ? "205"
                             : query.kind == TorznabQuery::Kind::movie ? "200"
                                                                       : "0"}};
            break;
        case BuiltInProvider::torrentProject:
            path += "/";
            items = {{"s", words}, {"out", "json"}};
            break;
        case BuiltInProvider::torrentsCSV:
            path += "/service/search";
            items = {{"q", words}, {"size", "100"}};
            break;
    }
    auto address = baseURL;
    address.path = std::move(path);
    if (!items.empty()) {
        std::string text;
        // Each name and value is encoded before joining, so an "&" in a title can't start another
        // item.
        for (const auto& [name, value] : items) {
            if (!text.empty()) text += '&';
            text += base::percentEncode(name) + "=" + base::percentEncode(value);
        }
        address.query = std::move(text);
    }
    if (!address.isValid()) {
        throw IndexerError::invalidConfiguration("Pellora couldn't build this provider's search address.");
    }
    return address;
}

}  // namespace pellora::core
