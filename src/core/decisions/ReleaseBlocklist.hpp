#pragma once
// One title's blocked releases as a decision run consults them, by lower-cased info hash and by
// lower-cased release title (letter case only), each with its reason and the episode it is tied to.
// Also the quality of the file already held. Plain values.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/InfoHash.hpp"
#include "base/Json.hpp"
#include "base/Uuid.hpp"
#include "core/records/BlocklistEntry.hpp"
#include "core/records/IndexerRelease.hpp"
#include "core/release/QualityTier.hpp"

namespace pellora::core {

class ReleaseBlocklist {
public:
    struct Entry {
        std::string reason;
        std::optional<base::Uuid> episodeID;  // absent: the whole title
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    ReleaseBlocklist() = default;
    // Later rows replace earlier ones under the same key.
    explicit ReleaseBlocklist(const std::vector<BlocklistEntry>& entries);

    void add(const std::optional<base::InfoHash>& infoHash, const std::optional<std::string>& title, std::string reason,
             std::optional<base::Uuid> episodeID);
    // The reason when the release is blocked for that episode (or for the title when none is asked).
    std::optional<std::string> reason(const IndexerRelease& release, const std::optional<base::Uuid>& episodeID) const;
    bool isEmpty() const noexcept { return m_byHash.empty() && m_byTitle.empty(); }

    const std::map<std::string, Entry>& byHash() const noexcept { return m_byHash; }
    const std::map<std::string, Entry>& byTitle() const noexcept { return m_byTitle; }

    friend bool operator==(const ReleaseBlocklist&, const ReleaseBlocklist&) = default;

private:
    std::map<std::string, Entry> m_byHash;
    std::map<std::string, Entry> m_byTitle;
};

// The tier and custom-format score of the file already held for a movie or an episode.
struct CurrentFile {
    QualityTier tier = QualityTier::unknown;
    std::int64_t formatScore = 0;
    friend bool operator==(const CurrentFile&, const CurrentFile&) = default;
};

void readJson(const base::JsonReader& in, CurrentFile& out);
void writeJson(base::JsonWriter& out, const CurrentFile& value);

}  // namespace pellora::core

template <>
struct std::hash<pellora::core::ReleaseBlocklist> {
    std::size_t operator()(const pellora::core::ReleaseBlocklist& blocklist) const noexcept;
};
template <>
struct std::hash<pellora::core::CurrentFile> {
    std::size_t operator()(const pellora::core::CurrentFile& file) const noexcept;
};
