/*
 * Scores texts against a query by looking for the query's characters in order, not necessarily
 * side by side. Texts and queries pass through the same folding and cluster splitting, so their
 * codes can be compared directly. Adding a text may assign new cluster codes in m_clusters, while
 * a query only looks codes up, which keeps searching const. Results are positions in the order of
 * adding, so a caller must keep its elements in that same order.
 */
#include "ui/search/FuzzyIndex.hpp"

#include <algorithm>

#include "base/text/Text.hpp"
#include "base/text/Unicode.hpp"
#include "base/text/Utf8.hpp"

namespace pellora::ui {

namespace {

// One past U+10FFFF, the last Unicode code point, so a cluster's code cannot equal a single
// scalar's.
constexpr char32_t kFirstClusterCode = 0x110000;
constexpr char32_t kUnknownCluster = 0xFFFFFFFF;

// Folded text in NFC, so canonically equivalent characters get equal codes.
std::string prepare(std::string_view text) { return base::foldCaseAndDiacritics(base::repairUtf8(text)); }

char32_t firstScalar(std::string_view cluster) {
    std::size_t offset = 0;
    return base::decodeUtf8(cluster, offset);
}

// A flag emoji is two scalars of 4 bytes each: decoding stops at offset 4 of 8, so it needs a
// cluster code.
bool isSingleScalar(std::string_view cluster) {
    std::size_t offset = 0;
    base::decodeUtf8(cluster, offset);
    return offset == cluster.size();
}

}  // namespace

char32_t FuzzyMatcher::codeOf(std::string_view cluster, bool allocate) {
    if (isSingleScalar(cluster)) return firstScalar(cluster);
    const auto it = m_clusters.find(std::string(cluster));
    if (it != m_clusters.end()) return it->second;
    if (!allocate) return kUnknownCluster;
    // The map's size is the next free code, since nothing is erased: 0x110000, then 0x110001.
    const char32_t code = kFirstClusterCode + static_cast<char32_t>(m_clusters.size());
    m_clusters.emplace(std::string(cluster), code);
    return code;
}

char32_t FuzzyMatcher::lookUp(std::string_view cluster) const {
    if (isSingleScalar(cluster)) return firstScalar(cluster);
    const auto it = m_clusters.find(std::string(cluster));
    return it == m_clusters.end() ? kUnknownCluster : it->second;
}

void FuzzyMatcher::add(std::string_view text) {
    const std::string folded = prepare(text);
    Entry entry;
    bool previousIsWordChar = false;
    for (const std::string_view cluster : base::graphemeClusters(folded)) {
        entry.folded.push_back(codeOf(cluster, true));
        const bool wordChar = base::isLetterOrNumber(firstScalar(cluster));
        // For "ab-c1" the flags are 1, 0, 0, 1, 0.
        entry.wordStarts.push_back(wordChar && !previousIsWordChar ? 1 : 0);
        previousIsWordChar = wordChar;
    }
    m_entries.push_back(std::move(entry));
}

// Greedy: each query code takes the first remaining position that equals it, and no later
// alignment is tried. For "ab" in "ab cd", a gives 10 + 18, b gives 10 + 14 and the match at the
// start 24, so 76.
std::optional<int> FuzzyMatcher::score(const std::vector<char32_t>& c, const std::vector<std::uint8_t>& w,
                                       const std::vector<char32_t>& q) {
    const std::size_t n = c.size();
    const std::size_t m = q.size();
    if (n == 0 || m == 0) return std::nullopt;
    int total = 0;
    std::size_t j = 0;
    std::size_t first = 0;
    std::size_t previous = 0;
    for (std::size_t i = 0; i < n && j < m; ++i) {
        if (c[i] != q[j]) continue;
        total += 10;
        if (j > 0) {
            if (previous + 1 == i) {
                total += 14;
            } else {
                total -= static_cast<int>(std::min<std::size_t>(i - previous - 1, 6));
            }
        } else {
            first = i;
        }
        if (w[i]) total += 18;
        previous = i;
        ++j;
    }
    if (j < m) return std::nullopt;
    if (first == 0) total += 24;
    // Every position matched; a text with a space cannot earn this, as queries lose their
    // whitespace.
    if (m == n) total += 40;
    total -= static_cast<int>(std::min<std::size_t>(n / 8, 10));
    return total;
}

std::vector<char32_t> FuzzyMatcher::prepareQuery(std::string_view query) const {
    std::vector<char32_t> q;
    const std::string folded = prepare(query);
    for (const std::string_view cluster : base::graphemeClusters(folded)) {
        if (base::isWhitespaceOrNewline(firstScalar(cluster))) continue;
        q.push_back(lookUp(cluster));
    }
    return q;
}

std::optional<int> FuzzyMatcher::scoreText(std::string_view text, std::string_view query) {
    FuzzyMatcher matcher;
    matcher.add(text);
    const auto q = matcher.prepareQuery(query);
    // An empty query gives nothing here, whereas search() then lists entries.
    return score(matcher.m_entries[0].folded, matcher.m_entries[0].wordStarts, q);
}

std::vector<std::size_t> FuzzyMatcher::search(std::string_view query, std::size_t limit) const {
    std::vector<std::size_t> result;
    if (limit == 0) return result;
    const std::vector<char32_t> q = prepareQuery(query);
    if (q.empty()) {
        for (std::size_t i = 0; i < m_entries.size() && result.size() < limit; ++i) result.push_back(i);
        return result;
    }
    std::vector<std::pair<int, std::size_t>> scored;
    for (std::size_t order = 0; order < m_entries.size(); ++order) {
        const Entry& entry = m_entries[order];
        if (const auto s = score(entry.folded, entry.wordStarts, q)) scored.emplace_back(*s, order);
    }
    // Equal scores fall back to the order of adding, because partial_sort is not stable.
    const auto better = [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    };
    const std::size_t keep = std::min(limit, scored.size());
    std::partial_sort(scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(keep), scored.end(), better);
    for (std::size_t i = 0; i < keep; ++i) result.push_back(scored[i].second);
    return result;
}

}  // namespace pellora::ui
