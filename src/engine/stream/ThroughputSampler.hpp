#pragma once
// A smoothed measure of how fast a stream's pieces arrive: bytes are counted in windows of at
// least `minWindow`, and each closed window's rate (capped at 1e9 bytes per second) enters an
// exponential moving average. A plain value, owned by one stream session controller.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>

#include "base/async/Clock.hpp"

namespace pellora::engine {

struct ThroughputSampler {
    static constexpr double maximumRate = 1e9;

    std::optional<double> estimate;  // bytes per second
    std::optional<base::Clock::TimePoint> windowStart;
    std::int64_t windowBytes = 0;
    double alpha = 0.3;
    base::Clock::Duration minWindow = std::chrono::milliseconds(250);

    void record(std::int64_t bytes, base::Clock::TimePoint at) {
        if (bytes < 1) return;
        if (!windowStart) windowStart = at;
        windowBytes += bytes;
        const auto elapsed = at - *windowStart;
        if (elapsed < minWindow) return;
        const double seconds = std::chrono::duration<double>(elapsed).count();
        if (seconds <= 0) return;
        const double rate = std::min(maximumRate, static_cast<double>(windowBytes) / seconds);
        estimate = estimate ? alpha * rate + (1 - alpha) * *estimate : rate;
        windowStart = at;
        windowBytes = 0;
    }
};

}  // namespace pellora::engine
