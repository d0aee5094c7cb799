/*
 * Builds the stock settings of a stream session controller from one argument, the save folder. The
 * other values are constants, while the readiness policy and the rate memory are created anew in
 * each call, so two configurations share them only when one is copied from the other.
 */
#include "engine/stream/StreamControllerConfiguration.hpp"

#include <chrono>
#include <utility>

#include "engine/stream/FixedBufferReadinessPolicy.hpp"

namespace pellora::engine {

StreamControllerConfiguration StreamControllerConfiguration::standard(std::filesystem::path savePath) {
    using namespace std::chrono_literals;
    // The policy gets no cushion of its own, so the controller falls back on readyCushionSeconds.
    // With these numbers a 2,700,000,000-byte file with one episode of unknown duration counts as
    // 1,000,000 bytes per second.
    return StreamControllerConfiguration{
        .savePath = std::move(savePath),
        .planOptions = core::StreamPlanOptions{.windowBytes = 33554432,
                                               .baseDeadlineMs = 200,
                                               .pieceStepMs = 100,
                                               .headBytes = 2097152,
                                               .tailBytes = 2097152,
                                               .rolloverBytes = 134217728,
                                               .downloadWholeTorrent = false,
                                               .streamOnlyLookahead = 1},
        .readinessPolicy = std::make_shared<FixedBufferReadinessPolicy>(4194304, std::nullopt),
        .deadlineBudgetBytes = 1048576,
        .deadlineBudgetSeconds = 2.0,
        .firstDeadlineBudgetCeilingBytes = 8388608,
        .rateMemory = std::make_shared<DownloadRateMemory>(),
        .readyCushionSeconds = 15.0,
        .requirePlaybackCushion = true,
        .tuning = StreamingTuning{.activeTickInterval = 100, .idleTickInterval = 500, .priorityFirstPicking = true},
        .metadataTimeout = 60s,
        .stallTimeout = 20s,
        .assumedEpisodeRuntime = 2700s,
        .assumedMovieRuntime = 6600s,
        .minimumBufferingUpdateInterval = 100ms};
}

}  // namespace pellora::engine
