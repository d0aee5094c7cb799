#pragma once
// Reads a Torznab search answer (RSS or Atom with Torznab attributes, or the Torznab error document)
// into indexer releases, in one streaming pass. A document cut off after complete items, or longer
// than kMaxItems items, comes back partial with those items. Keeps no shared state; any thread.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Uuid.hpp"
#include "core/records/IndexerRelease.hpp"

namespace pellora::core {

struct TorznabParsedFeed {
    std::vector<IndexerRelease> releases;
    // Complete items that gave no release.
    std::int64_t skippedItems = 0;
    // The XML broke off part-way; the releases gathered until then are returned.
    bool isPartial = false;
    std::optional<std::int64_t> total;
    std::optional<std::int64_t> offset;

    friend bool operator==(const TorznabParsedFeed&, const TorznabParsedFeed&) = default;
};

class TorznabDateParser;

namespace TorznabResultParser {

// An item's raw texts, as gathered from its direct children.
struct RawItem {
    std::string title;
    std::string guid;
    std::string link;
    std::string comments;
    std::string pubDate;
    std::string size;
    std::vector<std::string> categoryTexts;
    std::string enclosureURL;
    std::string enclosureLength;
    // Torznab attributes in document order, names lower-cased.
    std::vector<std::pair<std::string, std::string>> attrs;
};

// Items read from one answer at most; a longer feed comes back partial with the first ones.
inline constexpr std::int64_t kMaxItems = 10000;

// Throws IndexerError. Once `stop` is raised (by another thread) the read ends at the next element
// and throws the cancellation error.
TorznabParsedFeed parse(std::string_view body, const base::Uuid& indexerID, const std::string& indexerName,
                        const std::atomic<bool>* stop = nullptr);

}  // namespace TorznabResultParser

// One finished item as a release, or none when it has no title or no usable link.
std::optional<IndexerRelease> torznabItemToRelease(const TorznabResultParser::RawItem& item,
                                                   const base::Uuid& indexerID, const std::string& indexerName,
                                                   TorznabDateParser& dates);

}  // namespace pellora::core
