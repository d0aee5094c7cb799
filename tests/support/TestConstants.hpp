#pragma once
// Values the tests of several folders spell alike: a mebibyte, and the floating-point values that
// formatters and models must survive.

#include <cstdint>
#include <limits>

namespace pellora::test {

inline constexpr std::int64_t kMiB = 1048576;
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace pellora::test
