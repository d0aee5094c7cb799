/*
 * Reduces element names to a form that can be compared without regard to prefix or case, and turns
 * away bodies that are blank or a web page before any XML is parsed.
 */
#include "core/indexers/TorznabXml.hpp"

#include "base/Numbers.hpp"
#include "base/text/Text.hpp"
#include "base/text/Utf8.hpp"
#include "core/indexers/IndexerError.hpp"
#include "core/indexers/IndexerText.hpp"

namespace pellora::core {

namespace tx = indexertext;

std::string localElementName(std::string_view name) {
    std::string_view last;
    std::size_t start = 0;
    while (start <= name.size()) {
        const auto colon = name.find(':', start);
        const auto end = colon == std::string_view::npos ? name.size() : colon;
        // Empty pieces leave the last one standing, so "caps:" gives "caps". A name of colons only
        // has no piece and is returned whole.
        if (end > start) last = name.substr(start, end - start);
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    return base::toLower(last.empty() ? name : last);
}

void rejectHTMLOrEmptyBody(std::string_view body) {
    // The cut at 1024 bytes can split a UTF-8 character, hence the repair.
    const auto head = base::repairUtf8(body.substr(0, 1024));
    const auto text = base::toLower(base::trimWhitespaceAndNewlines(head));
    if (text.empty()) throw IndexerError::malformedResponse("The indexer returned an empty response.");
    // An "<html" further in counts only without "<rss", so a feed that quotes HTML near its start
    // still passes.
    const bool page = text.starts_with("<!doctype html") || text.starts_with("<html") ||
                      (text.find("<html") != std::string::npos && text.find("<rss") == std::string::npos);
    if (page) {
        throw IndexerError::malformedResponse(
            "The indexer returned a web page instead of Torznab XML (a login or bot-protection page?).");
    }
}

}  // namespace pellora::core
