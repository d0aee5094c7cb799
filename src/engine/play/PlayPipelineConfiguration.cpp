/*
 * Supplies the stock tuning of a play as one literal, built anew on each call, so a caller may
 * change its copy freely.
 */
#include "engine/play/PlayPipelineConfiguration.hpp"

#include <chrono>

#include "core/decisions/BuiltInFormats.hpp"

namespace pellora::engine {

PlayPipelineConfiguration PlayPipelineConfiguration::standard() {
    using namespace std::chrono_literals;
    // Designated initialisers must keep the order in which the struct declares its fields, so
    // moving a field there means moving it here. The value does not pass through `make`, whose
    // clamp would leave 4 attempts unchanged.
    return PlayPipelineConfiguration{.maxAttempts = 4,
                                     .minimumSeeders = 1,
                                     .linkFetchTimeout = 15s,
                                     .metadataTimeoutFirstAttempt = 20s,
                                     .metadataTimeoutLaterAttempts = 30s,
                                     .readyTimeout = 60s,
                                     .extraPeers = {},
                                     .measuredThroughputBytesPerSecond = std::nullopt,
                                     .formats = core::BuiltInFormats::all(),
                                     .streamMode = core::StreamMode::streamFromStart()};
}

}  // namespace pellora::engine
