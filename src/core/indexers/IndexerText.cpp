/*
 * Converts, adds and subtracts numbers, giving an absent result where plain C++ would have
 * undefined behaviour.
 */
#include "core/indexers/IndexerText.hpp"

#include <cmath>

namespace pellora::core::indexertext {

std::optional<std::int64_t> truncateToInt64(double value) noexcept {
    // NaN would pass both range comparisons below and reach the cast, which is undefined for it.
    if (!std::isfinite(value)) return std::nullopt;
    const double truncated = std::trunc(value);
    // 2^63 is exactly representable; every double below it fits.
    if (truncated >= 9223372036854775808.0 || truncated < -9223372036854775808.0) return std::nullopt;
    return static_cast<std::int64_t>(truncated);
}

// The builtin reports overflow instead of causing it: INT64_MAX plus 1 gives an absent result.
std::optional<std::int64_t> checkedAdd(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t result = 0;
    if (__builtin_add_overflow(a, b, &result)) return std::nullopt;
    return result;
}

std::optional<std::int64_t> checkedSub(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t result = 0;
    if (__builtin_sub_overflow(a, b, &result)) return std::nullopt;
    return result;
}

}  // namespace pellora::core::indexertext
