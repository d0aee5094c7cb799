#pragma once
// A torrent's identity, the text of its info hash: the torrent session names torrents with 40
// lower-case hexadecimal digits, and a stored row keeps the text it was given. The static readers
// turn outside text (hexadecimal or base-32 forms, magnet links, torrent file bytes) into the
// canonical lower-case hexadecimal text; they are stateless and total, callable from any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace pellora::base {

struct InfoHash {
    // Kept exactly as given: hashes are equal only when their texts are.
    std::string hex;

    bool operator==(const InfoHash&) const = default;

    // The hash of outside text in its canonical form (as `normalize`), or none.
    static std::optional<InfoHash> parse(std::string_view text);

    // 40 or 64 hexadecimal digits lower-cased, or 32 base-32 characters as 40 hexadecimal digits.
    static std::optional<std::string> normalize(std::string_view text);

    // The hash named by the first "xt" parameter whose topic is "urn:btih:".
    static std::optional<std::string> fromMagnet(std::string_view uri);

    // The stricter reading of a link the user keeps downloading: the scheme is exactly "magnet" and
    // only the first parameter named exactly "xt" counts; its topic must be "urn:btih:" (any case)
    // with 40 hexadecimal or 32 base-32 characters. A link whose first topic is of another kind names
    // no hash here, even when a later one is a BitTorrent topic.
    static std::optional<std::string> fromMagnetFirstTopic(std::string_view uri);

    // The identity the torrent session gives a torrent file: the SHA-1 of its "info" dictionary's
    // bytes as stored (not re-encoded, so a dictionary out of canonical key order keeps its hash); for
    // a torrent of version 2 only (no "pieces"), the first 20 bytes of its SHA-256. None unless the
    // bytes are one well-formed bencoded dictionary holding "info". Lengths are checked against the
    // data before use and nesting is limited, so any bytes are safe to give.
    static std::optional<std::string> fromTorrentFile(std::span<const std::uint8_t> bytes);
};

inline std::ostream& operator<<(std::ostream& out, const InfoHash& hash) { return out << hash.hex; }

}  // namespace pellora::base

template <>
struct std::hash<pellora::base::InfoHash> {
    std::size_t operator()(const pellora::base::InfoHash& hash) const noexcept {
        return std::hash<std::string>{}(hash.hex);
    }
};
