#pragma once
// The canonical lower-case hexadecimal text of a torrent's info hash, from hexadecimal or base-32
// forms and from magnet links. Stateless and total; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace pellora::core::InfoHash {

// 40 or 64 hexadecimal digits lower-cased, or 32 base-32 characters as 40 hexadecimal digits.
std::optional<std::string> normalize(std::string_view text);

// The hash named by the first "xt" parameter whose topic is "urn:btih:".
std::optional<std::string> fromMagnet(std::string_view uri);

}  // namespace pellora::core::InfoHash
