#pragma once
// Reading addresses that others wrote (feed items, search results, links on a provider's page) as
// browsers and BitTorrent clients read them, where the strict Url::parse would refuse them.

#include <optional>
#include <string_view>

#include "base/Url.hpp"

namespace pellora::base {

// Tabs and line breaks are dropped, blanks at the ends trimmed, and every character RFC 3986 does not
// allow where it stands (a blank, "[" or "]" outside an IP literal host, "|", "^", a "%" that starts
// no escape, a second "#", non-ASCII bytes …) is percent-encoded before the strict parse. An address
// that parses strictly comes back unchanged; a host is never altered.
std::optional<Url> parseLenientUrl(std::string_view text);

}  // namespace pellora::base
