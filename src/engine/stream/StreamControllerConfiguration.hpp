#pragma once
// Everything a stream session controller is tuned by; the application builds one per controller.
// A plain value (the readiness policy is an immutable object shared between copies).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "base/async/Clock.hpp"
#include "core/streaming/StreamPlan.hpp"
#include "engine/stream/DownloadRateMemory.hpp"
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
    // The deadline scheduler's smallest byte budget; absent sets every planned deadline.
    std::optional<std::int64_t> deadlineBudgetBytes;
    // The budget is the download rate times this, clamped between the above and the plan's window.
    double deadlineBudgetSeconds = 0;
    // The first budget, before this stream has measured its own rate: the rate `rateMemory` last
    // saw times `deadlineBudgetSeconds`, clamped between `deadlineBudgetBytes` and this; this itself
    // when no rate is known. Absent: the first budget is `deadlineBudgetBytes`.
    std::optional<std::int64_t> firstDeadlineBudgetCeilingBytes;
    // Where controllers leave the rate they measure and find the last one; none keeps nothing.
    std::shared_ptr<DownloadRateMemory> rateMemory;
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
    // 2 MiB head and tail, ready after 4 MiB beyond the head and a 15 s cushion, a deadline budget
    // of 2 s of download between 1 MiB and the window, starting at up to 8 MiB (what readiness
    // needs), 60 s for metadata and 20 s to stall. Every call has a rate memory of its own.
    static StreamControllerConfiguration standard(std::filesystem::path savePath);
};

}  // namespace pellora::engine
