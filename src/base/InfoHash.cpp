#include "base/InfoHash.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/Digest.hpp"
#include "base/Url.hpp"
#include "base/text/Text.hpp"
#include "base/text/Utf8.hpp"

namespace pellora::base {

namespace {

bool isHexDigit(char c) noexcept { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Enough of the refused text to recognise it in a log, however long it was.
constexpr std::size_t kQuotedTextLimit = 100;

}  // namespace

InvalidInfoHashError::InvalidInfoHashError(std::string_view text)
    : Error("The text is not a valid info hash.",
            "'" + std::string(text.substr(0, kQuotedTextLimit)) + (text.size() > kQuotedTextLimit ? "…" : "") +
                "' is not 40 or 64 hexadecimal digits or 32 base-32 characters") {}

InfoHash::InfoHash() : m_hex(40, '0') {}

std::optional<std::string> InfoHash::normalize(std::string_view text) {
    const auto trimmed = trimWhitespaceAndNewlines(text);
    if (trimmed.size() == 40 || trimmed.size() == 64) {
        bool allHex = true;
        for (char c : trimmed) allHex = allHex && isHexDigit(c);
        if (allHex) return toAsciiLower(trimmed);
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

std::optional<InfoHash> InfoHash::parse(std::string_view text) {
    auto normalized = normalize(text);
    if (!normalized) return std::nullopt;
    return InfoHash(std::move(*normalized));
}

InfoHash InfoHash::from(std::string_view text) {
    auto hash = parse(text);
    if (!hash) throw InvalidInfoHashError(text);
    return std::move(*hash);
}

namespace {

// The hash of a magnet topic: "urn:btih:" with 40 hexadecimal or 32 base-32 characters, or "urn:btmh:"
// with a multihash of SHA-256 ("1220" and 64 hexadecimal digits), any case.
std::optional<InfoHash> topicHash(std::string_view value, bool strict) {
    if (value.size() < 9) return std::nullopt;
    const std::string urn = toAsciiLower(value.substr(0, 9));
    const std::string_view hash = value.substr(9);
    if (urn == "urn:btih:") {
        if (strict && hash.size() != 40 && hash.size() != 32) return std::nullopt;
        auto parsed = InfoHash::parse(hash);
        if (strict && parsed && parsed->hex().size() != 40) return std::nullopt;
        return parsed;
    }
    if (urn == "urn:btmh:" && hash.size() == 68 && hash.substr(0, 4) == "1220") return InfoHash::parse(hash.substr(4));
    return std::nullopt;
}

}  // namespace

std::string InfoHash::magnetTopic() const { return m_hex.size() == 64 ? "urn:btmh:1220" + m_hex : "urn:btih:" + m_hex; }

std::optional<InfoHash> InfoHash::fromMagnet(std::string_view uri) {
    const auto question = uri.find('?');
    if (question == std::string_view::npos) return std::nullopt;
    auto rest = uri.substr(question + 1);
    // A hybrid torrent's link names both hashes; the version-1 one is the torrent's identity.
    std::optional<InfoHash> version2;
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        const auto piece = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
        const auto equals = piece.find('=');
        if (piece.empty() || equals == std::string_view::npos) continue;
        if (toAsciiLower(piece.substr(0, equals)) != "xt") continue;
        const auto raw = piece.substr(equals + 1);
        const auto value = percentDecodeUtf8(raw).value_or(std::string(raw));
        const std::string urn = toAsciiLower(value.substr(0, 9));
        if (urn == "urn:btih:") return topicHash(value, false);
        // A multihash of another kind or length is passed over, as a topic of another kind is.
        if (urn == "urn:btmh:" && !version2) version2 = topicHash(value, false);
    }
    return version2;
}

std::optional<InfoHash> InfoHash::fromMagnetFirstTopic(std::string_view uri) {
    const auto url = Url::parse(uri);
    if (!url || url->scheme != "magnet") return std::nullopt;
    const auto items = url->queryItems();
    if (!items) return std::nullopt;
    const auto topic =
        std::find_if(items->begin(), items->end(), [](const UrlQueryItem& item) { return item.name == "xt"; });
    if (topic == items->end() || !topic->value) return std::nullopt;
    auto hash = topicHash(*topic->value, true);
    // A version-2 topic names the torrent only when it is the link's one topic: a hybrid torrent is
    // known by its version-1 hash.
    if (hash && hash->hex().size() == 64 &&
        std::count_if(items->begin(), items->end(), [](const UrlQueryItem& item) { return item.name == "xt"; }) > 1) {
        return std::nullopt;
    }
    return hash;
}

namespace {

constexpr std::size_t kInvalid = static_cast<std::size_t>(-1);
// Deeper nesting than any real torrent file has; bounds the recursion on hostile bytes.
constexpr int kMaxDepth = 64;

bool isDigit(std::uint8_t c) noexcept { return c >= '0' && c <= '9'; }

// Where the bencoded string at `at` starts its bytes and where it ends, or kInvalid.
std::pair<std::size_t, std::size_t> stringBounds(std::span<const std::uint8_t> data, std::size_t at) {
    if (at >= data.size() || !isDigit(data[at])) return {kInvalid, kInvalid};
    std::size_t length = 0;
    std::size_t i = at;
    while (i < data.size() && isDigit(data[i])) {
        const std::size_t digit = data[i] - '0';
        // Checked: a length past the data is refused before it could overflow.
        if (length > (data.size() - digit) / 10) return {kInvalid, kInvalid};
        length = length * 10 + digit;
        ++i;
    }
    if (i >= data.size() || data[i] != ':') return {kInvalid, kInvalid};
    ++i;
    if (length > data.size() - i) return {kInvalid, kInvalid};
    return {i, i + length};
}

// Where the bencoded value that starts at `at` ends, or kInvalid.
std::size_t skipValue(std::span<const std::uint8_t> data, std::size_t at, int depth) {
    if (at >= data.size() || depth > kMaxDepth) return kInvalid;
    const auto c = data[at];
    if (c == 'i') {
        std::size_t i = at + 1;
        while (i < data.size() && data[i] != 'e') ++i;
        return i < data.size() ? i + 1 : kInvalid;
    }
    if (isDigit(c)) return stringBounds(data, at).second;
    if (c == 'l' || c == 'd') {
        const bool dictionary = c == 'd';
        std::size_t i = at + 1;
        while (i < data.size() && data[i] != 'e') {
            if (dictionary) {
                i = stringBounds(data, i).second;
                if (i == kInvalid) return kInvalid;
            }
            i = skipValue(data, i, depth + 1);
            if (i == kInvalid) return kInvalid;
        }
        return i < data.size() ? i + 1 : kInvalid;
    }
    return kInvalid;
}

// The bytes of the value under `key` in the dictionary that starts at `at`, or none.
std::optional<std::span<const std::uint8_t>> dictionaryValue(std::span<const std::uint8_t> data, std::size_t at,
                                                             std::string_view key) {
    if (at >= data.size() || data[at] != 'd') return std::nullopt;
    std::size_t i = at + 1;
    while (i < data.size() && data[i] != 'e') {
        const auto [keyStart, keyEnd] = stringBounds(data, i);
        if (keyEnd == kInvalid) return std::nullopt;
        const std::size_t valueEnd = skipValue(data, keyEnd, 1);
        if (valueEnd == kInvalid) return std::nullopt;
        const std::string_view name(reinterpret_cast<const char*>(data.data()) + keyStart, keyEnd - keyStart);
        if (name == key) return data.subspan(keyEnd, valueEnd - keyEnd);
        i = valueEnd;
    }
    return std::nullopt;
}

}  // namespace

std::optional<InfoHash> InfoHash::fromTorrentFile(std::span<const std::uint8_t> bytes) {
    if (skipValue(bytes, 0, 0) == kInvalid) return std::nullopt;
    const auto info = dictionaryValue(bytes, 0, "info");
    if (!info || info->empty() || (*info)[0] != 'd') return std::nullopt;
    // A version-2-only torrent has no v1 piece list; the session names it by its whole SHA-256.
    if (dictionaryValue(*info, 0, "pieces")) {
        const auto digest = sha1(*info);
        return InfoHash(lowerHex(digest));
    }
    const auto digest = sha256(*info);
    return InfoHash(lowerHex(digest));
}

}  // namespace pellora::base
