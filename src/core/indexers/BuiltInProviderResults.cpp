/*
 * Turns the body of a built-in provider's search answer into a list of releases.
 * `parseBuiltInProviderJSON` is the general entry: LimeTorrents goes to an HTML table reader,
 * while the others are parsed as JSON, narrowed to their result array and converted item by item.
 * A body that cannot be recognised as a whole throws a malformed-response error, but a single row
 * without a title or a usable link is just left out. Both loops poll the optional stop flag once
 * per row and end by throwing the cancellation. Missing numbers and dates stay absent in the
 * release and do not reject it.
 */
#include "core/indexers/BuiltInProviderResults.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include <unicode/calendar.h>
#include <unicode/timezone.h>

#include "base/InfoHash.hpp"
#include "base/LenientUrl.hpp"
#include "base/Numbers.hpp"
#include "base/async/Cancellation.hpp"
#include "base/text/Text.hpp"
#include "base/text/Unicode.hpp"
#include "base/text/Utf8.hpp"
#include "core/indexers/HtmlText.hpp"
#include "core/indexers/IndexerError.hpp"
#include "core/indexers/IndexerJson.hpp"
#include "core/indexers/IndexerText.hpp"

namespace pellora::core {

namespace J = IndexerJson;
using nlohmann::json;

namespace {

// The order of `names` is the order of preference. A blank value counts as missing, so {"title": "
// ", "name": "X"} yields "X" for title, name.
std::optional<std::string> firstTextValue(const json& object, std::initializer_list<std::string_view> names) {
    for (auto name : names) {
        const auto text = J::textValue(J::member(object, name));
        if (!text) continue;
        const auto trimmed = base::trimWhitespaceAndNewlines(*text);
        if (!trimmed.empty()) return std::string(trimmed);
    }
    return std::nullopt;
}

// Zero is a value like any other here: a "size_bytes" of 0 wins over a later "size".
std::optional<std::int64_t> firstIntegerValue(const json& object, std::initializer_list<std::string_view> names) {
    for (auto name : names) {
        if (auto value = J::integerValue(J::member(object, name))) return value;
    }
    return std::nullopt;
}

// Relaxed order is enough because only the flag itself is read, with no other data published
// through it. A null pointer means the caller cannot stop the work.
void throwIfStopped(const std::atomic<bool>* stop) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) base::throwCancellation();
}

// An empty array passes, so a search without hits gives an empty list and no error. One element
// that is not an object rejects the whole array.
bool isArrayOfObjects(const json* value) {
    return value != nullptr && value->is_array() &&
           std::all_of(value->begin(), value->end(), [](const json& element) { return element.is_object(); });
}

// Finds the array of result items in the shape each provider uses; null means the answer does not
// have that shape. For pirateBay the pointer is the document itself, so the document must outlive
// its use.
const json* resultObjects(const json& document, BuiltInProvider provider) {
    switch (provider) {
        case BuiltInProvider::pirateBay:
            return isArrayOfObjects(&document) ? &document : nullptr;
        case BuiltInProvider::solidTorrents: {
            const auto* success = J::member(document, "success");
            // Only a JSON true counts: a missing member, false, 1 or "true" makes the whole answer
            // unreadable, even if results are present.
            if (success == nullptr || !success->is_boolean() || !success->get<bool>()) return nullptr;
            const auto* results = J::member(document, "results");
            return isArrayOfObjects(results) ? results : nullptr;
        }
        case BuiltInProvider::eztv:
        case BuiltInProvider::torrentProject:
        case BuiltInProvider::torrentsCSV: {
            const auto* torrents = J::member(document, "torrents");
            return isArrayOfObjects(torrents) ? torrents : nullptr;
        }
        // This provider answers with HTML, which `parseBuiltInProviderJSON` handles before it gets
        // here.
        case BuiltInProvider::limeTorrents:
            return nullptr;
    }
    return nullptr;
}

// Converts one item, trying the member names that different providers use for the same fact. It
// returns nothing when the title is blank, when the hash is the all-zero placeholder, or when
// neither a magnet nor a web download link can be had.
std::optional<IndexerRelease> releaseFromJSONItem(const json& item, const base::Uuid& recordID,
                                                  const std::string& recordName, const base::Url& baseURL) {
    const auto title = base::collapseWhitespace(firstTextValue(item, {"title", "name", "filename"}).value_or(""));
    if (title.empty()) return std::nullopt;
    const auto hashText = firstTextValue(item, {"infohash", "info_hash", "hash"});
    std::optional<base::InfoHash> infoHash = hashText ? base::InfoHash::parse(*hashText) : std::nullopt;
    const auto magnetText = firstTextValue(item, {"magnet_url", "magnetUrl", "magnet"});
    auto magnetURL = magnetText ? validMagnetURL(*magnetText) : std::nullopt;
    // A provider's "no results" placeholder row carries an info hash of zeros: it is no release.
    const auto isZeros = [](const std::optional<base::InfoHash>& hash) {
        return hash && hash->hex().find_first_not_of('0') == std::string::npos;
    };
    // The magnet is checked as well because an item may carry its hash only there. This has to
    // precede the next step, which would otherwise build a magnet from the zero hash.
    if (isZeros(infoHash) || (magnetURL && isZeros(base::InfoHash::fromMagnet(magnetURL->toString()))))
        return std::nullopt;
    // A valid magnet from the provider is kept as it is; one is built only when it is missing or
    // was refused.
    if (!magnetURL && infoHash) magnetURL = magnetURLFromInfoHash(*infoHash, title);
    const auto downloadText = firstTextValue(item, {"downloadUrl", "download_url", "url"});
    auto downloadURL = downloadText ? resolveWebURL(*downloadText, baseURL) : std::nullopt;
    if (!magnetURL && !downloadURL) return std::nullopt;

    IndexerRelease release;
    release.indexerID = recordID;
    release.title = title;
    release.size = firstIntegerValue(item, {"size_bytes", "size"});
    release.seeders = firstIntegerValue(item, {"seeders", "seeds"});
    release.peers = firstIntegerValue(item, {"peers"});
    release.leechers = firstIntegerValue(item, {"leechers", "leech"});
    // Here peers counts seeders and leechers together: 12 peers with 9 seeders give 3 leechers.
    // Inconsistent counts such as 5 peers with 8 seeders give 0, and an overflowing difference
    // leaves the field absent.
    if (!release.leechers && release.peers && release.seeders) {
        const auto difference = indexertext::checkedSub(*release.peers, *release.seeders);
        if (difference) release.leechers = std::max<std::int64_t>(0, *difference);
    }
    // Integers are taken as Unix seconds and tried before texts. "publishDate" is in both lists
    // because it may hold either form.
    if (const auto seconds = firstIntegerValue(item, {"date_released_unix", "created_unix", "added", "publishDate"})) {
        release.publishDate = base::dateFromUnixSeconds(static_cast<double>(*seconds));
    } else if (const auto text = firstTextValue(item, {"createdAt", "updatedAt", "publishDate", "created"})) {
        release.publishDate = parseAbsoluteDate(*text);
    }
    const auto infoText = firstTextValue(item, {"infoUrl", "info_url", "detailsUrl"});
    release.infoURL = infoText ? resolveWebURL(*infoText, baseURL) : std::nullopt;
    // The identifier falls back from the provider's own to the hash, the magnet and last the
    // title. `infoHash` still holds only what the item stated; filling it from the magnet before
    // this point would change the identifier of items that carry just a magnet.
    if (auto guid = firstTextValue(item, {"id", "guid"})) {
        release.guid = std::move(*guid);
    } else if (infoHash) {
        release.guid = infoHash->hex();
    } else if (magnetURL) {
        release.guid = magnetURL->toString();
    } else {
        release.guid = title;
    }
    release.indexerName = firstTextValue(item, {"indexer"}).value_or(recordName);
    // Must run before `magnetURL` is moved into the release below.
    if (!infoHash && magnetURL) infoHash = base::InfoHash::fromMagnet(magnetURL->toString());
    // The reverse of the step above: 9 seeders and 3 leechers give 12 peers. It cannot feed on a
    // derived leecher count, since that one is made only when peers is present.
    if (!release.peers && release.seeders && release.leechers) {
        release.peers = indexertext::checkedAdd(*release.seeders, *release.leechers);
    }
    release.infoHash = std::move(infoHash);
    release.magnetURL = std::move(magnetURL);
    release.downloadURL = std::move(downloadURL);
    return release;
}

// "\s" of the age patterns: tab, line feed, form feed, carriage return and every separator.
bool isPatternSpace(char32_t c) { return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || base::isSeparator(c); }

// Moves `now` by calendar fields, not by fixed lengths: one month back from 31 March lands on the
// last day of February, and a day back keeps the wall-clock time across a daylight-saving change.
// Without `timeZone`, ICU's default zone applies.
std::optional<base::Date> calendarAdd(base::Date now, UCalendarDateFields field, std::int64_t amount,
                                      std::optional<std::string_view> timeZone) {
    // ICU takes the amount as a 32-bit integer, so a larger one is refused here before the cast
    // could change it.
    if (amount > INT32_MAX || amount < INT32_MIN) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(
        timeZone
            ? icu::Calendar::createInstance(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                                timeZone->data(), static_cast<std::int32_t>(timeZone->size())))),
                                            status)
            : icu::Calendar::createInstance(status));
    if (U_FAILURE(status) || !calendar) return std::nullopt;
    const auto micros = now.time_since_epoch().count();
    // Rounds down also before 1970, where integer division would round towards zero: -1500 µs
    // gives -1 - 1 = -2 ms. The remainder is then -1500 + 2000 = 500 µs, so it stays within 0 to
    // 999.
    const auto millis = micros / 1000 - (micros % 1000 < 0 ? 1 : 0);
    calendar->setTime(static_cast<UDate>(millis), status);
    calendar->add(field, static_cast<std::int32_t>(amount), status);
    const UDate result = calendar->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    const auto date = base::dateFromUnixMilliseconds(result);
    if (!date) return std::nullopt;
    // ICU worked in milliseconds; this puts back the microseconds cut off above.
    return *date + std::chrono::microseconds(micros - millis * 1000);
}

// Reads "yesterday" or a text such as "3 Days ago", in either case of letters: digits "3", unit
// "days" reduced to "day", so the calendar moves by -3 days. Units outside the table, such as
// minutes or weeks, and anything after "ago" give no date.
std::optional<base::Date> relativeAge(std::string_view raw, base::Date now, std::optional<std::string_view> timeZone) {
    const auto text = base::toLower(base::trimWhitespaceAndNewlines(raw));
    if (text == "yesterday") return calendarAdd(now, UCAL_DATE, -1, timeZone);
    // number, white space, unit, white space, "ago", and nothing else
    std::size_t i = 0;
    std::string digits;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') digits += text[i++];
    if (digits.empty()) return std::nullopt;
    // Returns the position after a run of white space, decoding whole characters so that
    // separators longer than one byte are skipped completely. A result equal to `from` means there
    // was none, which the code below refuses both before the unit and before "ago".
    const auto skipSpaces = [&](std::size_t from) {
        std::size_t at = from;
        while (at < text.size()) {
            std::size_t next = at;
            if (!isPatternSpace(base::decodeUtf8(text, next))) break;
            at = next;
        }
        return at;
    };
    std::size_t j = skipSpaces(i);
    if (j == i) return std::nullopt;
    std::size_t wordEnd = j;
    while (wordEnd < text.size() && text[wordEnd] >= 'a' && text[wordEnd] <= 'z') ++wordEnd;
    std::string unit = text.substr(j, wordEnd - j);
    // Singular and plural are treated alike, whatever the number: "1 hours" reads as "1 hour".
    if (unit.ends_with('s')) unit.pop_back();
    const std::size_t k = skipSpaces(wordEnd);
    if (k == wordEnd || text.substr(k) != "ago") return std::nullopt;
    const auto amount = base::parseInt64(digits, base::SignRule::none);
    if (!amount) return std::nullopt;
    static constexpr std::array<std::pair<std::string_view, UCalendarDateFields>, 4> units = {
        {{"hour", UCAL_HOUR}, {"day", UCAL_DATE}, {"month", UCAL_MONTH}, {"year", UCAL_YEAR}}};
    for (const auto& [name, field] : units) {
        // `digits` holds no sign, so the amount is not negative and negating it cannot overflow.
        // An amount such as 3000000000 passes to `calendarAdd`, which refuses it.
        if (unit == name) return calendarAdd(now, field, -*amount, timeZone);
    }
    return std::nullopt;
}

}  // namespace

// A magnet without a readable info hash is refused even when it parses as a URL. The scheme may be
// in upper or lower case.
std::optional<base::Url> validMagnetURL(std::string_view text) {
    if (!base::startsWithAsciiCaseInsensitive(text, "magnet:")) return std::nullopt;
    auto url = base::parseLenientUrl(text);
    if (!url || !base::InfoHash::fromMagnet(text)) return std::nullopt;
    return url;
}

// The hash in "xt" identifies the torrent and the title in "dn" is only a display name. No tracker
// is added, so a client has to find peers by the hash.
base::Url magnetURLFromInfoHash(const base::InfoHash& hash, std::string_view title) {
    base::Url url;
    url.scheme = "magnet";
    url.query = "xt=" + base::percentEncode(hash.magnetTopic(), base::UrlCharset::queryItem) +
                "&dn=" + base::percentEncode(title);
    return url;
}

std::optional<base::Url> resolveWebURL(std::string_view text, const base::Url& base) {
    const auto reference = base::parseLenientUrl(text);
    if (!reference) return std::nullopt;
    auto resolved = base.resolve(*reference);
    // The scheme is checked after resolving, because a relative link has none of its own. An
    // absolute link with another scheme, such as magnet, is refused here.
    const auto scheme = resolved.lowercaseScheme();
    if ((scheme != "http" && scheme != "https") || !resolved.host || resolved.host->empty() || !resolved.isValid()) {
        return std::nullopt;
    }
    return resolved;
}

// Tries ISO 8601 with fractions, then without, then the plain form with a space between date and
// time. The first that fits wins; a blank text gives none.
std::optional<base::Date> parseAbsoluteDate(std::string_view raw) {
    const auto text = base::trimWhitespaceAndNewlines(raw);
    if (text.empty()) return std::nullopt;
    if (auto date = base::parseIso8601Fractional(text)) return date;
    if (auto date = base::parseIso8601(text)) return date;
    // Static, so the pattern is built once, by the first call that gets this far.
    static const base::DatePattern plain("yyyy-MM-dd HH:mm:ss");
    return plain.parse(text);
}

// Days, months and years are counted in ICU's default time zone, so the result can depend on the
// machine's settings.
std::optional<base::Date> parseRelativeAge(std::string_view text, base::Date now) {
    return relativeAge(text, now, std::nullopt);
}

// With a named zone the result no longer depends on the default one.
std::optional<base::Date> parseRelativeAge(std::string_view text, base::Date now, std::string_view timeZone) {
    return relativeAge(text, now, timeZone);
}

// Reads the result table row by row. A row becomes a release only with a download link that
// resolves and a titled detail link, which also passes over header and layout rows.
std::vector<IndexerRelease> parseLimeTorrentsPage(std::string_view body, const base::Uuid& recordID,
                                                  const std::string& recordName, const base::Url& baseURL,
                                                  base::Date now, const std::atomic<bool>* stop) {
    const auto page = base::repairUtf8(body);
    std::vector<IndexerRelease> releases;
    for (const auto row : HtmlText::elementBlocks(page, "tr")) {
        throwIfStopped(stop);
        struct Anchor {
            std::string address;
            std::string text;
        };
        std::vector<Anchor> anchors;
        for (const auto anchor : HtmlText::elementBlocks(row, "a")) {
            const auto href = HtmlText::attributeValue(anchor, "href");
            if (!href) continue;
            anchors.push_back({HtmlText::decodeHTMLEntities(*href), HtmlText::htmlToText(anchor)});
        }
        // The download link may have ".torrent" anywhere, for instance before a query, while the
        // detail link must end in ".html". The first match of each is used; the detail link's text
        // becomes the title.
        const auto torrent = std::find_if(anchors.begin(), anchors.end(), [](const Anchor& a) {
            return base::toLower(a.address).find(".torrent") != std::string::npos;
        });
        const auto detail = std::find_if(anchors.begin(), anchors.end(),
                                         [](const Anchor& a) { return base::toLower(a.address).ends_with(".html"); });
        if (torrent == anchors.end() || detail == anchors.end() || detail->text.empty()) continue;
        auto downloadURL = resolveWebURL(torrent->address, baseURL);
        if (!downloadURL) continue;

        std::vector<std::string> cells;
        for (const auto cell : HtmlText::elementBlocks(row, "td")) cells.push_back(HtmlText::htmlToText(cell));
        IndexerRelease release;
        release.indexerID = recordID;
        release.indexerName = recordName;
        release.title = detail->text;
        release.guid = detail->address;
        release.downloadURL = std::move(downloadURL);
        release.infoURL = resolveWebURL(detail->address, baseURL);
        // Cells are read by position: age, size, seeders, leechers, after the name in cell 0. Each
        // has its own length check, so a short row keeps what it has and leaves the rest absent.
        if (cells.size() >= 2) release.publishDate = relativeAge(cells[1], now, std::nullopt);
        if (cells.size() >= 3) release.size = HtmlText::parseHumanSize(cells[2]);
        if (cells.size() >= 4) release.seeders = HtmlText::parseCount(cells[3]);
        if (cells.size() >= 5) release.leechers = HtmlText::parseCount(cells[4]);
        if (release.seeders && release.leechers) {
            release.peers = indexertext::checkedAdd(*release.seeders, *release.leechers);
        }
        releases.push_back(std::move(release));
    }
    // An empty list is believed only when the page carries one of the phrases of a real result
    // page. Otherwise a block or error page would look like a search without hits.
    if (releases.empty()) {
        const auto lowered = base::toLower(page);
        if (lowered.find("search results") == std::string::npos && lowered.find("no torrents") == std::string::npos) {
            throw IndexerError::malformedResponse(
                "LimeTorrents didn't return its search results. The site may be blocking Pellora.");
        }
    }
    return releases;
}

// `now` is needed only for the relative ages of LimeTorrents; the JSON providers give absolute
// dates.
std::vector<IndexerRelease> parseBuiltInProviderJSON(std::string_view body, BuiltInProvider provider,
                                                     const base::Uuid& recordID, const std::string& recordName,
                                                     const base::Url& baseURL, base::Date now,
                                                     const std::atomic<bool>* stop) {
    if (provider == BuiltInProvider::limeTorrents) {
        return parseLimeTorrentsPage(body, recordID, recordName, baseURL, now, stop);
    }
    const auto document = J::parse(body);
    if (!document) {
        // This only picks the clearer message; a body that is not JSON fails either way.
        if (J::looksLikeHTML(body)) {
            throw IndexerError::malformedResponse(recordName + " returned a web page instead of its search data.");
        }
        throw IndexerError::malformedResponse(recordName + " returned invalid JSON.");
    }
    const auto* results = resultObjects(*document, provider);
    if (results == nullptr) {
        if (provider == BuiltInProvider::torrentProject) {
            throw IndexerError::malformedResponse(
                "TorrentProject's search API returned an unsupported response. The listed endpoint may be obsolete.");
        }
        throw IndexerError::malformedResponse(std::string(name(provider)) +
                                              " returned a response Pellora couldn't read.");
    }
    std::vector<IndexerRelease> releases;
    for (const auto& item : *results) {
        throwIfStopped(stop);
        // Unusable items are skipped one by one, so an answer made up only of such items yields an
        // empty list, not an error.
        if (auto release = releaseFromJSONItem(item, recordID, recordName, baseURL))
            releases.push_back(std::move(*release));
    }
    return releases;
}

}  // namespace pellora::core
