#pragma once
// A release that must not be used again for a title or one of its episodes (table
// `blocklistEntry`), by release name and, when known, info hash, with the reason.

#include <optional>
#include <string>
#include <tuple>

#include "base/Date.hpp"
#include "base/InfoHash.hpp"
#include "base/Uuid.hpp"
#include "core/records/db/Record.hpp"

namespace pellora::core {

struct BlocklistEntry {
    base::Uuid id;
    base::Uuid titleId;
    std::optional<base::Uuid> episodeId;
    std::optional<base::Uuid> indexerId;
    std::string releaseTitle;                // stored as given
    std::optional<base::InfoHash> infoHash;  // stored as given
    std::string reason;
    base::Date createdAt;

    friend bool operator==(const BlocklistEntry&, const BlocklistEntry&) = default;
};

template <>
struct RecordTraits<BlocklistEntry> {
    static constexpr std::string_view table = "blocklistEntry";
    static constexpr std::size_t keyCount = 1;
    static constexpr auto fields = std::make_tuple(
        column("id", &BlocklistEntry::id), column("titleId", &BlocklistEntry::titleId),
        column("episodeId", &BlocklistEntry::episodeId), column("indexerId", &BlocklistEntry::indexerId),
        column("releaseTitle", &BlocklistEntry::releaseTitle), column("infoHash", &BlocklistEntry::infoHash),
        column("reason", &BlocklistEntry::reason), column("createdAt", &BlocklistEntry::createdAt));
};

}  // namespace pellora::core
