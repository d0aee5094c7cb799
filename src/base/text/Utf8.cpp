/*
 * Reads and writes UTF-8 around one strict reader. readSequence judges the bytes at an offset, and
 * validation, decoding and repair all advance by the length it reports, so they agree on where
 * each sequence ends, ill-formed ones included. The UTF-32 conversion and the scalar count loop
 * over decodeUtf8, while encoding goes through appendUtf8. No state is kept between calls; a
 * caller that decodes step by step holds the offset itself.
 */
#include "base/text/Utf8.hpp"

#include <cstdint>
#include <cstring>

namespace pellora::base {
namespace {

// Length of the well-formed prefix of the sequence starting at `offset` when it is ill-formed, or the
// full sequence length when well-formed (Unicode Table 3-7). `valid` tells which.
struct Sequence {
    std::size_t length;
    char32_t scalar;
    bool valid;
};

// The lead byte fixes how many continuation bytes must follow and supplies the top bits; each
// continuation byte adds six more. E2 82 AC starts with 0x2, becomes 0x82 and then 0x20AC, the
// euro sign. `offset` must lie inside `s`, since the lead is read unchecked.
Sequence readSequence(std::string_view s, std::size_t offset) noexcept {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const std::uint8_t lead = byte(offset);
    if (lead < 0x80) return {1, lead, true};

    std::size_t need = 0;
    // These bounds narrow only the first continuation byte; later ones may take the full range 80
    // to BF.
    std::uint8_t lo = 0x80;
    std::uint8_t hi = 0xBF;
    char32_t scalar = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        scalar = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        scalar = lead & 0x0Fu;
        // A second byte below A0 would encode a value under U+0800, which fits in two bytes: an
        // overlong form.
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        scalar = lead & 0x07u;
        // Likewise, below 90 the value would be under U+10000 and fit in three bytes.
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        // Stray continuation bytes, C0, C1 and F5 to FF can start nothing. The length of one keeps
        // the callers' loops moving.
        return {1, kReplacementCharacter, false};
    }

    std::size_t i = offset + 1;
    for (std::size_t k = 0; k < need; ++k, ++i) {
        // Input that ends early reports the bytes accepted so far: E2 82 at the end has length 2
        // and becomes a single U+FFFD.
        if (i >= s.size()) return {i - offset, kReplacementCharacter, false};
        const std::uint8_t b = byte(i);
        const std::uint8_t low = k == 0 ? lo : std::uint8_t{0x80};
        const std::uint8_t high = k == 0 ? hi : std::uint8_t{0xBF};
        // The offending byte is not consumed, as it may start a sequence of its own: E2 41 has
        // length 1, and 41 is then read as "A".
        if (b < low || b > high) return {i - offset, kReplacementCharacter, false};
        scalar = (scalar << 6) | (b & 0x3Fu);
    }
    return {need + 1, scalar, true};
}

}  // namespace

bool isAscii(std::string_view bytes) noexcept {
    // Eight bytes at a time: this guards the fast paths of most text functions.
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word = 0;
        // memcpy allows a read at an unaligned address. The mask tests the top bit of every byte,
        // so byte order does not matter.
        std::memcpy(&word, bytes.data() + i, sizeof word);
        if ((word & 0x8080808080808080ULL) != 0) return false;
    }
    for (; i < bytes.size(); ++i) {
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
    }
    return true;
}

bool isValidUtf8(std::string_view bytes) noexcept {
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        // ASCII runs eight bytes at a time: names and titles are mostly ASCII.
        if (offset + 8 <= bytes.size()) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes.data() + offset, sizeof word);
            if ((word & 0x8080808080808080ULL) == 0) {
                offset += 8;
                continue;
            }
        }
        if (static_cast<unsigned char>(bytes[offset]) < 0x80) {
            ++offset;
            continue;
        }
        const Sequence seq = readSequence(bytes, offset);
        if (!seq.valid) return false;
        offset += seq.length;
    }
    return true;
}

char32_t decodeUtf8(std::string_view bytes, std::size_t& offset) noexcept {
    const Sequence seq = readSequence(bytes, offset);
    offset += seq.length;
    return seq.scalar;
}

std::string repairUtf8(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    // A replacement takes three bytes and may stand for a single one, so the result can outgrow
    // this reservation; it is only a hint.
    out.reserve(bytes.size() + 8);
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        const Sequence seq = readSequence(bytes, offset);
        if (seq.valid) {
            out.append(bytes.substr(offset, seq.length));
        } else {
            appendUtf8(out, kReplacementCharacter);
        }
        offset += seq.length;
    }
    return out;
}

void appendUtf8(std::string& out, char32_t c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacementCharacter;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::u32string toUtf32(std::string_view utf8) {
    std::u32string out;
    // A scalar takes at least one byte, so the byte count is an upper bound for the scalars.
    out.reserve(utf8.size());
    std::size_t offset = 0;
    while (offset < utf8.size()) out.push_back(decodeUtf8(utf8, offset));
    return out;
}

std::string toUtf8(std::u32string_view scalars) {
    std::string out;
    out.reserve(scalars.size());
    for (const char32_t c : scalars) appendUtf8(out, c);
    return out;
}

std::size_t scalarCount(std::string_view utf8) noexcept {
    std::size_t count = 0;
    std::size_t offset = 0;
    while (offset < utf8.size()) {
        decodeUtf8(utf8, offset);
        ++count;
    }
    return count;
}

std::string_view prefixWithinBytes(std::string_view utf8, std::size_t maxBytes) noexcept {
    if (utf8.size() <= maxBytes) return utf8;
    // utf8[cut] is the first byte left out, in range because the text is longer than maxBytes. For
    // 61 E2 82 AC and a limit of 3, the cut moves from AC over 82 to E2, and only 61 is kept.
    std::size_t cut = maxBytes;
    // Back up over continuation bytes to the start of the sequence that would be split.
    while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) --cut;
    return utf8.substr(0, cut);
}

}  // namespace pellora::base
