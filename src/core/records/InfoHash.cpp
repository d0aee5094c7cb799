/*
 * Reduces the spellings of a torrent's info hash to one lower-case hexadecimal text, so that
 * hashes can be compared as strings. The length of the trimmed text selects the form, and the
 * magnet reader only finds the topic and passes its value to the same normalisation. Input that
 * fits no form gives nullopt.
 */
#include "core/records/InfoHash.hpp"

#include <cstdint>
#include <vector>


#include "base/Url.hpp"
#include "base/text/Text.hpp"
#include "base/text/Utf8.hpp"

namespace pellora::core::InfoHash {

namespace {

bool isHexDigit(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::optional<std::string> normalize(std::string_view text) {
    const auto trimmed = base::trimWhitespaceAndNewlines(text);
    // The length settles the form: a text of 40 or 64 characters with one non-hexadecimal
    // character is refused, never tried as base-32.
    if (trimmed.size() == 40 || trimmed.size() == 64) {
        bool hex = true;
        for (char c : trimmed) hex = hex && isHexDigit(c);
        if (hex) return base::toAsciiLower(trimmed);
        return std::nullopt;
    }
    if (trimmed.size() != 32) return std::nullopt;
    static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    std::vector<std::uint8_t> bytes;
    std::uint32_t accumulator = 0;
    int pending = 0;
    for (char raw : trimmed) {
        const char c = (raw >= 'a' && raw <= 'z') ? static_cast<char>(raw - 'a' + 'A') : raw;
        const auto index = alphabet.find(c);
        if (index == std::string_view::npos) return std::nullopt;
        // Each character adds five bits, and a byte is taken off the top once eight are waiting.
        // "MF" is 12 and 5, giving 12 * 32 + 5 = 389; 389 >> 2 = 0x61 is stored and two bits wait.
        // Older bits may shift out of the accumulator, as they are already stored.
        accumulator = (accumulator << 5) | static_cast<std::uint32_t>(index);
        pending += 5;
        if (pending >= 8) {
            pending -= 8;
            bytes.push_back(static_cast<std::uint8_t>((accumulator >> pending) & 0xFF));
        }
    }
    if (bytes.size() != 20) return std::nullopt;
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (auto byte : bytes) {
        out += digits[byte >> 4];
        out += digits[byte & 0x0F];
    }
    return out;
}

// The scheme is not checked; only the text after the first "?" is read. Topics of another kind are
// passed over, but the first BitTorrent topic decides, even when its hash is malformed and a later
// one is good.
std::optional<std::string> fromMagnet(std::string_view uri) {
    const auto question = uri.find('?');
    if (question == std::string_view::npos) return std::nullopt;
    auto rest = uri.substr(question + 1);
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        const auto piece = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
        const auto equals = piece.find('=');
        if (piece.empty() || equals == std::string_view::npos) continue;
        if (base::toAsciiLower(piece.substr(0, equals)) != "xt") continue;
        const auto raw = piece.substr(equals + 1);
        // The topic may arrive encoded, as in "urn%3Abtih%3A"; when decoding fails, the raw text
        // is tried instead.
        const auto value = base::percentDecodeUtf8(raw).value_or(std::string(raw));
        if (base::toAsciiLower(value.substr(0, 9)) == "urn:btih:") return normalize(std::string_view(value).substr(9));
    }
    return std::nullopt;
}

}  // namespace pellora::core::InfoHash
