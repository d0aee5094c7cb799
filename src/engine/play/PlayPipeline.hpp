#pragma once
// Turns a play request into a ready loopback stream of the best release it can start: searches in
// stages, judges and orders each stage's results, resolves the best links ahead of need and tries
// the candidates in order within one attempt budget, skipping torrents that already failed. Every
// attempt and skip leaves a grab row; every failure a blocklist entry, a history event and a plain
// sentence. `attach` reconnects to a download already in the torrent session instead.
//
// A service on its own strand: each play runs in its own task there, its state local to it, so
// plays never see each other. `begin` and `attach` return at once; progress arrives on the
// operation's status stream (the newest 16 kept for a slow reader), which ends when the play ends.
// Repository failures never end a play: a failed read counts as empty, failed writes are dropped.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "base/InfoHash.hpp"
#include "base/async/Clock.hpp"
#include "base/async/Service.hpp"
#include "core/decisions/StreamabilityScorer.hpp"
#include "core/records/BlocklistRepository.hpp"
#include "core/records/GrabRepository.hpp"
#include "core/records/HistoryRepository.hpp"
#include "engine/play/GrabDiagnostics.hpp"
#include "engine/play/LinkResolution.hpp"
#include "engine/play/PlayOperation.hpp"
#include "engine/play/PlayPipelineConfiguration.hpp"
#include "engine/play/PlayRequest.hpp"
#include "engine/play/ReleaseSearching.hpp"
#include "engine/play/StreamControllerFactory.hpp"
#include "engine/play/TorrentFileDownload.hpp"

namespace pellora::engine {

class PlayPipeline : public base::Service<PlayPipeline> {
public:
    struct Services {
        std::shared_ptr<ReleaseSearching> search;
        std::shared_ptr<StreamControllerFactory> controllers;
        std::shared_ptr<core::GrabRepository> grabs;
        std::shared_ptr<core::BlocklistRepository> blocklist;
        std::shared_ptr<core::HistoryRepository> history;
        // The application passes TorrentFileDownload::downloadTorrentFile.
        TorrentFileDownload::Fetch fetchTorrentFile;
        // Asked once at the start of every play.
        std::function<PlayPipelineConfiguration()> configuration;
        // Every time-out runs on it.
        std::shared_ptr<base::Clock> clock;
    };

    static std::shared_ptr<PlayPipeline> create(asio::any_io_executor executor, Services services);

    // Searches, judges and tries releases. The task ends with the ready stream, a PlayPipelineError
    // or the cancellation error.
    PlayOperation begin(PlayRequest request);
    // Reconnects to `torrent`, already in the torrent session; writes no rows and never removes the
    // torrent or its files. The task ends with the ready stream, an AttachFailure, the controller's
    // error or the cancellation error.
    PlayOperation attach(PlayRequest request, torrent::TorrentID torrent, ChosenRelease release);

    using Emit = std::function<void(PlayStatus)>;

    // A candidate's link, resolved ahead of its attempt.
    struct WarmSource {
        struct Failed {
            std::string reason;
            std::exception_ptr underlying;
        };
        std::variant<ResolvedSource, Failed> value;
    };
    using WarmMap = std::map<std::string, WarmSource>;

    // The end of waiting for readiness: none when ready, else the sentence of the failure.
    struct ReadyOutcome {
        std::optional<std::string> failure;
    };

private:
    PlayPipeline(asio::any_io_executor executor, Services services);

    struct RunState;

    PlayOperation launch(std::function<asio::awaitable<PlayStream>(Emit)> work);
    asio::awaitable<PlayStream> run(PlayRequest request, Emit emit);
    asio::awaitable<PlayStream> attachRun(PlayRequest request, torrent::TorrentID torrent, ChosenRelease release,
                                          Emit emit);

    // Resolves the links of the first three candidates not tried yet, concurrently.
    asio::awaitable<WarmMap> warmSources(const std::vector<core::StreamabilityScore>& scores,
                                         const std::set<std::string>& tried, base::Clock::Duration linkTimeout);
    // One try: source, start within the metadata time-out, readiness within the ready time-out.
    // `started` receives the torrent once the controller has started.
    asio::awaitable<StreamHandle> attempt(const core::IndexerRelease& release, const WarmSource* warm,
                                          StreamControlling& controller, const PlayRequest& request,
                                          const PlayPipelineConfiguration& configuration, std::int64_t number,
                                          const Emit& emit, std::optional<torrent::TorrentID>& started);
    asio::awaitable<ReadyOutcome> awaitReadiness(base::AsyncQueue<StreamStatus> statuses, std::int64_t number,
                                                 base::Clock::Duration readyTimeout, Emit emit);

    // Stops an attempt's controller; the teardown runs to its end whether or not the play is cancelled
    // meanwhile. A play cancelled already waits for it, can be cancelled no further, and gets true:
    // it must then end with the cancellation error itself. Await it with throw_if_cancelled off.
    asio::awaitable<bool> stopController(std::shared_ptr<StreamControlling> controller, StopOptions options);
    // Explains one failed attempt, rewrites its grab, blocklists the release and records it in the
    // history; returns the sentence.
    asio::awaitable<std::string> recordFailure(std::exception_ptr failure, const core::StreamabilityScore& candidate,
                                               const PlayRequest& request, const StageFacts& facts, GrabNote note,
                                               std::optional<torrent::TorrentID> started);
    asio::awaitable<std::vector<core::BlocklistEntry>> blocklistEntries(const PlayRequest& request);
    asio::awaitable<void> ignoringFailure(asio::awaitable<void> write);

    Services m_services;
};

// The series facts a stream maps its files against: the request's episodes (plus `start` when
// they lack it) and the one target season.
core::PackSeriesContext seriesContent(const PlayRequest& request, std::int64_t season, core::EpisodeRef start);

// The normalised info hash of a release, from its hash or its magnet link.
std::optional<base::InfoHash> infoHashKey(const core::IndexerRelease& release);

}  // namespace pellora::engine
