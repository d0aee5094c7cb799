/*
 * Looks a release up in two maps, by info hash hex and by lower-cased title, and answers with the
 * stored reason for the block. The constructor and add() write keys in the same form that reason()
 * builds for its lookups, so a change to one side has to be made on the other. CurrentFile's JSON
 * and the two hashes at the end work field by field.
 */
#include "core/decisions/ReleaseBlocklist.hpp"

#include "base/HashCombine.hpp"
#include "base/text/Text.hpp"
#include "core/release/ReleaseJson.hpp"

namespace pellora::core {
namespace {

// An absent ID on either side matches: a whole-title entry blocks every episode, and a query
// without an episode is blocked by an entry tied to one. Only two different IDs fail.
bool applies(const ReleaseBlocklist::Entry& entry, const std::optional<base::Uuid>& episodeID) {
    return !entry.episodeID || !episodeID || *entry.episodeID == *episodeID;
}

}  // namespace

ReleaseBlocklist::ReleaseBlocklist(const std::vector<BlocklistEntry>& entries) {
    for (const BlocklistEntry& row : entries) {
        Entry entry{row.reason, row.episodeId};
        // The hash map takes a copy first, because the next line moves the entry away. A row
        // without a hash is still found by its title.
        if (row.infoHash) m_byHash.insert_or_assign(row.infoHash->hex(), entry);
        m_byTitle.insert_or_assign(base::toLower(row.releaseTitle), std::move(entry));
    }
}

void ReleaseBlocklist::add(const std::optional<base::InfoHash>& infoHash, const std::optional<std::string>& title,
                           std::string reason, std::optional<base::Uuid> episodeID) {
    Entry entry{std::move(reason), episodeID};
    if (infoHash) m_byHash.insert_or_assign(infoHash->hex(), entry);
    if (title) m_byTitle.insert_or_assign(base::toLower(*title), std::move(entry));
}

std::optional<std::string> ReleaseBlocklist::reason(const IndexerRelease& release,
                                                    const std::optional<base::Uuid>& episodeID) const {
    if (isEmpty()) return std::nullopt;
    if (release.infoHash) {
        const auto it = m_byHash.find(release.infoHash->hex());
        // A hash hit tied to another episode does not end the search; the title may still supply a
        // reason.
        if (it != m_byHash.end() && applies(it->second, episodeID)) return it->second.reason;
    }
    const auto it = m_byTitle.find(base::toLower(release.title));
    if (it != m_byTitle.end() && applies(it->second, episodeID)) return it->second.reason;
    return std::nullopt;
}

void readJson(const base::JsonReader& in, CurrentFile& out) {
    out.tier = in.required<QualityTier>("tier");
    out.formatScore = in.required<std::int64_t>("formatScore");
}

void writeJson(base::JsonWriter& out, const CurrentFile& value) {
    out.member("tier", value.tier);
    out.member("formatScore", value.formatScore);
}

}  // namespace pellora::core

std::size_t std::hash<pellora::core::ReleaseBlocklist>::operator()(
    const pellora::core::ReleaseBlocklist& blocklist) const noexcept {
    using pellora::base::hashCombine;
    std::size_t seed = 0;
    for (const auto* map : {&blocklist.byHash(), &blocklist.byTitle()}) {
        // Each map's size goes in before its entries, which marks where the hash keys end and the
        // titles begin.
        hashCombine(seed, map->size());
        for (const auto& [key, entry] : *map) {
            hashCombine(seed, key);
            hashCombine(seed, entry.reason);
            hashCombine(seed, entry.episodeID.has_value());
            if (entry.episodeID) hashCombine(seed, *entry.episodeID);
        }
    }
    return seed;
}

std::size_t std::hash<pellora::core::CurrentFile>::operator()(const pellora::core::CurrentFile& file) const noexcept {
    using pellora::base::hashCombine;
    std::size_t seed = 0;
    hashCombine(seed, std::string_view(pellora::base::rawValue(file.tier)));
    hashCombine(seed, file.formatScore);
    return seed;
}
