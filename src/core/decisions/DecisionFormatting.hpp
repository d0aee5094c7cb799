#pragma once
// How numbers appear inside the sentences of rejections and explanations: locale-free, always with a
// full stop, never grouped.

#include <cstdint>
#include <string>

#include "base/Date.hpp"

namespace pellora::core {

// "+150" above zero, "0" and "-20" otherwise.
std::string formatSignedScore(std::int64_t score);
// One decimal below 100 ("12.3", "100.0" for 99.96), none from 100 on ("251").
std::string formatMegabytesPerMinute(double rate);
// "1.5 GB" from 2^30 bytes on, "500 MB" below (GB = 2^30, MB = 2^20 bytes).
std::string formatByteSize(std::int64_t bytes);
// The moment in the user's locale and time zone, abbreviated date and short time ("15.12.2026, 06:10").
std::string formatLocalDateTime(base::Date date);

}  // namespace pellora::core
