// The title comparison key.
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "core/release/ReleaseParser.hpp"

namespace pellora::core {

namespace {

bool isAsciiText(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// The common case: plain ASCII needs no Unicode tables (every character is its own grapheme cluster).
std::string normalizeAscii(std::string_view title) {
    std::string out;
    out.reserve(title.size());
    bool pendingSpace = false;
    for (char ch : title) {
        const char c = (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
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

bool isLetterOrNumber(UChar32 c) {
    return u_isalpha(c) || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

std::string normalizeUnicode(std::string_view title) {
    icu::UnicodeString lowered = icu::UnicodeString::fromUTF8(icu::StringPiece(title.data(), static_cast<std::int32_t>(title.size())));
    lowered.toLower(icu::Locale::getRoot());

    UErrorCode status = U_ZERO_ERROR;
    thread_local std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    icu::UnicodeString result;
    if (!clusters) return normalizeAscii(title);
    clusters->setText(lowered);
    bool pendingSpace = false;
    std::int32_t start = clusters->first();
    for (std::int32_t end = clusters->next(); end != icu::BreakIterator::DONE; start = end, end = clusters->next()) {
        const UChar32 first = lowered.char32At(start);
        const bool single = lowered.moveIndex32(start, 1) == end;
        if (isLetterOrNumber(first)) {
            if (pendingSpace && !result.isEmpty()) result.append(u' ');
            result.append(lowered, start, end - start);
            pendingSpace = false;
        } else if (single && (first == U'\'' || first == U'\u2019' || first == U'.')) {
            continue;
        } else if (single && first == U'&') {
            if (!result.isEmpty()) result.append(u' ');
            result.append(u"and");
            pendingSpace = true;
        } else {
            pendingSpace = true;
        }
    }
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    icu::UnicodeString composed = U_SUCCESS(status) ? nfc->normalize(result, status) : result;
    if (U_FAILURE(status)) composed = result;
    std::string out;
    composed.toUTF8String(out);
    return out;
}

}  // namespace

std::string ReleaseParser::normalizeTitle(std::string_view title) {
    return isAsciiText(title) ? normalizeAscii(title) : normalizeUnicode(title);
}

}  // namespace pellora::core
