/*
 * Turns the events of one streaming XML read into releases. parse checks the start of the body,
 * then ties a FeedDelegate and an XmlEventReader together; the delegate gathers the texts and
 * attributes of the current item in one RawItem and hands it to torznabItemToRelease at the item's
 * end tag. That function picks links, hash, numbers and dates from the raw texts, or gives none,
 * which counts as skipped. After the read, parse weighs the outcome in a fixed order:
 * cancellation, API error, wrong root element, unreadable XML, then the result, which may be
 * partial.
 */
#include "core/indexers/TorznabResultParser.hpp"

#include <algorithm>
#include <unordered_set>

#include "base/InfoHash.hpp"
#include "base/LenientUrl.hpp"
#include "base/Numbers.hpp"
#include "base/Url.hpp"
#include "base/async/Cancellation.hpp"
#include "base/text/Text.hpp"
#include "core/indexers/IndexerError.hpp"
#include "core/indexers/IndexerText.hpp"
#include "core/indexers/TorznabDateParser.hpp"
#include "core/indexers/TorznabXml.hpp"
#include "core/indexers/XmlEventReader.hpp"

namespace pellora::core {

namespace {

using RawItem = TorznabResultParser::RawItem;

std::optional<std::int64_t> int64Attribute(const std::optional<std::string_view>& value) {
    return value ? base::parseInt64(*value) : std::nullopt;
}

// Finds its place by depth: in rss > channel > item the item is at depth 3, its direct children at
// depth 4, and deeper elements set no field of their own. One item is held at a time.
class FeedDelegate final : public XmlEventReader::Handler {
public:
    FeedDelegate(const base::Uuid& id, const std::string& name) : indexerID(id), indexerName(name) {}

    void startElement(std::string_view rawName, const XmlEventReader::Attributes& a) override {
        // Counted before any return and matched by the decrement in endElement, so the root
        // element is at depth 1.
        ++depth;
        if (stopRequested()) return;
        // Text belongs to the element opened last, so whatever came before this tag is dropped.
        text.clear();
        const auto n = localElementName(rawName);
        if (!rootName) {
            rootName = n;
            if (n == "error") {
                // A missing or unreadable code becomes 900. The error is only stored here; parse
                // throws it once the aborted read has returned.
                apiError = {int64Attribute(a["code"]).value_or(900), std::string(a["description"].value_or(""))};
                if (reader != nullptr) reader->abort();
                return;
            }
        }
        if (itemDepth) {
            if (depth != *itemDepth + 1) return;
            if (n == "attr") {
                const auto name = a["name"];
                const auto value = a["value"];
                // firstAttr compares names exactly, so they are lower-cased here. The texts are
                // copied because Expat's attribute memory lasts only for the callback.
                if (name && value) item.attrs.emplace_back(base::toLower(*name), std::string(*value));
            } else if (n == "enclosure") {
                item.enclosureURL = std::string(a["url"].value_or(""));
                item.enclosureLength = std::string(a["length"].value_or(""));
            }
            return;
        }
        if (n == "item" || n == "entry") {
            itemDepth = depth;
            // attrs and categoryTexts are appended to, so the previous item's entries must go
            // first.
            item = RawItem{};
        } else if (n == "response") {
            total = int64Attribute(a["total"]);
            offset = int64Attribute(a["offset"]);
        }
    }

    void characters(std::string_view data) override {
        if (itemDepth && !stopRequested()) text.append(data);
    }

    void endElement(std::string_view rawName) override {
        if (stopped) return;
        if (itemDepth && depth == *itemDepth) {
            if (auto release = torznabItemToRelease(item, indexerID, indexerName, dates)) {
                releases.push_back(std::move(*release));
            } else {
                ++skipped;
            }
            itemDepth.reset();
            // Past the cap the rest is not read: the answer is the partial result gathered so far,
            // so a huge feed cannot hold the search beyond its time-out.
            if (static_cast<std::int64_t>(releases.size()) + skipped >= TorznabResultParser::kMaxItems &&
                reader != nullptr) {
                // Skipped items count towards the cap too: 9,990 releases and 10 skipped items end
                // the read. The abort makes the read report failure, which parse turns into
                // isPartial.
                reader->abort();
            }
        } else if (itemDepth && depth == *itemDepth + 1) {
            // The name comes back lower-cased, so "pubDate" is matched as "pubdate" below.
            const auto n = localElementName(rawName);
            std::string v(base::trimWhitespaceAndNewlines(text));
            if (n == "title") {
                item.title = std::move(v);
            } else if (n == "guid") {
                item.guid = std::move(v);
            } else if (n == "link") {
                item.link = std::move(v);
            } else if (n == "comments") {
                item.comments = std::move(v);
            } else if (n == "size") {
                item.size = std::move(v);
            } else if (n == "pubdate" || n == "published" || n == "updated") {
                // The first non-empty date in document order wins, while a repeated title or guid
                // replaces the earlier one.
                if (item.pubDate.empty()) item.pubDate = std::move(v);
            } else if (n == "category") {
                if (!v.empty()) item.categoryTexts.push_back(std::move(v));
            }
        }
        --depth;
    }

    // Held by reference, so the caller's id and name must outlive the delegate.
    const base::Uuid& indexerID;
    const std::string& indexerName;
    TorznabDateParser dates;
    std::optional<std::string> rootName;
    std::optional<std::pair<std::int64_t, std::string>> apiError;
    std::vector<IndexerRelease> releases;
    std::int64_t skipped = 0;
    std::optional<std::int64_t> total;
    std::optional<std::int64_t> offset;
    std::int64_t depth = 0;
    // Depth of the open item, empty between items; characters stores text only while it is set.
    std::optional<std::int64_t> itemDepth;
    RawItem item;
    std::string text;
    // Set after construction, since the reader itself is built from this delegate.
    XmlEventReader* reader = nullptr;
    const std::atomic<bool>* stop = nullptr;
    // True only for the caller's stop, not for the cap or an API error, so parse can tell a
    // cancellation from a partial read.
    bool stopped = false;

private:
    // Ends the read once the caller has asked it to stop.
    bool stopRequested() {
        // Relaxed order is enough because no other data is read on the strength of this flag.
        if (!stopped && stop != nullptr && stop->load(std::memory_order_relaxed)) {
            stopped = true;
            if (reader != nullptr) reader->abort();
        }
        return stopped;
    }
};

// Gives the first match in document order. The name must be passed in lower case, and the pointer
// is into the item, so it must not outlive it.
const std::string* firstAttr(const RawItem& item, std::string_view name) {
    for (const auto& [key, value] : item.attrs) {
        if (key == name) return &value;
    }
    return nullptr;
}

// Whole numbers are tried first because a double is not exact above 2^53; only a text such as
// "1536.7" goes on to the decimal path. Absent or blank text gives none.
std::optional<std::int64_t> readInteger(const std::string* value) {
    if (value == nullptr) return std::nullopt;
    const auto text = base::trimBlanks(*value);
    if (text.empty()) return std::nullopt;
    if (auto whole = base::parseInt64(text)) return whole;
    const auto decimal = base::parseDouble(text);
    return decimal ? indexertext::truncateToInt64(*decimal) : std::nullopt;
}

std::optional<double> readDecimal(const std::string* value) {
    if (value == nullptr) return std::nullopt;
    return base::parseDouble(base::trimBlanks(*value));
}

std::optional<base::Url> readAddress(std::string_view value) {
    const auto text = base::trimWhitespaceAndNewlines(value);
    if (text.empty()) return std::nullopt;
    return base::parseLenientUrl(text);
}

// Brings an id to "tt" and at least seven digits: "TT12345" loses its prefix, the five digits get
// two zeros, and the result is "tt0012345". Longer ids keep all their digits, and any other
// character gives none.
std::optional<std::string> readIMDb(const std::string* value) {
    if (value == nullptr) return std::nullopt;
    auto text = base::toLower(base::trimBlanks(*value));
    if (text.starts_with("tt")) text.erase(0, 2);
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // The number serves only as a range check that refuses zero; the result is built from the
    // text, so its own leading zeros stay.
    const auto number = base::parseInt64(text, base::SignRule::none);
    if (!number || *number < 1) return std::nullopt;
    return "tt" + std::string(text.size() < 7 ? 7 - text.size() : 0, '0') + text;
}

std::string_view trimmed(std::string_view text) { return base::trimWhitespaceAndNewlines(text); }

}  // namespace

// Settles the links first, since an item without one gives no release, then fills in the details.
// Where a detail has both a Torznab attribute and a plain element, the attribute is tried first.
std::optional<IndexerRelease> torznabItemToRelease(const RawItem& item, const base::Uuid& indexerID,
                                                   const std::string& indexerName, TorznabDateParser& dates) {
    if (item.title.empty()) return std::nullopt;

    std::optional<std::string> magnetText;
    const std::string* magnetAttr = firstAttr(item, "magneturl");
    // The order is the preference: the first text that starts with "magnet:" wins, wherever the
    // feed put it. Only the attribute can be null.
    for (const std::string* candidate : {magnetAttr, &item.link, &item.enclosureURL, &item.guid}) {
        if (candidate == nullptr) continue;
        const auto text = trimmed(*candidate);
        if (!text.empty() && base::startsWithAsciiCaseInsensitive(text, "magnet:")) {
            magnetText = std::string(text);
            break;
        }
    }
    std::optional<std::string> downloadText;
    // The enclosure goes before the link. The guid is not tried here, so a web address found only
    // there does not become a download.
    for (const std::string* candidate : {&item.enclosureURL, &item.link}) {
        const auto text = trimmed(*candidate);
        if (base::startsWithAsciiCaseInsensitive(text, "http://") ||
            base::startsWithAsciiCaseInsensitive(text, "https://")) {
            downloadText = std::string(text);
            break;
        }
    }
    std::optional<base::InfoHash> infoHash;
    if (const auto* hashAttr = firstAttr(item, "infohash")) infoHash = base::InfoHash::parse(*hashAttr);
    // The magnet link is asked only when the attribute is absent or does not parse.
    if (!infoHash && magnetText) infoHash = base::InfoHash::fromMagnet(*magnetText);

    auto magnetURL = magnetText ? readAddress(*magnetText) : std::nullopt;
    auto downloadURL = downloadText ? readAddress(*downloadText) : std::nullopt;
    // With a hash but no address that parsed, a magnet link is built from the hash and the title,
    // so the item is still kept.
    if (!magnetURL && !downloadURL && infoHash) {
        // The title is one query value: "&", "=" and "+" in it must not end it or add parameters.
        magnetURL =
            base::Url::parse("magnet:?xt=" + infoHash->magnetTopic() + "&dn=" + base::percentEncode(item.title));
    }
    if (!magnetURL && !downloadURL) return std::nullopt;

    IndexerRelease release;
    release.indexerID = indexerID;
    release.indexerName = indexerName;
    release.title = item.title;
    // Falls back from guid to link to title; the title was checked above, so the guid is never
    // empty.
    release.guid = !item.guid.empty() ? item.guid : !item.link.empty() ? item.link : item.title;
    release.downloadURL = std::move(downloadURL);
    release.magnetURL = std::move(magnetURL);
    release.infoHash = std::move(infoHash);
    release.infoURL = readAddress(item.comments);
    release.size = readInteger(firstAttr(item, "size"));
    // The fallbacks run only when no number was read: a size of 0 counts as known and is kept.
    if (!release.size) release.size = readInteger(&item.size);
    if (!release.size) release.size = readInteger(&item.enclosureLength);
    release.seeders = readInteger(firstAttr(item, "seeders"));
    release.peers = readInteger(firstAttr(item, "peers"));
    release.leechers = readInteger(firstAttr(item, "leechers"));
    // Derived only when the feed gives no leechers: 12 peers and 9 seeders give 3, while 4 peers
    // and 9 seeders give -5, which is raised to 0. If the subtraction overflows, the value stays
    // unset.
    if (!release.leechers && release.seeders && release.peers) {
        const auto difference = indexertext::checkedSub(*release.peers, *release.seeders);
        if (difference) release.leechers = std::max<std::int64_t>(0, *difference);
    }
    release.grabs = readInteger(firstAttr(item, "grabs"));
    release.files = readInteger(firstAttr(item, "files"));
    if (const auto* published = firstAttr(item, "publishdate")) release.publishDate = dates.date(*published);
    // Also reached when the attribute is there but its date could not be read.
    if (!release.publishDate) release.publishDate = dates.date(item.pubDate);
    // Categories keep their first-seen order; the set keeps the de-duplication linear however
    // many an item lists.
    std::unordered_set<std::int64_t> seenCategories;
    // Text that is not a whole number is passed over. Attributes 5000 and 5040 followed by an
    // element text 5000 give 5000, 5040.
    const auto addCategory = [&](std::string_view text) {
        const auto number = base::parseInt64(base::trimBlanks(text));
        if (number && seenCategories.insert(*number).second) release.categories.push_back(*number);
    };
    for (const auto& [name, value] : item.attrs) {
        if (name == "category") addCategory(value);
    }
    for (const auto& text : item.categoryTexts) addCategory(text);
    const auto* imdb = firstAttr(item, "imdbid");
    // "imdb" is looked up only when there is no "imdbid" attribute at all.
    release.imdbID = readIMDb(imdb != nullptr ? imdb : firstAttr(item, "imdb"));
    release.tvdbID = readInteger(firstAttr(item, "tvdbid"));
    release.tmdbID = readInteger(firstAttr(item, "tmdbid"));
    release.downloadVolumeFactor = readDecimal(firstAttr(item, "downloadvolumefactor"));
    release.uploadVolumeFactor = readDecimal(firstAttr(item, "uploadvolumefactor"));
    release.minimumRatio = readDecimal(firstAttr(item, "minimumratio"));
    release.minimumSeedTime = readDecimal(firstAttr(item, "minimumseedtime"));
    return release;
}

namespace {

// The number of "<item" start tags (an estimate: the parse decides what is an item).
std::size_t itemTagCount(std::string_view body) {
    constexpr std::string_view kTag = "<item";
    std::size_t count = 0;
    for (std::size_t at = body.find(kTag); at != std::string_view::npos; at = body.find(kTag, at + kTag.size())) {
        // The character after the tag name keeps longer names such as "<items>" out of the count;
        // the zero stands in when the body ends right there.
        const char next = at + kTag.size() < body.size() ? body[at + kTag.size()] : '\0';
        if (next == '>' || next == ' ' || next == '\t' || next == '\n' || next == '\r') ++count;
    }
    return count;
}

}  // namespace

TorznabParsedFeed TorznabResultParser::parse(std::string_view body, const base::Uuid& indexerID,
                                             const std::string& indexerName, const std::atomic<bool>* stop) {
    rejectHTMLOrEmptyBody(body);
    FeedDelegate delegate(indexerID, indexerName);
    // Sized once from the item tags, so the large records are not moved again as the list grows.
    delegate.releases.reserve(std::min<std::size_t>(itemTagCount(body), static_cast<std::size_t>(kMaxItems)));
    // Declared after the delegate because it keeps a reference to it; the delegate needs its
    // pointer back before the read starts, or it could not abort.
    XmlEventReader reader(delegate);
    delegate.reader = &reader;
    delegate.stop = stop;
    const bool ok = reader.parse(body);
    // Comes first because a cancelled read also looks like a failed one and would otherwise be
    // returned as partial or reported as bad XML.
    if (delegate.stopped) base::throwCancellation();

    // Must come before the root check, which would refuse the "error" root with a less useful
    // message.
    if (delegate.apiError) throw IndexerError::fromAPIError(delegate.apiError->first, delegate.apiError->second);
    if (delegate.rootName && *delegate.rootName != "rss" && *delegate.rootName != "feed") {
        throw IndexerError::malformedResponse("Expected a Torznab RSS feed but received <" + *delegate.rootName + ">.");
    }
    // Broken XML is an error only when not one item was completed; a single skipped item is enough
    // to return a partial result instead.
    if (!ok && delegate.releases.empty() && delegate.skipped == 0) {
        const auto& reason = reader.errorDescription();
        throw IndexerError::malformedResponse(
            "The search results are not valid XML: " + (reason.empty() ? std::string("unknown error") : reason) + ".");
    }
    return {.releases = std::move(delegate.releases),
            .skippedItems = delegate.skipped,
            .isPartial = !ok,
            .total = delegate.total,
            .offset = delegate.offset};
}

}  // namespace pellora::core
