#pragma once
// One search result as every stage after an indexer sees it: what the indexer said about a release,
// nothing the application decided. A plain value; its JSON form keeps the field names as keys.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Date.hpp"
#include "base/InfoHash.hpp"
#include "base/Json.hpp"
#include "base/Url.hpp"
#include "base/Uuid.hpp"

namespace pellora::core {

struct IndexerRelease {
    base::Uuid indexerID;
    std::string indexerName;
    std::string title;
    std::string guid;
    std::optional<base::Url> downloadURL;
    std::optional<base::Url> magnetURL;
    // Canonical lower-case hexadecimal when the reader could normalise it.
    std::optional<base::InfoHash> infoHash;
    std::optional<base::Url> infoURL;
    std::optional<std::int64_t> size;
    std::optional<std::int64_t> seeders;
    std::optional<std::int64_t> peers;
    std::optional<std::int64_t> leechers;
    std::optional<std::int64_t> grabs;
    std::optional<std::int64_t> files;
    std::optional<base::Date> publishDate;
    std::vector<std::int64_t> categories;
    std::optional<std::string> imdbID;
    std::optional<std::int64_t> tvdbID;
    std::optional<std::int64_t> tmdbID;
    std::optional<double> downloadVolumeFactor;
    std::optional<double> uploadVolumeFactor;
    std::optional<double> minimumRatio;
    std::optional<double> minimumSeedTime;
    std::vector<std::string> indexerFlags;
    // The other indexers that returned the same release; filled when duplicates are merged.
    std::vector<base::Uuid> alsoFoundOn;

    // The indexer's UUID in lower case, ":", then the guid.
    std::string id() const;
    bool isFreeleech() const noexcept { return downloadVolumeFactor && *downloadVolumeFactor == 0; }
    // The magnet link to hand to the torrent session: the given one, else one built from the hash.
    std::optional<std::string> effectiveMagnetURI() const;
    // A one-line summary safe for logs: credentials in the download link are masked and a magnet
    // link is never shown.
    std::string description() const;

    static bool isMagnetURI(std::string_view text);

    friend bool operator==(const IndexerRelease&, const IndexerRelease&) = default;
};

void readJson(const base::JsonReader& in, IndexerRelease& out);
void writeJson(base::JsonWriter& out, const IndexerRelease& value);

}  // namespace pellora::core

template <>
struct std::hash<pellora::core::IndexerRelease> {
    std::size_t operator()(const pellora::core::IndexerRelease& release) const noexcept;
};
