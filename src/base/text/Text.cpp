/*
 * Implements the UTF-8 text operations, mostly as a shortcut for ASCII followed by an ICU call
 * that works on the UTF-8 bytes. Normalisation, case mapping, trimming and cluster walking each
 * have one private helper, which the public functions call with a normaliser, a mapping, a
 * predicate or a callback. Normalisers and collators are built on first use and shared by all
 * threads, while the break iterator is kept per thread because walking a text changes it. When ICU
 * reports an error while normalising or mapping case, the input comes back unchanged.
 */
#include "base/text/Text.hpp"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include "base/text/Unicode.hpp"
#include "base/text/Utf8.hpp"

namespace pellora::base {
namespace {

// The root locale's ID for ICU's C-string locale parameters ("" is root; nullptr would be the
// process default, which is exactly what must never be used).
constexpr const char* kRootLocale = "";

// Views the bytes without copying, so `s` must outlive the piece. The length is narrowed to 32
// bits, which limits a text to 2147483647 bytes.
icu::StringPiece piece(std::string_view s) { return icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())); }

// The static is initialised once even when threads race for the first call. ICU owns the instance,
// so it is held by a raw pointer and never deleted.
const icu::Normalizer2& nfc() {
    static const icu::Normalizer2* instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
        return U_SUCCESS(status) ? n : nullptr;
    }();
    return *instance;
}

const icu::Normalizer2& nfd() {
    static const icu::Normalizer2* instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* n = icu::Normalizer2::getNFDInstance(status);
        return U_SUCCESS(status) ? n : nullptr;
    }();
    return *instance;
}

std::string normalize(const icu::Normalizer2& normalizer, std::string_view text) {
    if (isAscii(text)) return std::string(text);
    std::string out;
    // Only a starting size: NFD can grow the text, as "é" goes from two bytes to three ("e" plus
    // U+0301).
    out.reserve(text.size());
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    normalizer.normalizeUTF8(0, piece(text), sink, nullptr, status);
    // Drops whatever ICU had already written to `out`, so a caller never gets half a text.
    if (U_FAILURE(status)) return std::string(text);
    return out;
}

// `map` receives the input, the sink and the status, so lower-casing, upper-casing and folding
// share the buffer and the error handling.
template <typename Map>
std::string mapCase(std::string_view text, Map map) {
    std::string out;
    out.reserve(text.size());
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    map(piece(text), sink, status);
    if (U_FAILURE(status)) return std::string(text);
    return out;
}

// Returns a view into `text` and decodes only at the two ends, so the cost depends on what is
// trimmed and not on the length.
template <typename Pred>
std::string_view trimIf(std::string_view text, Pred pred) noexcept {
    // From the front: decode forwards.
    std::size_t begin = 0;
    while (begin < text.size()) {
        // decodeUtf8 moves `next` past the scalar it reads; `begin` follows only once the
        // predicate has accepted that scalar.
        std::size_t next = begin;
        if (!pred(decodeUtf8(text, next))) break;
        begin = next;
    }
    // From the back: step to the start of the last scalar (continuation bytes are 10xxxxxx).
    std::size_t end = text.size();
    // Stopping at `begin` matters when every scalar matched: the first loop then left begin == end
    // and the result is empty.
    while (end > begin) {
        std::size_t start = end - 1;
        // For a trailing U+00A0 (bytes C2 A0), `start` steps back from A0 to C2. The limit of four
        // bytes is the longest UTF-8 sequence.
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) {
            --start;
        }
        std::size_t after = start;
        const char32_t c = decodeUtf8(text, after);
        // If decoding does not finish exactly at `end`, these bytes are not one whole scalar, and
        // trimming stops instead of cutting into them.
        if (after != end || !pred(c)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

// One character break iterator per thread: creating one loads rule data, and they are not
// thread-safe.
icu::BreakIterator* characterBreaks() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) it.reset();
        return it;
    }();
    return iterator.get();
}

// Calls f(begin, end) for each grapheme cluster until f returns false.
template <typename F>
void forEachCluster(std::string_view text, F&& f) {
    if (text.empty()) return;
    if (isAscii(text)) {
        // In ASCII only CR LF forms a cluster of more than one scalar.
        for (std::size_t i = 0; i < text.size();) {
            // "a\r\nb" is reported as 0-1, 1-3 and 3-4.
            const std::size_t len = (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            if (!f(i, i + len)) return;
            i += len;
        }
        return;
    }
    icu::BreakIterator* it = characterBreaks();
    UErrorCode status = U_ZERO_ERROR;
    // Opening the bytes as a UText makes the iterator report UTF-8 byte offsets, which callers can
    // pass straight to substr.
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
    if (it == nullptr || U_FAILURE(status)) {
        utext_close(ut);
        forEachScalar(text, [&](char32_t, std::size_t b, std::size_t e) { f(b, e); });
        return;
    }
    it->setText(ut, status);
    std::int32_t begin = it->first();
    for (std::int32_t end = it->next(); end != icu::BreakIterator::DONE; end = it->next()) {
        // Leaves by break and not by return, so the detaching and closing below still run.
        if (!f(static_cast<std::size_t>(begin), static_cast<std::size_t>(end))) break;
        begin = end;
    }
    // Detach the iterator from the text before the text goes away.
    UText* empty = utext_openUTF8(nullptr, "", 0, &status);
    it->setText(empty, status);
    utext_close(empty);
    utext_close(ut);
}

const icu::Collator* numericCollator() {
    static const std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) return std::unique_ptr<icu::Collator>();
        c->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        c->setStrength(icu::Collator::TERTIARY);
        return c;
    }();
    return collator.get();
}

// Strength and attributes belong to the collator object, so this ordering needs its own instance
// beside numericCollator.
const icu::Collator* caseInsensitiveNumericCollator() {
    static const std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) return std::unique_ptr<icu::Collator>();
        c->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        // Canonically equivalent texts must compare equal even when not in NFC.
        c->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
        c->setStrength(icu::Collator::SECONDARY);
        if (U_FAILURE(status)) return std::unique_ptr<icu::Collator>();
        return c;
    }();
    return collator.get();
}

}  // namespace

std::string toNfc(std::string_view text) { return normalize(nfc(), text); }
std::string toNfd(std::string_view text) { return normalize(nfd(), text); }

// An ICU error also gives false, so false means "not known to be NFC"; a caller that then
// normalises loses only time.
bool isNfc(std::string_view text) {
    if (isAscii(text)) return true;
    UErrorCode status = U_ZERO_ERROR;
    const bool result = nfc().isNormalizedUTF8(piece(text), status);
    return U_SUCCESS(status) && result;
}

std::string toLower(std::string_view text) {
    if (isAscii(text)) return toAsciiLower(text);
    // The whole text goes to ICU at once because lower-casing can depend on neighbours: a capital
    // sigma at the end of a word becomes "ς", elsewhere "σ".
    return mapCase(text, [](icu::StringPiece s, icu::ByteSink& sink, UErrorCode& status) {
        icu::CaseMap::utf8ToLower(kRootLocale, 0, s, sink, nullptr, status);
    });
}

std::string toUpper(std::string_view text) {
    if (isAscii(text)) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return out;
    }
    // One scalar can become several: "ß" gives "SS".
    return mapCase(text, [](icu::StringPiece s, icu::ByteSink& sink, UErrorCode& status) {
        icu::CaseMap::utf8ToUpper(kRootLocale, 0, s, sink, nullptr, status);
    });
}

std::string foldCase(std::string_view text) {
    if (isAscii(text)) return toAsciiLower(text);
    return mapCase(text, [](icu::StringPiece s, icu::ByteSink& sink, UErrorCode& status) {
        // The default option leaves out the Turkic mappings, so "I" folds to a plain "i".
        icu::CaseMap::utf8Fold(U_FOLD_CASE_DEFAULT, s, sink, nullptr, status);
    });
}

std::string toAsciiLower(std::string_view text) {
    std::string out(text);
    // Calls the char overload. Bytes of multi-byte sequences are 0x80 or above, so they pass
    // through unchanged.
    for (char& c : out) c = toAsciiLower(c);
    return out;
}

bool equalsAsciiCaseInsensitive(std::string_view a, std::string_view b) noexcept {
    // Enough as a first test, because changing ASCII case never changes the length.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = toAsciiLower(a[i]);
        const char y = toAsciiLower(b[i]);
        if (x != y) return false;
    }
    return true;
}

bool startsWithAsciiCaseInsensitive(std::string_view text, std::string_view prefix) noexcept {
    // The size test comes first so that substr yields a full-length piece; an empty prefix matches
    // any text.
    return text.size() >= prefix.size() && equalsAsciiCaseInsensitive(text.substr(0, prefix.size()), prefix);
}

std::string foldCaseAndDiacritics(std::string_view text) {
    if (isAscii(text)) return toAsciiLower(text);
    // Fold first: folding can itself produce combining marks (U+0130 folds to "i" + U+0307).
    const std::string decomposed = toNfd(foldCase(text));
    std::string stripped;
    stripped.reserve(decomposed.size());
    forEachScalar(decomposed, [&](char32_t c, std::size_t begin, std::size_t end) {
        // Both tests are needed: some nonspacing marks are not diacritics, such as certain
        // Devanagari vowel signs, and must stay.
        const bool diacritic = generalCategory(c) == GeneralCategory::nonspacingMark &&
                               u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DIACRITIC);
        if (!diacritic) stripped.append(decomposed, begin, end - begin);
    });
    // Recomposes what NFD split but the loop kept, such as Hangul syllables.
    return toNfc(stripped);
}

std::string_view trimWhitespaceAndNewlines(std::string_view text) noexcept {
    return trimIf(text, isWhitespaceOrNewline);
}

std::string_view trimBlanks(std::string_view text) noexcept {
    // Printable ASCII other than the space is never blank: text that begins and ends with it is
    // left as it is without decoding.
    const auto plain = [](char c) { return c > ' ' && c < 0x7F; };
    // The empty test must come first, since front() and back() need at least one character.
    if (text.empty() || (plain(text.front()) && plain(text.back()))) return text;
    return trimIf(text, isBlank);
}

std::string_view trimSpacesAndTabs(std::string_view text) noexcept {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return text.substr(begin, end - begin);
}

// The pieces are views, so `text` must outlive them. For " ab c", a piece opens at offset 1, the
// space at 3 closes "ab", and another opens at 4.
std::vector<std::string_view> splitAtWhitespace(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t pieceBegin = 0;
    bool inPiece = false;
    forEachScalar(text, [&](char32_t c, std::size_t begin, std::size_t) {
        const bool space = isWhitespaceOrNewline(c);
        if (space && inPiece) {
            pieces.push_back(text.substr(pieceBegin, begin - pieceBegin));
            inPiece = false;
        } else if (!space && !inPiece) {
            pieceBegin = begin;
            inPiece = true;
        }
    });
    // The last piece has no white space after it to close it, so it is added here.
    if (inPiece) pieces.push_back(text.substr(pieceBegin));
    return pieces;
}

std::string collapseWhitespace(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const std::string_view p : splitAtWhitespace(text)) {
        // Pieces are never empty, so `out` is empty only before the first one.
        if (!out.empty()) out.push_back(' ');
        out.append(p);
    }
    return out;
}

std::vector<std::string_view> graphemeClusters(std::string_view text) {
    std::vector<std::string_view> clusters;
    forEachCluster(text, [&](std::size_t b, std::size_t e) {
        clusters.push_back(text.substr(b, e - b));
        return true;
    });
    return clusters;
}

std::size_t graphemeCount(std::string_view text) {
    std::size_t count = 0;
    forEachCluster(text, [&](std::size_t, std::size_t) {
        ++count;
        return true;
    });
    return count;
}

std::string_view graphemePrefix(std::string_view text, std::size_t count) {
    std::size_t taken = 0;
    std::size_t endOffset = 0;
    // Needs its own exit, because the callback below takes a cluster before it can stop the walk.
    if (count == 0) return text.substr(0, 0);
    forEachCluster(text, [&](std::size_t, std::size_t e) {
        endOffset = e;
        // For "e" + U+0301 + "ab" and count 2, the clusters end at 3 and 4; the second returns
        // false and the first four bytes are kept.
        return ++taken < count;
    });
    return text.substr(0, endOffset);
}

std::weak_ordering compareNumerically(std::string_view a, std::string_view b) {
    const icu::Collator* collator = numericCollator();
    UCollationResult result = UCOL_EQUAL;
    // Without a collator the result stays equal, and the NFC byte comparison below decides alone.
    if (collator != nullptr) {
        UErrorCode status = U_ZERO_ERROR;
        result = collator->compareUTF8(piece(a), piece(b), status);
        if (U_FAILURE(status)) result = UCOL_EQUAL;
    }
    if (result == UCOL_EQUAL) {
        // Collation-equal but different texts (ignorable characters) still order deterministically;
        // canonically equivalent texts stay equivalent.
        const int bytes = toNfc(a).compare(toNfc(b));
        return bytes < 0   ? std::weak_ordering::less
               : bytes > 0 ? std::weak_ordering::greater
                           : std::weak_ordering::equivalent;
    }
    return result == UCOL_LESS ? std::weak_ordering::less : std::weak_ordering::greater;
}

std::weak_ordering compareNumericallyIgnoringCase(std::string_view a, std::string_view b) {
    const icu::Collator* collator = caseInsensitiveNumericCollator();
    // If the collator could not be built, the order falls back to one in which letter case counts.
    if (collator == nullptr) return compareNumerically(a, b);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = collator->compareUTF8(piece(a), piece(b), status);
    // There is no tie-break here, unlike in compareNumerically: adding one would separate "Show 2"
    // from "show 2".
    if (U_FAILURE(status) || result == UCOL_EQUAL) return std::weak_ordering::equivalent;
    return result == UCOL_LESS ? std::weak_ordering::less : std::weak_ordering::greater;
}

}  // namespace pellora::base
