/*
 * Scores how well a folded title matches a folded query, trying the strongest kind of match first.
 * Clustered supplies the character boundaries of the title, so the byte searches can reject a hit
 * that would split a user-perceived character. It works on views, so the folded strings must
 * outlive the scoring call.
 */
#include "core/browse/BrowseDataShaping.hpp"

#include "base/text/Text.hpp"

namespace pellora::core {

namespace {

// A carriage return rules out the shortcut because CR LF forms one user-perceived character of two
// bytes. In the remaining ASCII text each byte is a character.
bool isPlainAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\r') return false;
    }
    return true;
}

// A folded text with the offsets where its user-perceived characters begin (and its end).
class Clustered {
public:
    explicit Clustered(std::string_view text) : m_text(text), m_plain(isPlainAscii(text)) {
        if (m_plain) return;
        const auto clusters = base::graphemeClusters(text);
        m_starts.reserve(clusters.size() + 1);
        for (const std::string_view cluster : clusters) {
            // The subtraction needs clusters that are views into `text` itself, not into a copy.
            m_starts.push_back(static_cast<std::size_t>(cluster.data() - text.data()));
        }
        // The end offset closes the last cluster, so at() can subtract neighbours; count() leaves
        // it out.
        m_starts.push_back(text.size());
    }

    std::string_view text() const { return m_text; }
    std::size_t count() const { return m_plain ? m_text.size() : m_starts.size() - 1; }
    std::string_view at(std::size_t index) const {
        if (m_plain) return m_text.substr(index, 1);
        return m_text.substr(m_starts[index], m_starts[index + 1] - m_starts[index]);
    }
    bool isBoundary(std::size_t offset) const {
        if (m_plain || offset == 0 || offset == m_text.size()) return offset <= m_text.size();
        return std::binary_search(m_starts.begin(), m_starts.end(), offset);
    }

private:
    std::string_view m_text;
    bool m_plain;
    std::vector<std::size_t> m_starts;
};

// `offset` must not exceed the title's length, or the unsigned subtraction wraps.
bool startsWithAt(const Clustered& title, std::size_t offset, std::string_view query) {
    const std::string_view text = title.text();
    return text.size() - offset >= query.size() && text.compare(offset, query.size(), query) == 0 &&
           title.isBoundary(offset + query.size());
}

bool containsAt(const Clustered& title, std::string_view query) {
    const std::string_view text = title.text();
    // The search resumes one byte on, since a hit that fails the boundary test may overlap one
    // that passes.
    for (std::size_t at = text.find(query); at != std::string_view::npos; at = text.find(query, at + 1)) {
        if (title.isBoundary(at) && title.isBoundary(at + query.size())) return true;
    }
    return false;
}

// Taking the earliest match for each character leaves the most title for the rest, so no
// backtracking is needed. "btm" matches "batman" at positions 0, 2 and 3.
bool inOrder(const Clustered& title, const Clustered& query) {
    std::size_t position = 0;
    for (std::size_t q = 0; q < query.count(); ++q) {
        const std::string_view wanted = query.at(q);
        while (position < title.count() && title.at(position) != wanted) ++position;
        if (position == title.count()) return false;
        ++position;
    }
    return true;
}

}  // namespace

std::string foldForSearch(std::string_view text) { return base::foldCaseAndDiacritics(text); }

// The first test that succeeds decides, so the order must run from high to low. For the query
// "man", "man of steel" gives 80, "iron man" 65 and "batman" 45.
int foldedTitleScore(std::string_view foldedTitle, std::string_view foldedQuery) {
    if (foldedQuery.empty()) return 0;
    if (foldedTitle == foldedQuery) return 100;
    const Clustered title(foldedTitle);
    if (startsWithAt(title, 0, foldedQuery)) return 80;
    for (const std::string_view word : base::splitAtWhitespace(foldedTitle)) {
        const auto offset = static_cast<std::size_t>(word.data() - foldedTitle.data());
        if (word.size() >= foldedQuery.size() && word.compare(0, foldedQuery.size(), foldedQuery) == 0 &&
            title.isBoundary(offset + foldedQuery.size())) {
            return 65;
        }
    }
    if (containsAt(title, foldedQuery)) return 45;
    if (inOrder(title, Clustered(foldedQuery))) return 15;
    return 0;
}

int searchTitleScore(std::string_view title, std::string_view foldedQuery) {
    if (foldedQuery.empty()) return 0;
    return foldedTitleScore(foldForSearch(title), foldedQuery);
}

}  // namespace pellora::core
