/*
 * Builds Prowlarr endpoint addresses and turns a search answer into releases. The parser reads the
 * whole body as JSON first, then converts the array one result at a time through releaseFrom,
 * which returns absent for entries to skip. The small address and date readers work the same way,
 * so a bad field costs at most its own value or result. Only an answer with the wrong overall
 * shape, an error message from the server or a raised stop flag ends the read with an exception.
 */
#include "core/indexers/ProwlarrResultParser.hpp"

#include <algorithm>

#include "base/Date.hpp"
#include "base/InfoHash.hpp"
#include "base/LenientUrl.hpp"
#include "base/SecretRedactor.hpp"
#include "base/async/Cancellation.hpp"
#include "base/text/Text.hpp"
#include "core/indexers/IndexerError.hpp"
#include "core/indexers/IndexerJson.hpp"
#include "core/indexers/IndexerText.hpp"

namespace pellora::core {

namespace J = IndexerJson;
using nlohmann::json;

// Slashes at the joints are trimmed before "/api/v1/" goes in, so a base path of "/prowlarr/" and
// the endpoint "/search" give "/prowlarr/api/v1/search".
base::Url prowlarrAPIURL(const base::Url& base, std::string_view endpoint,
                         const std::vector<base::UrlQueryItem>& queryItems) {
    const auto scheme = base.lowercaseScheme();
    if ((scheme != "http" && scheme != "https") || !base.host || base.host->empty() || !base.isValid() || base.query ||
        base.fragment || base.userInfo) {
        throw IndexerError::invalidConfiguration(
            "Enter a Prowlarr HTTP or HTTPS address without embedded credentials, a query, or a fragment.");
    }
    auto address = base;
    while (!address.path.empty() && address.path.back() == '/') address.path.pop_back();
    while (!endpoint.empty() && endpoint.front() == '/') endpoint.remove_prefix(1);
    while (!endpoint.empty() && endpoint.back() == '/') endpoint.remove_suffix(1);
    address.path += "/api/v1/" + std::string(endpoint);
    if (!queryItems.empty()) {
        std::string query;
        for (const auto& item : queryItems) {
            if (!query.empty()) query += '&';
            query += base::percentEncode(item.name);
            // An item without a value is written as a bare name; an empty value still gets its
            // "=".
            if (item.value) query += "=" + base::percentEncode(*item.value);
        }
        address.query = std::move(query);
    }
    // The endpoint is appended without encoding, so the finished address has to be validated
    // again.
    if (!address.isValid())
        throw IndexerError::invalidConfiguration("The Prowlarr address couldn't form a valid API URL.");
    return address;
}

bool looksLikeHTML(std::string_view body) { return J::looksLikeHTML(body); }

namespace {

// Yields a value only for an http or https address with a host. That strictness lets releaseFrom
// try the guid as a page address, since an opaque identifier comes back absent.
std::optional<base::Url> webAddress(const json* value) {
    const auto text = J::textValue(value);
    if (!text) return std::nullopt;
    const auto trimmed = base::trimWhitespaceAndNewlines(*text);
    if (trimmed.empty()) return std::nullopt;
    auto url = base::parseLenientUrl(trimmed);
    if (!url) return std::nullopt;
    const auto scheme = url->lowercaseScheme();
    if ((scheme != "http" && scheme != "https") || !url->host || url->host->empty()) return std::nullopt;
    return url;
}

// Text without the magnet scheme is absent, so a web address in the magnet field makes releaseFrom
// fall back to the download link.
std::optional<base::Url> magnetAddress(const json* value) {
    const auto text = J::textValue(value);
    if (!text) return std::nullopt;
    const auto trimmed = base::trimWhitespaceAndNewlines(*text);
    if (!base::startsWithAsciiCaseInsensitive(trimmed, "magnet:")) return std::nullopt;
    return base::parseLenientUrl(trimmed);
}

std::optional<base::Date> dateValue(const json* value) {
    const auto text = J::textValue(value);
    if (!text) return std::nullopt;
    const auto trimmed = base::trimWhitespaceAndNewlines(*text);
    if (trimmed.empty()) return std::nullopt;
    // The two parsers accept different forms, so a timestamp the fractional one refuses gets a
    // second chance with the plain one.
    if (auto date = base::parseIso8601Fractional(trimmed)) return date;
    return base::parseIso8601(trimmed);
}

// A result is usable when it isn't marked as usenet, has a title that isn't blank and offers a
// magnet or web download link.
std::optional<IndexerRelease> releaseFrom(const json& result, const base::Uuid& indexerID) {
    if (const auto protocol = J::textValue(J::member(result, "protocol"))) {
        const auto lowered = base::toLower(*protocol);
        // textValue turns a numeric 2 into "2", so this covers the protocol as a name and as a
        // number. A result without a protocol is kept.
        if (lowered == "usenet" || lowered == "2") return std::nullopt;
    }
    const auto title = base::collapseWhitespace(J::textValue(J::member(result, "title")).value_or(""));
    if (title.empty()) return std::nullopt;
    auto magnetURL = magnetAddress(J::member(result, "magnetUrl"));
    auto downloadURL = webAddress(J::member(result, "downloadUrl"));
    // This is a reference to one of the two optionals, not a copy, so its uses must stay above the
    // moves into the release further down.
    const auto& link = magnetURL ? magnetURL : downloadURL;
    if (!link) return std::nullopt;

    std::vector<std::string> flags;
    // One element that isn't a string makes the whole list ignored, which also leaves the download
    // factor absent.
    if (const auto* list = J::member(result, "indexerFlags");
        list != nullptr && list->is_array() &&
        std::all_of(list->begin(), list->end(), [](const json& flag) { return flag.is_string(); })) {
        for (const auto& flag : *list) {
            auto text = flag.get<std::string>();
            // After an erase the following text has moved to the same offset, so the search
            // resumes there. "G_Freeleech" becomes "Freeleech".
            for (auto at = text.find("G_"); at != std::string::npos; at = text.find("G_", at)) text.erase(at, 2);
            const auto trimmed = base::trimWhitespaceAndNewlines(text);
            if (!trimmed.empty()) flags.emplace_back(trimmed);
        }
    }
    std::optional<double> downloadFactor;
    // Freeleech must match the whole flag and is tested first, so it wins over a "half" flag in
    // the same list. "Halfleech" gives 0.5, and with neither the factor stays absent.
    if (std::any_of(flags.begin(), flags.end(), [](const std::string& f) { return base::toLower(f) == "freeleech"; })) {
        downloadFactor = 0.0;
    } else if (std::any_of(flags.begin(), flags.end(),
                           [](const std::string& f) { return base::toLower(f).find("half") != std::string::npos; })) {
        downloadFactor = 0.5;
    }

    IndexerRelease release;
    release.indexerID = indexerID;
    const auto indexerName = J::textValue(J::member(result, "indexer"));
    release.indexerName = indexerName && !indexerName->empty() ? *indexerName : "Prowlarr";
    release.title = title;
    const auto guid = J::textValue(J::member(result, "guid"));
    // Without a guid the link stands in, so the release still has an identifier. This and the info
    // hash below read the addresses before they are moved away.
    release.guid = guid && !guid->empty() ? *guid : link->toString();
    if (magnetURL) release.infoHash = base::InfoHash::fromMagnet(magnetURL->toString());
    release.infoURL = webAddress(J::member(result, "infoUrl"));
    if (!release.infoURL) release.infoURL = webAddress(J::member(result, "commentUrl"));
    if (!release.infoURL) release.infoURL = webAddress(J::member(result, "guid"));
    release.downloadURL = std::move(downloadURL);
    release.magnetURL = std::move(magnetURL);
    release.size = J::integerValue(J::member(result, "size"));
    release.seeders = J::integerValue(J::member(result, "seeders"));
    release.leechers = J::integerValue(J::member(result, "leechers"));
    // The sum needs both counts: 12 seeders and 3 leechers give 15 peers, while a missing count or
    // an overflow leaves it absent.
    if (release.seeders && release.leechers)
        release.peers = indexertext::checkedAdd(*release.seeders, *release.leechers);
    release.publishDate = dateValue(J::member(result, "publishDate"));
    release.indexerFlags = std::move(flags);
    release.downloadVolumeFactor = downloadFactor;
    return release;
}

}  // namespace

std::vector<IndexerRelease> ProwlarrResultParser::parse(std::string_view body, const base::Uuid& indexerID,
                                                        const std::atomic<bool>* stop) {
    const auto document = J::parse(body);
    if (!document) {
        if (J::looksLikeHTML(body)) {
            throw IndexerError::malformedResponse(
                "Prowlarr returned an HTML page instead of JSON. Check the URL base, reverse proxy, or access "
                "challenge.");
        }
        throw IndexerError::malformedResponse("Prowlarr returned invalid JSON.");
    }
    // An empty array passes this test and gives an empty list, not an error. A single element that
    // isn't an object fails it, and the whole answer is then rejected below.
    if (document->is_array() &&
        std::all_of(document->begin(), document->end(), [](const json& element) { return element.is_object(); })) {
        std::vector<IndexerRelease> releases;
        for (const auto& result : *document) {
            // Relaxed ordering is enough because the flag carries no other data between the
            // threads.
            if (stop != nullptr && stop->load(std::memory_order_relaxed)) base::throwCancellation();
            if (auto release = releaseFrom(result, indexerID)) releases.push_back(std::move(*release));
        }
        return releases;
    }
    // member returns null for an array, so only an object can supply a message. It is redacted
    // first because an API error shows its text to the user.
    if (const auto* message = J::member(*document, "message"); message != nullptr && message->is_string()) {
        throw IndexerError::apiError(900, base::SecretRedactor::redactQueryValues(message->get<std::string>()));
    }
    throw IndexerError::malformedResponse("Prowlarr returned an unexpected search response.");
}

}  // namespace pellora::core
