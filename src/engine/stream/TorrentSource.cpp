#include "engine/stream/TorrentSource.hpp"

#include <cstddef>
#include <span>
#include <string_view>

#include <openssl/evp.h>

#include "core/records/InfoHash.hpp"

namespace pellora::engine {

namespace {

constexpr std::size_t kInvalid = static_cast<std::size_t>(-1);
constexpr int kMaxDepth = 64;

// Where the bencoded value that starts at `at` ends, or kInvalid.
std::size_t skipValue(std::span<const std::uint8_t> data, std::size_t at, int depth) {
    if (at >= data.size() || depth > kMaxDepth) return kInvalid;
    const auto c = static_cast<char>(data[at]);
    if (c == 'i') {
        std::size_t i = at + 1;
        while (i < data.size() && data[i] != 'e') ++i;
        return i < data.size() ? i + 1 : kInvalid;
    }
    if (c >= '0' && c <= '9') {
        std::size_t length = 0;
        std::size_t i = at;
        while (i < data.size() && data[i] >= '0' && data[i] <= '9') {
            if (length > data.size()) return kInvalid;
            length = length * 10 + (data[i] - '0');
            ++i;
        }
        if (i >= data.size() || data[i] != ':') return kInvalid;
        ++i;
        if (length > data.size() - i) return kInvalid;
        return i + length;
    }
    if (c == 'l' || c == 'd') {
        std::size_t i = at + 1;
        while (i < data.size() && data[i] != 'e') {
            i = skipValue(data, i, depth + 1);
            if (i == kInvalid) return kInvalid;
        }
        return i < data.size() ? i + 1 : kInvalid;
    }
    return kInvalid;
}

// The text of the bencoded string at `at` and where the next value starts, or none.
std::optional<std::pair<std::string_view, std::size_t>> stringAt(std::span<const std::uint8_t> data, std::size_t at) {
    const std::size_t end = skipValue(data, at, 0);
    if (end == kInvalid || data[at] < '0' || data[at] > '9') return std::nullopt;
    std::size_t colon = at;
    while (data[colon] != ':') ++colon;
    return std::pair{std::string_view(reinterpret_cast<const char*>(data.data()) + colon + 1, end - colon - 1), end};
}

// The span of the value under `key` in the dictionary starting at `at`, or none.
std::optional<std::span<const std::uint8_t>> dictionaryValue(std::span<const std::uint8_t> data, std::size_t at,
                                                             std::string_view key) {
    if (at >= data.size() || data[at] != 'd') return std::nullopt;
    std::size_t i = at + 1;
    while (i < data.size() && data[i] != 'e') {
        const auto entry = stringAt(data, i);
        if (!entry) return std::nullopt;
        const std::size_t valueEnd = skipValue(data, entry->second, 1);
        if (valueEnd == kInvalid) return std::nullopt;
        if (entry->first == key) return data.subspan(entry->second, valueEnd - entry->second);
        i = valueEnd;
    }
    return std::nullopt;
}

std::string hexOfFirst20(const unsigned char* digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(40, '0');
    for (std::size_t i = 0; i < 20; ++i) {
        text[2 * i] = digits[digest[i] >> 4];
        text[2 * i + 1] = digits[digest[i] & 0x0f];
    }
    return text;
}

std::optional<torrent::TorrentID> infoHashOfFile(std::span<const std::uint8_t> data) {
    const auto info = dictionaryValue(data, 0, "info");
    if (!info || skipValue(data, 0, 0) == kInvalid) return std::nullopt;
    // A version-2-only torrent has no v1 piece list; the session names it by its SHA-256.
    const bool v1 = dictionaryValue(*info, 0, "pieces").has_value();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (::EVP_Digest(info->data(), info->size(), digest, &length, v1 ? ::EVP_sha1() : ::EVP_sha256(), nullptr) != 1 ||
        length < 20) {
        return std::nullopt;
    }
    return torrent::TorrentID{hexOfFirst20(digest)};
}

}  // namespace

std::optional<torrent::TorrentID> TorrentSource::torrentID() const {
    if (const auto* magnet = std::get_if<Magnet>(&value)) {
        auto hash = core::InfoHash::fromMagnet(magnet->link);
        if (!hash || hash->size() != 40) return std::nullopt;
        return torrent::TorrentID{std::move(*hash)};
    }
    return infoHashOfFile(std::get<TorrentFile>(value).data);
}

}  // namespace pellora::engine
