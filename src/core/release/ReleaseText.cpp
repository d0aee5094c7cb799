/*
 * Decodes UTF-8 through ICU one code point at a time, so that bad bytes are found at the place
 * where they stand. Repair and the letter test walk the bytes directly, while normalization goes
 * through a UTF-16 copy and back. Comparison tries cheap byte tests first and normalizes both
 * sides when those can't decide.
 */
#include "core/release/ReleaseText.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace pellora::core::text {

namespace {

// ASCII bytes are stepped over without decoding. U8_NEXT moves i past the sequence it reads and
// sets c negative when that sequence is ill-formed.
bool isValidUtf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int32_t>(bytes.size());
    std::int32_t i = 0;
    while (i < length) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

}  // namespace

std::string repairedUtf8(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    // The spare 8 bytes leave room for a few replacements, since U+FFFD takes three bytes and may
    // stand in for a single bad one.
    out.reserve(bytes.size() + 8);
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int32_t>(bytes.size());
    std::int32_t i = 0;
    while (i < length) {
        const std::int32_t from = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            out += "\xEF\xBF\xBD";
        } else {
            out.append(bytes.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(i - from)));
        }
    }
    return out;
}

std::string repairedUtf8(std::string&& bytes) {
    if (isValidUtf8(bytes)) return std::move(bytes);
    // The explicit view selects the other overload; passing on an rvalue string would call this
    // one again.
    return repairedUtf8(std::string_view(bytes));
}

bool hasLetter(std::string_view utf8) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto length = static_cast<std::int32_t>(utf8.size());
    std::int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c >= 0 && u_isalpha(c)) return true;
    }
    return false;
}

std::string nfc(std::string_view utf8) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(utf8);
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
    // The UTF-16 copy already has U+FFFD in place of bad bytes, so it can be normalized while the
    // original bytes are still invalid. Hence the repair here.
    if (normalizer->isNormalized(source, status) && U_SUCCESS(status)) return repairedUtf8(utf8);
    status = U_ZERO_ERROR;
    const icu::UnicodeString composed = normalizer->normalize(source, status);
    if (U_FAILURE(status)) return std::string(utf8);
    std::string out;
    composed.toUTF8String(out);
    return out;
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    const auto ascii = [](std::string_view t) {
        for (char c : t) {
            if (static_cast<unsigned char>(c) >= 0x80) return false;
        }
        return true;
    };
    // NFC leaves ASCII as it is, so two ASCII texts that differ in bytes can't be equivalent.
    if (ascii(a) && ascii(b)) return false;
    return nfc(a) == nfc(b);
}

}  // namespace pellora::core::text
