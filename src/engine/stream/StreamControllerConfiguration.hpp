#pragma once
// Everything a stream session controller is tuned by; the application builds one per controller.
// A plain value (the readiness policy is an immutable object shared between copies).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "base/async/Clock.hpp"
#include "core/streaming/StreamPlan.hpp"
#include "engine/stream/StreamingTuning.hpp"

namespace pellora::engine {

class StreamReadinessPolicy;

struct StreamControllerConfiguration {
    using Duration = base::Clock::Duration;

    // Where the torrent's files are saved: a file lies at this folder plus its path in the torrent.
    std::filesystem::path savePath;
    // The planner's options; also the head, tail and window sizes of readiness and the budget.
    core::StreamPlanOptions planOptions;
    // Decides when the stream is ready.
    std::shared_ptr<const StreamReadinessPolicy> readinessPolicy;
    // The deadline scheduler's first and smallest byte budget; absent sets every planned deadline.
    std::optional<std::int64_t> deadlineBudgetBytes;
    // The budget is the download rate times this, clamped between the above and the plan's window.
    double deadlineBudgetSeconds = 0;
    // Media seconds that must be present ahead of the playhead before the stream counts as ready.
    double readyCushionSeconds = 0;
    // Whether that cushion is demanded on top of the readiness policy.
    bool requirePlaybackCushion = false;
    StreamingTuning tuning;
    // How long to wait for the torrent's metadata, unless overridden for one stream.
    Duration metadataTimeout{};
    // How long a stream that is not ready may go without progress before it is reported stalled.
    Duration stallTimeout{};
    // Runtimes assumed while the media's duration is unknown, to estimate its bytes per second.
    Duration assumedEpisodeRuntime{};
    Duration assumedMovieRuntime{};
    // A buffering status sooner than this after another buffering status is not reported.
    Duration minimumBufferingUpdateInterval{};

    // What the application's controllers run with, saving under `savePath`: a 32 MiB window with
    // 2 MiB head and tail, ready after 4 MiB beyond the head and a 15 s cushion, a 1 MiB (2 s)
    // deadline budget, 60 s for metadata and 20 s to stall.
    static StreamControllerConfiguration standard(std::filesystem::path savePath);
};

}  // namespace pellora::engine
