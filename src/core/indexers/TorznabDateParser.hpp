#pragma once
// Reads the publish dates of a Torznab feed: seven fixed English patterns (RFC 822 style and plain
// "yyyy-MM-dd HH:mm:ss" forms, zone-less ones as UTC), then ISO 8601 without and with fractional
// seconds. One per feed; not shared between threads.

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/Date.hpp"

namespace pellora::core {

class TorznabDateParser {
public:
    TorznabDateParser();
    ~TorznabDateParser();
    TorznabDateParser(const TorznabDateParser&) = delete;
    TorznabDateParser& operator=(const TorznabDateParser&) = delete;

    std::optional<base::Date> date(std::string_view text);

private:
    // Built on first use: most feeds never need the later patterns.
    std::vector<std::unique_ptr<base::DatePattern>> m_formatters;
};

}  // namespace pellora::core
