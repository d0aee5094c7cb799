#pragma once
// The canonical lower-case hexadecimal text of a torrent's info hash, from hexadecimal or base-32
// forms, from magnet links and from the bytes of a torrent file. Stateless and total; any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pellora::core::InfoHash {

// 40 or 64 hexadecimal digits lower-cased, or 32 base-32 characters as 40 hexadecimal digits.
std::optional<std::string> normalize(std::string_view text);

// The hash named by the first "xt" parameter whose topic is "urn:btih:".
std::optional<std::string> fromMagnet(std::string_view uri);

// The stricter reading of a link the user keeps downloading: the scheme is exactly "magnet" and
// only the first parameter named exactly "xt" counts; its topic must be "urn:btih:" (any case)
// with 40 hexadecimal or 32 base-32 characters. A link whose first topic is of another kind names
// no hash here, even when a later one is a BitTorrent topic.
std::optional<std::string> fromMagnetFirstTopic(std::string_view uri);

// The identity the torrent session gives a torrent file: the SHA-1 of its "info" dictionary's
// bytes as stored (not re-encoded, so a dictionary out of canonical key order keeps its hash); for
// a torrent of version 2 only (no "pieces"), the first 20 bytes of its SHA-256. None unless the
// bytes are one well-formed bencoded dictionary holding "info". Lengths are checked against the
// data before use and nesting is limited, so any bytes are safe to give.
std::optional<std::string> fromTorrentFile(std::span<const std::uint8_t> bytes);

}  // namespace pellora::core::InfoHash
