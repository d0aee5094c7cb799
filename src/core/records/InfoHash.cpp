#include "core/records/InfoHash.hpp"

#include <cstdint>
#include <vector>

#include <unicode/utf8.h>

#include "core/indexers/IndexerText.hpp"

namespace pellora::core::InfoHash {

namespace {

bool isHexDigit(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent escapes decoded; absent on a malformed escape or a result that is not UTF-8.
std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        const int high = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    const auto* s = reinterpret_cast<const std::uint8_t*>(out.data());
    const auto length = static_cast<std::int32_t>(out.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (c < 0) return std::nullopt;
    }
    return out;
}

}  // namespace

std::optional<std::string> normalize(std::string_view text) {
    const auto trimmed = indexertext::trimWhiteAndNewlines(text);
    if (trimmed.size() == 40 || trimmed.size() == 64) {
        bool hex = true;
        for (char c : trimmed) hex = hex && isHexDigit(c);
        if (hex) return indexertext::asciiLower(trimmed);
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
        if (indexertext::asciiLower(piece.substr(0, equals)) != "xt") continue;
        const auto raw = piece.substr(equals + 1);
        const auto value = percentDecode(raw).value_or(std::string(raw));
        if (indexertext::asciiLower(value.substr(0, 9)) == "urn:btih:") return normalize(std::string_view(value).substr(9));
    }
    return std::nullopt;
}

}  // namespace pellora::core::InfoHash
