#include "engine/play/PlayPipelineConfiguration.hpp"

#include <chrono>
#include <utility>

#include "core/decisions/BuiltInFormats.hpp"

namespace pellora::engine {

PlayPipelineConfiguration::PlayPipelineConfiguration(std::int64_t maxAttempts, std::int64_t minimumSeeders,
                                                     Duration readyTimeout, std::vector<PeerEndpoint> extraPeers,
                                                     std::optional<double> measuredThroughputBytesPerSecond,
                                                     std::vector<core::CustomFormatConfig> formats,
                                                     core::StreamMode streamMode, Duration linkFetchTimeout,
                                                     Duration metadataTimeoutFirstAttempt,
                                                     Duration metadataTimeoutLaterAttempts)
    : maxAttempts(maxAttempts < 2 ? 1 : maxAttempts),
      minimumSeeders(minimumSeeders),
      linkFetchTimeout(linkFetchTimeout),
      metadataTimeoutFirstAttempt(metadataTimeoutFirstAttempt),
      metadataTimeoutLaterAttempts(metadataTimeoutLaterAttempts),
      readyTimeout(readyTimeout),
      extraPeers(std::move(extraPeers)),
      measuredThroughputBytesPerSecond(measuredThroughputBytesPerSecond),
      formats(std::move(formats)),
      streamMode(std::move(streamMode)) {}

PlayPipelineConfiguration PlayPipelineConfiguration::standard() {
    using namespace std::chrono_literals;
    return PlayPipelineConfiguration(4, 1, 60s, {}, std::nullopt, core::BuiltInFormats::all(),
                                     core::StreamMode::streamFromStart(), 15s, 20s, 30s);
}

}  // namespace pellora::engine
