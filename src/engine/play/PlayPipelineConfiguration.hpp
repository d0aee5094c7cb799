#pragma once
// The tuning of one play run: the attempt budget shared by all search stages, the seeders and
// formats handed to judging, the time-outs of link fetches, metadata and readiness, peers to connect
// to directly, the measured download rate and the stream mode. The pipeline asks for a fresh value
// at the start of every run. A plain value.

#include <cstdint>
#include <optional>
#include <vector>

#include "base/async/Clock.hpp"
#include "core/decisions/CustomFormatConfig.hpp"
#include "core/streaming/StreamPlan.hpp"
#include "engine/stream/PeerEndpoint.hpp"

namespace pellora::engine {

struct PlayPipelineConfiguration {
    using Duration = base::Clock::Duration;

    // What the application runs with: 4 attempts, 1 seeder, 15 s per link, 20 s and 30 s for
    // metadata, 60 s to become ready, every built-in format, streaming from the start.
    static PlayPipelineConfiguration standard();
    // The given values with a `maxAttempts` below 2 made 1.
    static PlayPipelineConfiguration make(PlayPipelineConfiguration values) {
        if (values.maxAttempts < 2) values.maxAttempts = 1;
        return values;
    }

    std::int64_t maxAttempts = 1;
    std::int64_t minimumSeeders = 0;
    Duration linkFetchTimeout{};
    Duration metadataTimeoutFirstAttempt{};
    Duration metadataTimeoutLaterAttempts{};
    Duration readyTimeout{};
    std::vector<PeerEndpoint> extraPeers;
    std::optional<double> measuredThroughputBytesPerSecond;
    std::vector<core::CustomFormatConfig> formats;
    core::StreamMode streamMode;

    // The first-attempt value for attempt 1 (and anything below), the later value from attempt 2 on.
    Duration metadataTimeout(std::int64_t attempt) const {
        return attempt >= 2 ? metadataTimeoutLaterAttempts : metadataTimeoutFirstAttempt;
    }
};

}  // namespace pellora::engine
