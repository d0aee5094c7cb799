#pragma once
// The few number helpers the indexer readers need beyond the platform layer: truncation of a finite
// double to a 64-bit integer, and checked arithmetic on counts (absent on overflow).

#include <cstdint>
#include <optional>

namespace pellora::core::indexertext {

// A finite double truncated toward zero, when it fits a signed 64-bit integer.
std::optional<std::int64_t> truncateToInt64(double value) noexcept;

std::optional<std::int64_t> checkedAdd(std::int64_t a, std::int64_t b) noexcept;
std::optional<std::int64_t> checkedSub(std::int64_t a, std::int64_t b) noexcept;

}  // namespace pellora::core::indexertext
