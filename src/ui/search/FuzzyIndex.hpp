#pragma once
// The type-ahead matcher: prepares each element's text once (case and diacritics folded without a
// locale, split into user-perceived characters, word starts marked) and ranks elements whose text
// holds the query's characters in order, best first. A built index is a value that never changes;
// build and search it on any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pellora::ui {

// The element-free part of the index: prepared texts and the scoring.
class FuzzyMatcher {
public:
    // Adds the next text; entries are numbered in the order they are added.
    void add(std::string_view text);
    std::size_t size() const { return m_entries.size(); }
    // The orders of the best entries (at most `limit`), best first.
    std::vector<std::size_t> search(std::string_view query, std::size_t limit) const;
    // The score of `text` for `query`, or nothing when it does not match.
    static std::optional<int> scoreText(std::string_view text, std::string_view query);

private:
    static std::optional<int> score(const std::vector<char32_t>& text, const std::vector<std::uint8_t>& wordStarts,
                                    const std::vector<char32_t>& query);
    std::vector<char32_t> prepareQuery(std::string_view query) const;

    struct Entry {
        std::vector<char32_t> folded;  // one code per character (see `codeOf`)
        std::vector<std::uint8_t> wordStarts;
    };
    // A character of one scalar is that scalar; a cluster of several gets a code above Unicode's
    // range, shared by equal clusters.
    char32_t codeOf(std::string_view cluster, bool allocate);
    char32_t lookUp(std::string_view cluster) const;

    std::vector<Entry> m_entries;
    std::unordered_map<std::string, char32_t> m_clusters;
};

template <class Element>
class FuzzyIndex {
public:
    FuzzyIndex(std::vector<Element> elements, const std::function<std::string(const Element&)>& key)
        : m_elements(std::move(elements)) {
        for (const Element& element : m_elements) m_matcher.add(key(element));
    }

    std::vector<Element> search(std::string_view query, std::size_t limit) const {
        std::vector<Element> found;
        for (const std::size_t order : m_matcher.search(query, limit)) found.push_back(m_elements[order]);
        return found;
    }

    std::size_t size() const { return m_elements.size(); }

private:
    std::vector<Element> m_elements;
    FuzzyMatcher m_matcher;
};

}  // namespace pellora::ui
