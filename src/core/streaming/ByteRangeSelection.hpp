#pragma once
// What a request's "range" header means for a resource of a given length: the whole resource, one
// byte range, or a range that cannot be served. Pure functions, any thread.

#include <cstdint>
#include <optional>
#include <string_view>

namespace pellora::core {

struct ByteRangeSelection {
    enum class Kind { whole, range, unsatisfiable };

    Kind kind = Kind::whole;
    // For range: 0 <= start < end <= length, end exclusive.
    std::int64_t start = 0;
    std::int64_t end = 0;

    static ByteRangeSelection whole() { return {}; }
    static ByteRangeSelection range(std::int64_t start, std::int64_t end) { return {Kind::range, start, end}; }
    static ByteRangeSelection unsatisfiable() { return {Kind::unsatisfiable, 0, 0}; }

    friend bool operator==(const ByteRangeSelection&, const ByteRangeSelection&) = default;
};

// Only a single "bytes=" range is honoured; anything unusable degrades to whole.
ByteRangeSelection parseByteRange(std::optional<std::string_view> header, std::int64_t length);

// Non-empty ASCII digits only; values beyond 64 bits saturate to the largest signed value.
std::optional<std::int64_t> parseDecimalDigits(std::string_view text);

}  // namespace pellora::core
