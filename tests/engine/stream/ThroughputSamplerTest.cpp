/*
 * Feeds byte counts with explicit timestamps to the throughput sampler, so the smoothed rate is
 * checked without real waiting.
 */
#include <chrono>
#include <cstdint>

#include <gtest/gtest.h>

#include "engine/stream/ThroughputSampler.hpp"
#include "support/TestConstants.hpp"

namespace pellora::engine {
namespace {

using namespace std::chrono_literals;
using test::kMiB;

TEST(ThroughputSampler, SmoothsWindowsOfAQuarterSecondOrMore) {
    using Clock = base::Clock;
    const Clock::TimePoint t0{};
    ThroughputSampler sampler;
    sampler.record(kMiB, t0);
    EXPECT_FALSE(sampler.estimate);
    sampler.record(kMiB, t0 + 100ms);
    EXPECT_FALSE(sampler.estimate);
    // Bytes from the short windows are carried over: 3 MiB over 0.5 s gives 6291456 bytes per
    // second.
    sampler.record(kMiB, t0 + 500ms);
    ASSERT_TRUE(sampler.estimate);
    EXPECT_DOUBLE_EQ(*sampler.estimate, 6291456.0);
    sampler.record(4 * kMiB, t0 + 1000ms);
    EXPECT_DOUBLE_EQ(*sampler.estimate, 0.3 * 8388608.0 + 0.7 * 6291456.0);
    // An idle window with zero bytes leaves the estimate unchanged.
    sampler.record(0, t0 + 5000ms);
    EXPECT_DOUBLE_EQ(*sampler.estimate, 0.3 * 8388608.0 + 0.7 * 6291456.0);
}

}  // namespace
}  // namespace pellora::engine
