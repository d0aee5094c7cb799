#include "core/streaming/ByteRangeSelection.hpp"

#include <algorithm>
#include <limits>

namespace pellora::core {
namespace {

std::string_view trimWhitespace(std::string_view text) {
    constexpr std::string_view kWhitespace = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(kWhitespace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kWhitespace) - first + 1);
}

bool startsWithBytesUnit(std::string_view text) {
    constexpr std::string_view kUnit = "bytes=";
    if (text.size() < kUnit.size()) return false;
    for (std::size_t i = 0; i < kUnit.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kUnit[i]) return false;
    }
    return true;
}

}  // namespace

std::optional<std::int64_t> parseDecimalDigits(std::string_view text) {
    if (text.empty()) return std::nullopt;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    bool saturated = false;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        if (saturated) continue;
        const int digit = c - '0';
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
    const std::string_view value = trimWhitespace(*header);
    if (!startsWithBytesUnit(value)) return ByteRangeSelection::whole();
    const std::string_view spec = trimWhitespace(value.substr(6));
    if (spec.find(',') != std::string_view::npos) return ByteRangeSelection::whole();
    const auto dash = spec.find('-');
    if (dash == std::string_view::npos) return ByteRangeSelection::whole();
    const std::string_view firstText = trimWhitespace(spec.substr(0, dash));
    const std::string_view lastText = trimWhitespace(spec.substr(dash + 1));

    if (!firstText.empty()) {
        const auto first = parseDecimalDigits(firstText);
        if (!first) return ByteRangeSelection::whole();
        std::int64_t lastServed = length - 1;
        if (!lastText.empty()) {
            const auto last = parseDecimalDigits(lastText);
            if (!last || *last < *first) return ByteRangeSelection::whole();
            lastServed = std::min(*last, length - 1);
        }
        if (*first >= length) return ByteRangeSelection::unsatisfiable();
        return ByteRangeSelection::range(*first, lastServed + 1);
    }
    const auto suffix = parseDecimalDigits(lastText);
    if (!suffix) return ByteRangeSelection::whole();
    if (length == 0 || *suffix == 0) return ByteRangeSelection::unsatisfiable();
    return ByteRangeSelection::range(std::max<std::int64_t>(length - *suffix, 0), length);
}

}  // namespace pellora::core
