#include "engine/stream/FixedBufferReadinessPolicy.hpp"

#include <algorithm>
#include <limits>

namespace pellora::engine {
namespace {

constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();

// Seconds times bytes per second as whole bytes, the fraction dropped; 2^63 or more (infinity
// included) saturates. A product that is not a positive number demands nothing.
std::int64_t cushionBytes(double seconds, double bytesPerSecond) {
    const double product = seconds * bytesPerSecond;
    if (!(product > 0)) return 0;
    if (product >= 0x1p63) return kLargest;
    return static_cast<std::int64_t>(product);
}

}  // namespace

bool FixedBufferReadinessPolicy::isReady(const ReadinessInput& input) const {
    if (!input.headComplete || !input.tailComplete) return false;
    std::int64_t required = 0;
    if (__builtin_add_overflow(input.headBytes, bytesAfterHead, &required)) required = kLargest;
    if (cushionSeconds && *cushionSeconds > 0) {
        required = std::max(required, cushionBytes(*cushionSeconds, input.estimatedBytesPerSecond));
    }
    return input.bytesAhead >= std::min(input.remainingBytes(), required);
}

}  // namespace pellora::engine
