/*
 * Turns a search result into the forms other code needs: an identity, a magnet link, a log line,
 * JSON and a hash value. Reading and writing JSON mirror each other through small helpers for
 * addresses, dates and UUIDs, so a key or unit changed on one side must change on the other. The
 * hash at the end mixes in the same fields that the defaulted equality compares, so equal records
 * hash alike. No state is kept between calls.
 */
#include "core/records/IndexerRelease.hpp"

#include <fmt/format.h>

#include "base/InfoHashJson.hpp"
#include "base/SecretRedactor.hpp"
#include "base/text/Text.hpp"

namespace pellora::core {

std::string IndexerRelease::id() const { return indexerID.lowerText() + ":" + guid; }

// A link the indexer gave wins over one built from the hash. In a built link the title becomes the
// display name, percent-encoded so that an "&" in it is not taken for the start of another
// parameter; such a link names no trackers.
std::optional<std::string> IndexerRelease::effectiveMagnetURI() const {
    if (magnetURL) return magnetURL->toString();
    if (infoHash) return "magnet:?xt=" + infoHash->magnetTopic() + "&dn=" + base::percentEncode(title);
    return std::nullopt;
}

std::string IndexerRelease::description() const {
    std::string link = "no link";
    if (downloadURL) {
        // The download link is tested first, so a release with both links logs the masked download
        // address. One that has only an info hash logs "no link", although a magnet link could be
        // built for it.
        link = base::SecretRedactor::redactQueryValues(downloadURL->toString());
    } else if (magnetURL) {
        link = "magnet";
    }
    return fmt::format("IndexerRelease({}, {}, seeders: {}, {})", title, indexerName,
                       seeders ? std::to_string(*seeders) : std::string("?"), link);
}

// Ignores case and accepts two shapes: the magnet scheme at the start, or a BitTorrent topic
// anywhere in the text. "MAGNET:?dn=x" passes by the first test, and a web address with
// "xt=urn:btih:" in its query by the second.
bool IndexerRelease::isMagnetURI(std::string_view text) {
    const auto lowered = base::toLower(text);
    return lowered.starts_with("magnet:") || lowered.find("xt=urn:btih:") != std::string::npos;
}

namespace {

// Tells a missing address from a bad one: a missing key gives nullopt, while text that does not
// parse fails under the member's own key, so the error points at the field.
std::optional<base::Url> readUrl(const base::JsonReader& in, std::string_view key) {
    const auto text = in.optional<std::string>(key);
    if (!text) return std::nullopt;
    auto url = base::Url::parse(*text);
    if (!url) in.member(key).fail("is not a URL");
    return url;
}

// The number is milliseconds since the Unix epoch, the unit writeJson puts out. A number that
// cannot be turned into a date is an error, not an absent date.
std::optional<base::Date> readDate(const base::JsonReader& in, std::string_view key) {
    const auto milliseconds = in.optional<double>(key);
    if (!milliseconds) return std::nullopt;
    auto date = base::dateFromUnixMilliseconds(*milliseconds);
    if (!date) in.member(key).fail("is not a date");
    return date;
}

base::Uuid readUuidValue(const base::JsonReader& in) {
    const auto uuid = base::Uuid::parse(in.readString());
    // fail() must not return here, because the next line dereferences the UUID without another
    // check.
    if (!uuid) in.fail("is not a UUID");
    return *uuid;
}

void writeUrl(base::JsonWriter& out, std::string_view key, const std::optional<base::Url>& url) {
    if (url) out.member(key, url->toString());
}

}  // namespace

// Fields are assigned straight into the caller's record, so a failure partway leaves it partly
// overwritten; use it only after a normal return.
void readJson(const base::JsonReader& in, IndexerRelease& out) {
    out.indexerID = readUuidValue(in.member("indexerID"));
    out.indexerName = in.required<std::string>("indexerName");
    out.title = in.required<std::string>("title");
    out.guid = in.required<std::string>("guid");
    out.downloadURL = readUrl(in, "downloadURL");
    out.magnetURL = readUrl(in, "magnetURL");
    out.infoHash = in.optional<base::InfoHash>("infoHash");
    out.infoURL = readUrl(in, "infoURL");
    out.size = in.optional<std::int64_t>("size");
    out.seeders = in.optional<std::int64_t>("seeders");
    out.peers = in.optional<std::int64_t>("peers");
    out.leechers = in.optional<std::int64_t>("leechers");
    out.grabs = in.optional<std::int64_t>("grabs");
    out.files = in.optional<std::int64_t>("files");
    out.publishDate = readDate(in, "publishDate");
    out.categories = in.required<std::vector<std::int64_t>>("categories");
    out.imdbID = in.optional<std::string>("imdbID");
    out.tvdbID = in.optional<std::int64_t>("tvdbID");
    out.tmdbID = in.optional<std::int64_t>("tmdbID");
    out.downloadVolumeFactor = in.optional<double>("downloadVolumeFactor");
    out.uploadVolumeFactor = in.optional<double>("uploadVolumeFactor");
    out.minimumRatio = in.optional<double>("minimumRatio");
    out.minimumSeedTime = in.optional<double>("minimumSeedTime");
    out.indexerFlags = in.required<std::vector<std::string>>("indexerFlags");
    // Cleared first because the caller may pass a record that is already filled, and the loop
    // below only appends.
    out.alsoFoundOn.clear();
    for (const auto& element : in.member("alsoFoundOn").elements()) out.alsoFoundOn.push_back(readUuidValue(element));
}

void writeJson(base::JsonWriter& out, const IndexerRelease& value) {
    out.beginObject();
    out.member("indexerID", value.indexerID.upperText());
    out.member("indexerName", value.indexerName);
    out.member("title", value.title);
    out.member("guid", value.guid);
    writeUrl(out, "downloadURL", value.downloadURL);
    writeUrl(out, "magnetURL", value.magnetURL);
    out.optionalMember("infoHash", value.infoHash);
    writeUrl(out, "infoURL", value.infoURL);
    out.optionalMember("size", value.size);
    out.optionalMember("seeders", value.seeders);
    out.optionalMember("peers", value.peers);
    out.optionalMember("leechers", value.leechers);
    out.optionalMember("grabs", value.grabs);
    out.optionalMember("files", value.files);
    if (value.publishDate) out.member("publishDate", base::unixMilliseconds(*value.publishDate));
    out.member("categories", value.categories);
    out.optionalMember("imdbID", value.imdbID);
    out.optionalMember("tvdbID", value.tvdbID);
    out.optionalMember("tmdbID", value.tmdbID);
    out.optionalMember("downloadVolumeFactor", value.downloadVolumeFactor);
    out.optionalMember("uploadVolumeFactor", value.uploadVolumeFactor);
    out.optionalMember("minimumRatio", value.minimumRatio);
    out.optionalMember("minimumSeedTime", value.minimumSeedTime);
    out.member("indexerFlags", value.indexerFlags);
    // UUIDs are written in upper case here and for indexerID, whereas id() uses lower case;
    // compare parsed UUIDs, not these texts.
    std::vector<std::string> others;
    for (const auto& uuid : value.alsoFoundOn) others.push_back(uuid.upperText());
    out.member("alsoFoundOn", others);
}

}  // namespace pellora::core

namespace {

// Mixes one value into the running seed. The seed's own shifted bits take part, so the result
// depends on the order of the calls.
void combine(std::size_t& seed, std::size_t value) noexcept {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <class T>
void combineOptional(std::size_t& seed, const std::optional<T>& value) noexcept {
    // Presence is mixed in before the value, so an unknown count and a count of 0 take different
    // paths: the first adds a single 0, the second adds 1 and then the hash of 0.
    combine(seed, value.has_value());
    if (value) combine(seed, std::hash<T>{}(*value));
}

// 0 and -0 compare equal and must hash alike.
std::size_t hashDouble(double value) noexcept { return std::hash<double>{}(value == 0 ? 0.0 : value); }

}  // namespace

// Must stay in step with operator==: two equal records have to give the same result, so mix in
// nothing that equality ignores. Leaving a field out would only cause more collisions.
std::size_t std::hash<pellora::core::IndexerRelease>::operator()(
    const pellora::core::IndexerRelease& r) const noexcept {
    std::size_t seed = std::hash<pellora::base::Uuid>{}(r.indexerID);
    for (const auto* text : {&r.indexerName, &r.title, &r.guid}) combine(seed, std::hash<std::string>{}(*text));
    for (const auto* url : {&r.downloadURL, &r.magnetURL, &r.infoURL}) {
        combine(seed, url->has_value() ? std::hash<std::string>{}((*url)->toString()) : 0);
    }
    combineOptional(seed, r.infoHash);
    for (const auto* count : {&r.size, &r.seeders, &r.peers, &r.leechers, &r.grabs, &r.files, &r.tvdbID, &r.tmdbID}) {
        combineOptional(seed, *count);
    }
    // An absent date adds 0, which a date at the clock's epoch may add as well. That is a harmless
    // collision, since equality still tells them apart.
    combine(seed, r.publishDate ? std::hash<std::int64_t>{}(r.publishDate->time_since_epoch().count()) : 0);
    for (auto category : r.categories) combine(seed, std::hash<std::int64_t>{}(category));
    combineOptional(seed, r.imdbID);
    for (const auto* factor : {&r.downloadVolumeFactor, &r.uploadVolumeFactor, &r.minimumRatio, &r.minimumSeedTime}) {
        // Absent adds 1 because common standard libraries hash 0.0 to 0; a free download (factor
        // 0) and an unknown factor therefore differ.
        combine(seed, factor->has_value() ? hashDouble(**factor) : 1);
    }
    // Order and repeats count in these lists, just as they do when the vectors are compared.
    for (const auto& flag : r.indexerFlags) combine(seed, std::hash<std::string>{}(flag));
    for (const auto& other : r.alsoFoundOn) combine(seed, std::hash<pellora::base::Uuid>{}(other));
    return seed;
}
