#pragma once
// Shaping of catalogue lists: the first element per id up to a limit (the discover shelves), and
// the merge of the library's matches with the catalogue's into one list ranked by how well each
// title matches the query (the search screen). Pure and generic; any thread.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/text/Text.hpp"

namespace pellora::core {

// A text folded for search: case and diacritics removed (NFC), nothing trimmed.
std::string foldForSearch(std::string_view text);

// How well a title matches a query that is already folded and trimmed: 100 equal, 80 prefix, 65 a
// word's prefix, 45 contained, 15 the query's characters in order, else 0 (also for an empty query).
// Characters are user-perceived characters, so a match never ends inside one.
int searchTitleScore(std::string_view title, std::string_view foldedQuery);
// The same for a title that is folded already.
int foldedTitleScore(std::string_view foldedTitle, std::string_view foldedQuery);

namespace BrowseDataShaping {

// The first element of each id, in order, stopping once `limit` are kept.
template <class T, class IdOf>
std::vector<T> unique(const std::vector<T>& items, std::size_t limit, IdOf id) {
    using Id = std::decay_t<decltype(id(items.front()))>;
    std::vector<T> result;
    if (limit == 0) return result;
    result.reserve(std::min(limit, items.size()));
    std::unordered_set<Id> seen;
    for (const T& item : items) {
        if (!seen.insert(id(item)).second) continue;
        result.push_back(item);
        if (result.size() >= limit) break;
    }
    return result;
}

// The library elements and then the catalogue elements, one per id (the first wins, so the library
// does), ranked by score: 4 for a library element plus the title score; ties keep input order.
template <class T, class IdOf, class TitleOf>
std::vector<T> mergeSearch(const std::vector<T>& library, const std::vector<T>& catalogue, std::string_view query,
                           IdOf id, TitleOf title) {
    using Id = std::decay_t<decltype(id(library.empty() ? catalogue.front() : library.front()))>;
    const std::string folded = foldForSearch(query);
    const std::string_view trimmed = base::trimWhitespaceAndNewlines(folded);

    struct Ranked {
        const T* element;
        int score;
        std::size_t ordinal;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(library.size() + catalogue.size());
    std::unordered_set<Id> seen;
    seen.reserve(library.size() + catalogue.size());
    std::size_t ordinal = 0;
    const auto take = [&](const T& element, int bonus) {
        const std::size_t position = ordinal++;
        if (!seen.insert(id(element)).second) return;
        const int score = trimmed.empty() ? bonus : bonus + searchTitleScore(std::string(title(element)), trimmed);
        ranked.push_back({&element, score, position});
    };
    for (const T& element : library) take(element, 4);
    for (const T& element : catalogue) take(element, 0);
    std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.score != b.score) return a.score > b.score;
        return a.ordinal < b.ordinal;
    });
    std::vector<T> result;
    result.reserve(ranked.size());
    for (const Ranked& r : ranked) result.push_back(*r.element);
    return result;
}

}  // namespace BrowseDataShaping

}  // namespace pellora::core
