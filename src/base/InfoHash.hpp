#pragma once
// A torrent's identity: the canonical text of its info hash, 40 lower-case hexadecimal digits (or 64
// for a version 2 hash an indexer states). Every value holds a canonical text, so two written forms
// of one hash (upper-case hexadecimal, base 32) are one value and one key in maps and rows. Values
// come only from the checked readers below; they are stateless and total, callable from any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/Error.hpp"

namespace pellora::base {

// Thrown by InfoHash::from for text that names no hash.
class InvalidInfoHashError : public Error {
public:
    explicit InvalidInfoHashError(std::string_view text);
};

class InfoHash {
public:
    // The zero hash, forty "0" digits, which no torrent has (indexers use it as a placeholder): records
    // are built empty and filled field by field.
    InfoHash();

    // The hash written in `text` (as `normalize` reads it), or none.
    static std::optional<InfoHash> parse(std::string_view text);
    // As `parse`, for text that must name a hash; throws InvalidInfoHashError otherwise.
    static InfoHash from(std::string_view text);

    // 40 or 64 hexadecimal digits lower-cased, or 32 base-32 characters as 40 hexadecimal digits.
    static std::optional<std::string> normalize(std::string_view text);

    // The hash named by the first "xt" parameter whose topic is "urn:btih:"; without one, the version 2
    // hash of the first "urn:btmh:1220" topic with 64 hexadecimal digits.
    static std::optional<InfoHash> fromMagnet(std::string_view uri);

    // The stricter reading of a link the user keeps downloading: the scheme is exactly "magnet" and
    // only the first parameter named exactly "xt" counts; its topic must be "urn:btih:" (any case)
    // with 40 hexadecimal or 32 base-32 characters, or "urn:btmh:1220" with 64 hexadecimal digits when
    // it is the link's only topic. A link whose first topic is of another kind names no hash here, even
    // when a later one is a BitTorrent topic.
    static std::optional<InfoHash> fromMagnetFirstTopic(std::string_view uri);

    // The identity the torrent session gives a torrent file: the SHA-1 of its "info" dictionary's
    // bytes as stored (not re-encoded, so a dictionary out of canonical key order keeps its hash); for
    // a torrent of version 2 only (no "pieces"), its SHA-256 (64 digits). None unless the
    // bytes are one well-formed bencoded dictionary holding "info". Lengths are checked against the
    // data before use and nesting is limited, so any bytes are safe to give.
    static std::optional<InfoHash> fromTorrentFile(std::span<const std::uint8_t> bytes);

    // The exact topic of a magnet link for this hash: "urn:btih:" and 40 digits, or for a version 2
    // hash "urn:btmh:1220" and 64 digits (a SHA-256 multihash), as BitTorrent clients read them.
    std::string magnetTopic() const;

    // The canonical text: 40 (or 64) lower-case hexadecimal digits.
    const std::string& hex() const noexcept { return m_hex; }

    bool operator==(const InfoHash&) const = default;

private:
    explicit InfoHash(std::string canonical) : m_hex(std::move(canonical)) {}

    std::string m_hex;
};

inline std::ostream& operator<<(std::ostream& out, const InfoHash& hash) { return out << hash.hex(); }

}  // namespace pellora::base

template <>
struct std::hash<pellora::base::InfoHash> {
    std::size_t operator()(const pellora::base::InfoHash& hash) const noexcept {
        return std::hash<std::string>{}(hash.hex());
    }
};
