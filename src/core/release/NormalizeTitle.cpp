// The title comparison key.
#include "core/release/ReleaseParser.hpp"

#include "base/text/Text.hpp"
#include "base/text/Unicode.hpp"
#include "base/text/Utf8.hpp"

namespace pellora::core {

namespace {

// The common case: plain ASCII needs no Unicode tables (every character is its own grapheme cluster).
std::string normalizeAscii(std::string_view title) {
    std::string out;
    out.reserve(title.size());
    bool pendingSpace = false;
    for (char ch : title) {
        const char c = base::toAsciiLower(ch);
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            if (pendingSpace && !out.empty()) out += ' ';
            out += c;
            pendingSpace = false;
        } else if (c == '\'' || c == '.') {
            continue;
        } else if (c == '&') {
            if (!out.empty()) out += ' ';
            out += "and";
            pendingSpace = true;
        } else {
            pendingSpace = true;
        }
    }
    return out;
}

// Reads by user-perceived character: a letter with its combining marks stays one unit, and NFC at the
// end makes canonically equivalent titles byte-equal.
std::string normalizeUnicode(std::string_view title) {
    const std::string lowered = base::toLower(base::repairUtf8(title));
    std::string out;
    out.reserve(lowered.size());
    bool pendingSpace = false;
    for (std::string_view cluster : base::graphemeClusters(lowered)) {
        std::size_t offset = 0;
        const char32_t first = base::decodeUtf8(cluster, offset);
        const bool single = offset == cluster.size();
        if (base::isLetterOrNumber(first)) {
            if (pendingSpace && !out.empty()) out += ' ';
            out += cluster;
            pendingSpace = false;
        } else if (single && (first == U'\'' || first == U'\u2019' || first == U'.')) {
            continue;
        } else if (single && first == U'&') {
            if (!out.empty()) out += ' ';
            out += "and";
            pendingSpace = true;
        } else {
            pendingSpace = true;
        }
    }
    return base::toNfc(out);
}

}  // namespace

std::string ReleaseParser::normalizeTitle(std::string_view title) {
    return base::isAscii(title) ? normalizeAscii(title) : normalizeUnicode(title);
}

}  // namespace pellora::core
