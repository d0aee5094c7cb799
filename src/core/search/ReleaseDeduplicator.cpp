/*
 * Groups duplicate releases, folds each group into one member, and puts the survivors in order.
 * The public functions wrap their input in a Releases view of pointers, and the later steps pass
 * around positions in that view: mergeInPlace picks and fills the kept releases, orderBySeeders
 * rearranges their positions, and take moves the chosen releases out. Merging has to come before
 * ordering, because a merged release may have gained the publish date it is sorted by. take comes
 * last, since the other steps still read the releases it moves from.
 */
#include "core/search/ReleaseDeduplicator.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "base/Date.hpp"
#include "base/text/Text.hpp"
#include "base/text/Unicode.hpp"
#include "base/text/Utf8.hpp"

namespace pellora::core::ReleaseDeduplicator {

namespace {

constexpr std::size_t kNoGroup = static_cast<std::size_t>(-1);

// Expects a character already lowered: an upper-case letter is reported as not alphanumeric.
bool isAsciiAlphanumeric(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

std::int64_t seedersOf(const IndexerRelease& release) noexcept { return release.seeders.value_or(-1); }

// A missing size is written as -1, so a release without a size matches by title only others
// without one. "Amélie (2001)" of size 700 gives "amelie 2001|700".
std::string titleKey(const IndexerRelease& release) {
    std::string key = normalizedTitle(release.title);
    key += '|';
    fmt::format_to(std::back_inserter(key), "{}", release.size.value_or(-1));
    return key;
}

template <class T>
void fillMissing(std::optional<T>& kept, const std::optional<T>& other) {
    if (!kept && other) kept = other;
}

// Facts already in `kept` win. Seeders are left out because the caller passes the member with the
// highest count as `kept`, so no other member has a better one.
void mergeInto(IndexerRelease& kept, const IndexerRelease& other) {
    fillMissing(kept.infoHash, other.infoHash);
    fillMissing(kept.magnetURL, other.magnetURL);
    fillMissing(kept.downloadURL, other.downloadURL);
    fillMissing(kept.infoURL, other.infoURL);
    fillMissing(kept.size, other.size);
    fillMissing(kept.publishDate, other.publishDate);
    fillMissing(kept.imdbID, other.imdbID);
    fillMissing(kept.tvdbID, other.tvdbID);
    fillMissing(kept.tmdbID, other.tmdbID);
    fillMissing(kept.grabs, other.grabs);

    // std::string orders by unsigned bytes, which for UTF-8 is code point order.
    kept.indexerFlags.insert(kept.indexerFlags.end(), other.indexerFlags.begin(), other.indexerFlags.end());
    // Sorted first because std::unique drops only adjacent repeats.
    std::sort(kept.indexerFlags.begin(), kept.indexerFlags.end());
    kept.indexerFlags.erase(std::unique(kept.indexerFlags.begin(), kept.indexerFlags.end()), kept.indexerFlags.end());

    if (other.indexerID != kept.indexerID &&
        std::find(kept.alsoFoundOn.begin(), kept.alsoFoundOn.end(), other.indexerID) == kept.alsoFoundOn.end()) {
        kept.alsoFoundOn.push_back(other.indexerID);
    }
}

struct Group {
    std::vector<std::size_t> members;  // indices into the input, in input order
    bool hasInfoHash = false;
};

}  // namespace

std::string normalizedTitle(std::string_view title) {
    std::string out;
    out.reserve(title.size());
    bool pendingSpace = false;
    // A separator is only remembered and then written once another piece follows, so runs collapse
    // and neither end gets a space: "--A..b" gives "a b".
    const auto append = [&](std::string_view piece) {
        if (pendingSpace && !out.empty()) out += ' ';
        pendingSpace = false;
        out += piece;
    };
    if (base::isAscii(title)) {
        for (char c : title) {
            c = base::toAsciiLower(c);
            if (isAsciiAlphanumeric(c)) {
                append(std::string_view(&c, 1));
            } else {
                pendingSpace = true;
            }
        }
        return out;
    }
    const std::string folded = base::foldCaseAndDiacritics(title);
    // `begin` and `end` are byte offsets into `folded`, so the piece is cut from there and not
    // from `title`.
    base::forEachScalar(folded, [&](char32_t scalar, std::size_t begin, std::size_t end) {
        if (base::isAlphanumeric(scalar)) {
            append(std::string_view(folded).substr(begin, end - begin));
        } else {
            pendingSpace = true;
        }
    });
    return out;
}

namespace {

// The releases of one list or of several in turn, by position, reached where they lie.
class Releases {
public:
    explicit Releases(std::vector<IndexerRelease>& list) { add(list); }
    explicit Releases(std::vector<std::vector<IndexerRelease>>& lists) {
        std::size_t total = 0;
        for (const auto& list : lists) total += list.size();
        m_items.reserve(total);
        for (auto& list : lists) add(list);
    }
    // Const covers the pointer list, not the releases, which is how merging and taking change them
    // through a const Releases&.
    IndexerRelease& operator[](std::size_t index) const { return *m_items[index]; }
    std::size_t size() const noexcept { return m_items.size(); }

private:
    void add(std::vector<IndexerRelease>& list) {
        for (IndexerRelease& release : list) m_items.push_back(&release);
    }
    // Points into the caller's vectors, which must outlive this view and not be resized while it
    // is in use.
    std::vector<IndexerRelease*> m_items;
};

// Groups the duplicates and merges each group into its best member where it lies, so no release is
// moved; returns the kept members' positions in the order their groups first appeared.
std::vector<std::size_t> mergeInPlace(const Releases& releases, const Priority& priority) {
    std::vector<Group> groups;
    std::unordered_map<std::string, std::size_t> byHash;
    std::unordered_map<std::string, std::size_t> byTitle;
    byHash.reserve(releases.size());
    byTitle.reserve(releases.size());

    for (std::size_t index = 0; index < releases.size(); ++index) {
        const IndexerRelease& release = releases[index];
        std::optional<std::string> hashKey;
        if (release.infoHash) hashKey = release.infoHash->hex();
        std::string key = titleKey(release);

        std::size_t group = kNoGroup;
        const auto titled = byTitle.find(key);
        // A hash match comes first. Failing that, a release with a hash joins a title group only
        // while that group has no hash, so different hashes under one title and size stay apart:
        // with equal keys, a hashless release, then hash X, then hash Y give the groups {none, X}
        // and {Y}.
        if (hashKey) {
            if (const auto hashed = byHash.find(*hashKey); hashed != byHash.end()) {
                group = hashed->second;
            } else if (titled != byTitle.end() && !groups[titled->second].hasInfoHash) {
                group = titled->second;
            }
        } else if (titled != byTitle.end()) {
            group = titled->second;
        }
        if (group == kNoGroup) {
            group = groups.size();
            groups.emplace_back();
        }
        groups[group].members.push_back(index);

        if (hashKey) {
            groups[group].hasInfoHash = true;
            byHash.try_emplace(std::move(*hashKey), group);
        }
        // The first group with a title keeps the key, so later hashless releases join that one.
        // `titled` is still valid here because nothing has been inserted into byTitle since the
        // lookup.
        if (titled == byTitle.end()) byTitle.emplace(std::move(key), group);
    }

    std::vector<std::size_t> kept;
    kept.reserve(groups.size());
    std::vector<std::pair<std::size_t, std::int64_t>> ranked;  // index, priority
    for (const Group& group : groups) {
        if (group.members.size() == 1) {
            kept.push_back(group.members.front());
            continue;
        }
        ranked.clear();
        for (const std::size_t index : group.members) ranked.emplace_back(index, priority(releases[index].indexerID));
        // Seeders descending, then the lower priority value; a full tie keeps input order. Seeders
        // 5, 12, 12 with priorities 1, 3, 2 put the third member first.
        std::stable_sort(ranked.begin(), ranked.end(), [&](const auto& a, const auto& b) {
            const std::int64_t seedersA = seedersOf(releases[a.first]);
            const std::int64_t seedersB = seedersOf(releases[b.first]);
            if (seedersA != seedersB) return seedersA > seedersB;
            return a.second < b.second;
        });
        IndexerRelease& best = releases[ranked.front().first];
        // Going down the ranking means a missing fact comes from the best-ranked member that has
        // it.
        for (std::size_t i = 1; i < ranked.size(); ++i) mergeInto(best, releases[ranked[i].first]);
        kept.push_back(ranked.front().first);
    }
    return kept;
}

// `positions` put in the final order; equal releases keep the order they have in `positions`.
void orderBySeeders(const Releases& releases, std::vector<std::size_t>& positions, const Priority& priority) {
    struct Key {
        std::int64_t seeders;
        std::int64_t priority;
        base::Date published;
        std::size_t index;
    };
    // Ranks and dates are looked up once per release here, so the comparator does not have to call
    // `priority` for each comparison.
    std::vector<Key> keys;
    keys.reserve(positions.size());
    for (const std::size_t i : positions) {
        const IndexerRelease& release = releases[i];
        keys.push_back(
            {seedersOf(release), priority(release.indexerID), release.publishDate.value_or(base::kDistantPast), i});
    }
    std::stable_sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        if (a.seeders != b.seeders) return a.seeders > b.seeders;
        if (a.priority != b.priority) return a.priority < b.priority;
        if (a.published != b.published) return a.published > b.published;
        return base::compareNumericallyIgnoringCase(releases[a.index].title, releases[b.index].title) < 0;
    });
    for (std::size_t k = 0; k < keys.size(); ++k) positions[k] = keys[k].index;
}

// Each position may appear only once, because its release is moved from. The removed count is the
// view's size less the positions taken: 10 releases with 7 kept give 3.
Deduplicated take(const Releases& releases, const std::vector<std::size_t>& positions) {
    Deduplicated result;
    result.releases.reserve(positions.size());
    for (const std::size_t i : positions) result.releases.push_back(std::move(releases[i]));
    result.removed = static_cast<std::int64_t>(releases.size() - result.releases.size());
    return result;
}

}  // namespace

Deduplicated deduplicate(std::vector<IndexerRelease> releases, const Priority& priority) {
    const Releases all(releases);
    return take(all, mergeInPlace(all, priority));
}

std::vector<IndexerRelease> sortBySeeders(std::vector<IndexerRelease> releases, const Priority& priority) {
    const Releases all(releases);
    std::vector<std::size_t> positions(all.size());
    // Starts from input order, which the stable sort keeps for equal releases.
    for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = i;
    orderBySeeders(all, positions, priority);
    return take(all, positions).releases;
}

Deduplicated deduplicateAndSort(std::vector<IndexerRelease> releases, const Priority& priority) {
    const Releases all(releases);
    std::vector<std::size_t> kept = mergeInPlace(all, priority);
    orderBySeeders(all, kept, priority);
    return take(all, kept);
}

Deduplicated deduplicateAndSort(std::vector<std::vector<IndexerRelease>> lists, const Priority& priority) {
    const Releases all(lists);
    std::vector<std::size_t> kept = mergeInPlace(all, priority);
    orderBySeeders(all, kept, priority);
    return take(all, kept);
}

}  // namespace pellora::core::ReleaseDeduplicator
