/*
 * Checks the rule that decides whether enough of a file is present to start playback. Head and
 * tail must both be complete, and the bytes ahead of the playhead must cover the larger of a fixed
 * byte demand and a cushion in seconds, capped at what is left of the file. Each row of a table
 * builds one input and one policy, and most limits are tried one byte short and exactly met.
 */
#include "engine/stream/FixedBufferReadinessPolicy.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace pellora::engine {
namespace {

constexpr std::int64_t kHead = 2097152;
// Together with kHead this gives the byte demand used in the table: 2097152 + 4194304 = 6291456.
constexpr std::int64_t kAfterHead = 4194304;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct Case {
    std::string name;
    // Empty means the policy gets no cushion, so the byte demand stands alone.
    std::optional<double> cushionSeconds;
    ReadinessInput input;
    bool ready;
};

// A 100,000,000-byte file read from its start with head and tail present, unless a row says otherwise.
ReadinessInput at(std::int64_t bytesAhead, double bytesPerSecond = 1, std::int64_t fileLength = 100000000,
                  std::int64_t playhead = 0) {
    return ReadinessInput{.fileLength = fileLength,
                          .playhead = playhead,
                          .bytesAhead = bytesAhead,
                          .headComplete = true,
                          .tailComplete = true,
                          .headBytes = kHead,
                          .downloadRate = 0,
                          .estimatedBytesPerSecond = bytesPerSecond};
}

// Takes the input by value, so the caller's input keeps its flags.
ReadinessInput without(ReadinessInput input, bool head, bool tail) {
    input.headComplete = head;
    input.tailComplete = tail;
    return input;
}

TEST(FixedBufferReadinessPolicy, FollowsTheTable) {
    // The cushion is seconds times the estimated rate: 15 s at 1,000,000 B/s asks for 15,000,000
    // bytes and beats the byte demand, while 15 s at 100,000 B/s asks for 1,500,000 and loses to
    // it. Near the end the cap wins: 5,000,000 - 1,000,000 leaves 4,000,000. A product of 2^63
    // does not fit a signed 64-bit integer, so it has to be capped before it is converted. A
    // missing head or tail refuses even when nothing is left to read.
    const Case cases[] = {
        {"tail missing, whole file ahead", std::nullopt, without(at(100000000), true, false), false},
        {"head missing, whole file ahead", std::nullopt, without(at(100000000), false, true), false},
        {"head plus bytes after head, one short", std::nullopt, at(6291455), false},
        {"head plus bytes after head", std::nullopt, at(6291456), true},
        {"cushion above the byte demand, one short", 15.0, at(14999999, 1000000), false},
        {"cushion above the byte demand", 15.0, at(15000000, 1000000), true},
        {"cushion below the byte demand", 15.0, at(6291455, 100000), false},
        {"cushion below the byte demand, met", 15.0, at(6291456, 100000), true},
        {"zero cushion counts as none", 0.0, at(6291456, 1000000), true},
        {"negative cushion counts as none", -3.0, at(6291456, 1000000), true},
        {"cushion that is not a number counts as none", std::nan(""), at(6291456, 1000000), true},
        {"near the end only what is left", std::nullopt, at(3999999, 1, 5000000, 1000000), false},
        {"near the end everything left present", std::nullopt, at(4000000, 1, 5000000, 1000000), true},
        {"playhead at the end", std::nullopt, at(0, 1, 5000000, 5000000), true},
        {"playhead beyond the end", std::nullopt, at(0, 1, 5000000, 7000000), true},
        {"playhead at the end, tail missing", std::nullopt, without(at(0, 1, 5000000, 5000000), true, false), false},
        {"infinite estimate asks for the rest", 15.0, at(100000000 - 10, kInfinity, 100000000, 10), true},
        {"infinite estimate, one short of the rest", 15.0, at(100000000 - 11, kInfinity, 100000000, 10), false},
        {"product of 2^63 asks for the rest", 1.0, at(99999999, 0x1p63), false},
        {"product of 2^63, rest present", 1.0, at(100000000, 0x1p63), true},
    };
    for (const Case& row : cases) {
        const FixedBufferReadinessPolicy policy(kAfterHead, row.cushionSeconds);
        // Streaming the name identifies the failing row, since all rows share this one check.
        EXPECT_EQ(policy.isReady(row.input), row.ready) << row.name;
    }
}

TEST(FixedBufferReadinessPolicy, DropsTheFractionOfTheCushion) {
    // 3 s at 333,333.7 B/s is 1,000,001.1 bytes: 1,000,001 are demanded on top of a smaller byte rule.
    const FixedBufferReadinessPolicy policy(0, 3.0);
    ReadinessInput input = at(1000000, 333333.7);
    // With no head bytes and a policy of 0 bytes after the head, the byte demand is zero and the
    // cushion alone decides. Rounding up would ask for 1,000,002 bytes and fail the second check.
    input.headBytes = 0;
    EXPECT_FALSE(policy.isReady(input));
    input.bytesAhead = 1000001;
    EXPECT_TRUE(policy.isReady(input));
}

TEST(FixedBufferReadinessPolicy, IgnoresTheDownloadRate) {
    const FixedBufferReadinessPolicy policy(kAfterHead);
    // Exactly the byte demand, so that any influence of the rate could tip the answer.
    ReadinessInput input = at(6291456);
    for (const std::int64_t rate : {0LL, 1LL, 100000000LL}) {
        input.downloadRate = rate;
        EXPECT_TRUE(policy.isReady(input)) << rate;
    }
}

TEST(ReadinessInput, RemainingBytesNeverNegative) {
    EXPECT_EQ(at(0, 1, 5000000, 1000000).remainingBytes(), 4000000);
    EXPECT_EQ(at(0, 1, 5000000, 5000000).remainingBytes(), 0);
    // 5,000,000 - 9,000,000 would be negative; a playhead past the end leaves 0 instead.
    EXPECT_EQ(at(0, 1, 5000000, 9000000).remainingBytes(), 0);
}

}  // namespace
}  // namespace pellora::engine
