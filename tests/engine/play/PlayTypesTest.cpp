/*
 * Checks the small value types behind a play: the limits and timeouts of its configuration, the
 * text form of phases, the starting episode of a scope and equality of statuses.
 */
#include <chrono>

#include <gtest/gtest.h>

#include "engine/play/PlayPipelineConfiguration.hpp"
#include "engine/play/PlayRequest.hpp"
#include "engine/play/PlayStatus.hpp"

namespace pellora::engine {
namespace {

using namespace std::chrono_literals;

// Goes through make instead of filling the struct, because make is where the attempt budget is
// clamped.
PlayPipelineConfiguration withAttempts(std::int64_t attempts) {
    return PlayPipelineConfiguration::make({.maxAttempts = attempts,
                                            .minimumSeeders = 1,
                                            .linkFetchTimeout = 15s,
                                            .metadataTimeoutFirstAttempt = 20s,
                                            .metadataTimeoutLaterAttempts = 30s,
                                            .readyTimeout = 60s,
                                            .extraPeers = {},
                                            .measuredThroughputBytesPerSecond = std::nullopt,
                                            .formats = {},
                                            .streamMode = core::StreamMode::streamFromStart()});
}

TEST(PlayTypes, ConfigurationClampsTheBudgetAndPicksTheMetadataTimeout) {
    // Zero and negative budgets are raised to 1, while 2 is kept.
    for (const std::int64_t attempts : {0, -3, 1}) EXPECT_EQ(withAttempts(attempts).maxAttempts, 1);
    EXPECT_EQ(withAttempts(2).maxAttempts, 2);
    const PlayPipelineConfiguration configuration = withAttempts(4);
    // Any number up to 1 counts as the first attempt and gets 20 s; from 2 on it is 30 s.
    for (const std::int64_t attempt : {-1, 0, 1}) EXPECT_EQ(configuration.metadataTimeout(attempt), 20s);
    for (const std::int64_t attempt : {2, 7}) EXPECT_EQ(configuration.metadataTimeout(attempt), 30s);
}

TEST(PlayTypes, PhasesScopesAndStatusesCompareAsValues) {
    EXPECT_EQ(phaseFromRawValue("retrying"), PlayStatus::Phase::retrying);
    // Parsing is case-sensitive: the capital S makes this an unknown phase, not an error.
    EXPECT_EQ(phaseFromRawValue("Searching"), std::nullopt);
    EXPECT_EQ(rawValue(PlayStatus::Phase::connecting), "connecting");

    EXPECT_EQ(PlayScope::movie().startEpisode(), std::nullopt);
    EXPECT_EQ(PlayScope::season(2, {2, 5}).startEpisode(), (core::EpisodeRef{2, 5}));
    EXPECT_EQ(PlayScope::episode({1, 3}).startEpisode(), (core::EpisodeRef{1, 3}));
    // Both scopes start at the same episode, so the season number alone must make them unequal.
    EXPECT_NE(PlayScope::season(2, {2, 5}), PlayScope::season(3, {2, 5}));
    EXPECT_EQ(std::hash<PlayScope>{}(PlayScope::episode({1, 3})), std::hash<PlayScope>{}(PlayScope::episode({1, 3})));

    const PlayStatus a{PlayStatus::Phase::buffering, "Buffering 1 s ahead\u2026", 1, StreamStatus::buffering(1.5, 10)};
    PlayStatus b = a;
    EXPECT_EQ(a, b);
    // The message stays the same and only the stream's second value goes from 10 to 11, which is
    // enough to make the statuses differ.
    b.stream = StreamStatus::buffering(1.5, 11);
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace pellora::engine
