#pragma once
// UTF-8 at the byte level: validation, repair of malformed input, and conversion between UTF-8 and
// Unicode scalar values. Every other text function in pellora::base expects well-formed UTF-8; text
// from outside (files, network, indexers) passes repairUtf8 first.

#include <cstddef>
#include <string>
#include <string_view>

namespace pellora::base {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool isValidUtf8(std::string_view bytes) noexcept;

// The bytes with every ill-formed sequence replaced by U+FFFD, one replacement per maximal subpart
// (the Unicode "best practice" also followed by ICU, browsers and Swift). Valid input comes back
// unchanged.
std::string repairUtf8(std::string_view bytes);

// Decodes the scalar at `offset` and advances `offset` past it. An ill-formed sequence yields
// U+FFFD and advances by its maximal subpart, so a loop over decodeUtf8 sees what repairUtf8 makes.
// Precondition: offset < bytes.size().
char32_t decodeUtf8(std::string_view bytes, std::size_t& offset) noexcept;

// Appends the UTF-8 form of a scalar; surrogates and values above U+10FFFF append U+FFFD.
void appendUtf8(std::string& out, char32_t scalar);

// Whole-text conversions (decoding repairs as decodeUtf8 does).
std::u32string toUtf32(std::string_view utf8);
std::string toUtf8(std::u32string_view scalars);

// Number of Unicode scalars (not user-perceived characters; see graphemeCount).
std::size_t scalarCount(std::string_view utf8) noexcept;

// The longest start of `utf8` of at most `maxBytes` bytes that splits no UTF-8 sequence (for names
// that must fit a byte limit, such as a file name's 255 bytes).
std::string_view prefixWithinBytes(std::string_view utf8, std::size_t maxBytes) noexcept;

// True when every byte is below 0x80.
bool isAscii(std::string_view bytes) noexcept;

// Calls f(char32_t scalar, std::size_t begin, std::size_t end) for each scalar with its byte range.
template <typename F>
void forEachScalar(std::string_view utf8, F&& f) {
    std::size_t offset = 0;
    while (offset < utf8.size()) {
        const std::size_t begin = offset;
        const char32_t scalar = decodeUtf8(utf8, offset);
        f(scalar, begin, offset);
    }
}

}  // namespace pellora::base
