/*
 * Parses the header step by step and returns whole as soon as the syntax is unusable;
 * satisfiability is judged only after that, so a malformed range is never reported as
 * unsatisfiable.
 */
#include "core/streaming/ByteRangeSelection.hpp"

#include <algorithm>
#include <limits>

#include "base/text/Text.hpp"

namespace pellora::core {

std::optional<std::int64_t> parseDecimalDigits(std::string_view text) {
    if (text.empty()) return std::nullopt;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    bool saturated = false;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // Later characters are still checked, so a non-digit after an overflow is rejected.
        if (saturated) continue;
        const int digit = c - '0';
        // Tests value * 10 + digit against kMax without computing it, as signed overflow is
        // undefined.
        if (value > (kMax - digit) / 10) {
            saturated = true;
            value = kMax;
        } else {
            value = value * 10 + digit;
        }
    }
    return value;
}

ByteRangeSelection parseByteRange(std::optional<std::string_view> header, std::int64_t length) {
    if (!header) return ByteRangeSelection::whole();
    const std::string_view value = base::trimWhitespaceAndNewlines(*header);
    if (!base::startsWithAsciiCaseInsensitive(value, "bytes=")) return ByteRangeSelection::whole();
    const std::string_view spec = base::trimWhitespaceAndNewlines(value.substr(6));
    if (spec.find(',') != std::string_view::npos) return ByteRangeSelection::whole();
    const auto dash = spec.find('-');
    if (dash == std::string_view::npos) return ByteRangeSelection::whole();
    const std::string_view firstText = base::trimWhitespaceAndNewlines(spec.substr(0, dash));
    const std::string_view lastText = base::trimWhitespaceAndNewlines(spec.substr(dash + 1));

    if (!firstText.empty()) {
        const auto first = parseDecimalDigits(firstText);
        if (!first) return ByteRangeSelection::whole();
        std::int64_t lastServed = length - 1;
        if (!lastText.empty()) {
            const auto last = parseDecimalDigits(lastText);
            if (!last || *last < *first) return ByteRangeSelection::whole();
            lastServed = std::min(*last, length - 1);
        }
        // Past this check first < length, so the range holds at least one byte. With length 1000,
        // "200-299" gives [200, 300) and "1000-" is unsatisfiable.
        if (*first >= length) return ByteRangeSelection::unsatisfiable();
        return ByteRangeSelection::range(*first, lastServed + 1);
    }
    // No first number means the last N bytes: with length 1000, "-300" gives [700, 1000) and
    // "-5000" is clamped to [0, 1000). A lone "-" has no digits and gives whole.
    const auto suffix = parseDecimalDigits(lastText);
    if (!suffix) return ByteRangeSelection::whole();
    if (length == 0 || *suffix == 0) return ByteRangeSelection::unsatisfiable();
    return ByteRangeSelection::range(std::max<std::int64_t>(length - *suffix, 0), length);
}

}  // namespace pellora::core
