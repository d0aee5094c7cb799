#pragma once
// Turns one torrent into one ready loopback stream and keeps it fed: adds the torrent (or attaches
// to one already in the session), waits for its metadata, maps its files to episodes, plans piece
// priorities, registers a byte source for the file to play with the stream server, judges
// readiness, reports statuses, follows the playhead with piece deadlines within a byte budget,
// watches for stalls and tunes the torrent session while it streams.
//
// A service owned by std::shared_ptr and serialised on its own strand: every operation runs there
// and resumes on the caller's executor; one that awaits another service lets other operations run
// in between. Its loops (torrent events, playhead updates, stall watchdog) are tasks on the same
// strand that hold it weakly and are cancelled by `stop` and by its destruction. All timing runs
// on the injected clock. Statuses and events may be subscribed to from any thread.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "base/async/AsyncQueue.hpp"
#include "base/async/Clock.hpp"
#include "base/async/FanOut.hpp"
#include "base/async/Service.hpp"
#include "base/async/Task.hpp"
#include "core/packs/PackMappingResult.hpp"
#include "core/streaming/PackStreamPlanner.hpp"
#include "core/streaming/PieceAvailability.hpp"
#include "core/streaming/PieceMap.hpp"
#include "core/streaming/StreamPlan.hpp"
#include "engine/stream/PlayheadRelay.hpp"
#include "engine/stream/StreamControllerConfiguration.hpp"
#include "engine/stream/StreamControlling.hpp"
#include "engine/stream/ThroughputSampler.hpp"
#include "torrent/TorrentEvent.hpp"
#include "torrent/TorrentMetadata.hpp"

namespace pellora::torrent {
class TorrentSession;
}
namespace pellora::core {
class StreamServer;
}

namespace pellora::engine {

class TorrentDeadlineScheduler;
struct ReadinessInput;

class StreamSessionController final : public base::Service<StreamSessionController>, public StreamControlling {
public:
    // What the deadline scheduler has applied so far, for diagnostics.
    struct DeadlineState {
        std::int64_t playhead = 0;
        std::map<torrent::PieceIndex, std::int64_t> deadlines;  // milliseconds
        std::int64_t setCalls = 0;                              // piece deadlines handed to the session
        std::int64_t clearCalls = 0;                            // pieces whose deadline was cleared
        std::int64_t replans = 0;

        friend bool operator==(const DeadlineState&, const DeadlineState&) = default;
    };

    // Video file extensions among which a movie's main file is chosen.
    static const std::vector<std::string_view> movieVideoExtensions;

    // A controller that has not started. Without a clock it runs on the machine's steady clock.
    static std::shared_ptr<StreamSessionController> create(asio::any_io_executor executor,
                                                           std::shared_ptr<torrent::TorrentSession> session,
                                                           std::shared_ptr<core::StreamServer> server,
                                                           StreamControllerConfiguration configuration,
                                                           std::shared_ptr<base::Clock> clock = nullptr);
    // Cancels the loops and ends the playhead stream; leaves the tuning, the registrations and the
    // torrent as they are (that is `stop`'s work).
    ~StreamSessionController() override;

    // A torrent whose info hash the session already holds (a managed download, say) is attached
    // to, never added again; and a torrent this controller did not add is never removed by `stop`.
    asio::awaitable<StreamHandle> start(TorrentSource source, StreamStart start) override;
    asio::awaitable<StreamHandle> attach(torrent::TorrentID torrent, StreamStart start) override;
    asio::awaitable<StreamHandle> advance(core::EpisodeRef episode) override;
    asio::awaitable<void> setMediaDuration(double seconds) override;
    asio::awaitable<void> playheadMoved(std::int64_t offset) override;
    // A start, attach or advance that is still waiting when `stop` runs undoes what it registers
    // afterwards and ends with the cancellation error.
    asio::awaitable<void> stop(StopOptions options) override;
    asio::awaitable<void> setMetadataTimeout(Duration timeout) override;
    base::AsyncQueue<StreamStatus> statusUpdates() override;
    base::AsyncQueue<StreamControllerEvent> events() override;

    // Returns once the status is `ready`; `failed` throws StreamControllerError::engine with its
    // sentence, and the end of the statuses (a stop) the cancellation error.
    asio::awaitable<void> waitUntilReady();
    // Absent while there is no scheduler.
    asio::awaitable<std::optional<DeadlineState>> deadlineState();

    // Snapshots, read on the strand.
    asio::awaitable<std::vector<std::string>> diagnostics();  // raw engine messages, redacted
    asio::awaitable<std::optional<StreamStatus>> currentStatus();
    asio::awaitable<bool> isReadyToPlay();
    asio::awaitable<std::optional<torrent::TorrentID>> torrentID();
    asio::awaitable<core::PieceAvailability> pieceAvailability();
    asio::awaitable<std::vector<core::EpisodeRef>> currentEpisodes();
    // Bytes per second; 0 before the first estimate.
    asio::awaitable<double> measuredThroughput();

private:
    struct Item {
        std::vector<core::EpisodeRef> episodes;
        torrent::FileIndex fileIndex;
        core::PieceMap map;
        base::Url url;
    };
    StreamSessionController(asio::any_io_executor executor, std::shared_ptr<torrent::TorrentSession> session,
                            std::shared_ptr<core::StreamServer> server, StreamControllerConfiguration configuration,
                            std::shared_ptr<base::Clock> clock);

    // On the strand.
    asio::awaitable<StreamHandle> startOnStrand(TorrentSource source, StreamStart arguments);
    asio::awaitable<StreamHandle> attachOnStrand(torrent::TorrentID torrent, StreamStart arguments);
    asio::awaitable<StreamHandle> advanceOnStrand(core::EpisodeRef episode);
    asio::awaitable<void> stopOnStrand(bool removeTorrent, bool deleteFiles);
    asio::awaitable<void> setMediaDurationOnStrand(double seconds);
    asio::awaitable<void> playheadMovedOnStrand(std::int64_t offset);
    asio::awaitable<std::optional<DeadlineState>> deadlineStateOnStrand();

    asio::awaitable<StreamHandle> prepareStream(StreamStart arguments);
    asio::awaitable<StreamHandle> registerCurrentFile();
    // The failure path of start and attach: the error as the controller reports it.
    asio::awaitable<void> failStart(std::exception_ptr error);
    // After a stop that ran while an operation waited: undoes what the operation registered since
    // and throws the cancellation error. Does nothing while not stopped.
    asio::awaitable<void> unwindIfStopped();
    asio::awaitable<void> unwindAfterStop();
    // Gives a torrent this controller did not add the file priorities it had before the stream.
    asio::awaitable<void> restoreFilePriorities();
    // The operation, cut short with the cancellation error when `stop` runs first.
    template <class T>
    asio::awaitable<T> unlessStopped(asio::awaitable<T> operation);

    void startLoops(base::AsyncQueue<torrent::TorrentEvent> subscription);
    static asio::awaitable<void> eventLoop(std::weak_ptr<StreamSessionController> weak,
                                           base::AsyncQueue<torrent::TorrentEvent> events);
    static asio::awaitable<void> playheadLoop(std::weak_ptr<StreamSessionController> weak,
                                              base::AsyncQueue<PlayheadUpdate> updates);
    static asio::awaitable<void> runWatchdog(std::weak_ptr<StreamSessionController> weak);

    asio::awaitable<void> handleTorrentEvent(const torrent::TorrentEvent& event);
    asio::awaitable<void> handlePieceArrivals(std::vector<torrent::PieceIndex> pieces);
    asio::awaitable<void> handlePlayhead(torrent::FileIndex file, std::int64_t offset);
    asio::awaitable<void> refreshRateAndBudget();
    asio::awaitable<void> evaluateReadiness();
    void publishStatus(StreamStatus status);
    void failWith(std::string sentence, std::optional<std::string> diagnostic);
    void startWatchdogIfNeeded();
    asio::awaitable<void> applyStreamingTuning();
    asio::awaitable<void> restoreStreamingTuning();
    // A failure is ignored.
    asio::awaitable<void> setSessionInt(const std::string& name, std::int64_t value);

    bool readinessHolds(const ReadinessInput& input) const;
    // The scheduler's first budget, from the rate the last stream measured (see the configuration).
    std::optional<std::int64_t> firstDeadlineBudget() const;
    bool rangeComplete(const core::PieceMap& map, std::int64_t from, std::int64_t to) const;
    bool isHeadComplete() const;
    double estimateBytesPerSecond(std::int64_t fileLength, std::size_t episodeCount) const;
    std::vector<std::uint8_t> torrentFilePriorities(const core::StreamPlan& plan) const;
    StreamControllerEvent fileCompletedEvent(const torrent::TorrentID& torrent, torrent::FileIndex file) const;
    void addDiagnostic(const std::string& message);
    bool isFailed() const;

    const std::shared_ptr<torrent::TorrentSession> m_session;
    const std::shared_ptr<core::StreamServer> m_server;
    const StreamControllerConfiguration m_config;
    const std::shared_ptr<base::Clock> m_clock;

    base::FanOut<StreamStatus> m_statusHub;
    base::FanOut<StreamControllerEvent> m_eventHub;
    base::FanOut<bool> m_stopSignal;  // finished by `stop`
    std::optional<base::AsyncQueue<PlayheadUpdate>> m_playheadUpdates;
    base::AsyncQueue<PlayheadUpdate>::Producer m_playheadContinuation;

    std::optional<torrent::TorrentID> m_torrent;
    bool m_ownsTorrent = false;  // added by this controller, so `stop` may remove it
    std::optional<std::vector<std::uint8_t>> m_prioritiesToRestore;  // of a torrent it did not add
    bool m_started = false;
    std::optional<Duration> m_metadataTimeoutOverride;
    std::optional<torrent::TorrentMetadata> m_metadata;
    std::optional<core::PackMappingResult> m_mapping;
    std::optional<core::PackStreamPlanner> m_planner;
    std::optional<core::StreamPlan> m_plan;
    core::StreamMode m_mode;
    bool m_isMovie = false;
    std::shared_ptr<TorrentDeadlineScheduler> m_scheduler;
    std::optional<Item> m_current;
    std::vector<std::string> m_registeredTokens;
    core::PieceAvailability m_have;
    std::int64_t m_playhead = 0;
    std::optional<double> m_mediaDuration;
    std::int64_t m_downloadRate = 0;
    std::optional<base::Clock::TimePoint> m_rateSampledAt;
    ThroughputSampler m_throughput;
    // The budget the scheduler starts with; the least it gets until this stream measured its rate.
    std::optional<std::int64_t> m_firstBudget;
    // The scheduler still asks for what the start needs first: told once the stream is ready.
    bool m_schedulerStarting = false;
    std::optional<StreamStatus> m_lastStatus;
    std::optional<base::Clock::TimePoint> m_lastStatusAt;
    base::Clock::TimePoint m_lastProgress;
    base::Task<void> m_watchdog;
    base::Task<void> m_eventLoop;
    base::Task<void> m_playheadLoop;
    bool m_stopped = false;
    // What `stop` asked for and did, so an operation that resumes after it can finish the job.
    bool m_stopRemovesTorrent = false;
    bool m_stopDeletesFiles = false;
    bool m_torrentRemoved = false;
    std::vector<std::string> m_diagnostics;
    bool m_tuningApplied = false;
};

}  // namespace pellora::engine
