// One attempt of a play, the warm-up of links ahead of need, the wait for readiness, and the
// reconnection to a running download.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <utility>

#include <fmt/format.h>
#include <asio/this_coro.hpp>

#include "base/SecretRedactor.hpp"
#include "base/async/Cancellation.hpp"
#include "base/async/Race.hpp"
#include "base/async/TaskGroup.hpp"
#include "engine/play/AttemptFailure.hpp"
#include "engine/play/FailureExplanation.hpp"
#include "engine/play/PlayPipeline.hpp"

namespace pellora::engine {
namespace {

using Phase = PlayStatus::Phase;

constexpr std::size_t kWarmCandidates = 3;
constexpr const char* kTooLongSentence = "The release took too long to start.";
constexpr const char* kEndedSentence = "The stream ended before it could start.";

// Whole seconds for the buffering sentence; what is no finite, non-negative number shows as 0.
std::int64_t wholeSeconds(double seconds) {
    // The cap keeps the cast within 64 bits, since converting a larger double would be undefined;
    // 12.9 gives 12, while NaN and -3 give 0.
    if (!std::isfinite(seconds) || seconds <= 0) return 0;
    return static_cast<std::int64_t>(std::min(std::floor(seconds), 1e15));
}

struct Scoped {
    StreamContent content;
    std::optional<core::EpisodeRef> startEpisode;
};

// Reduces the request's scope to one season of a series or to a movie. An episode scope takes its
// season from the episode itself; a scope that is neither episode nor season is treated as a movie
// and has no start episode.
Scoped contentFor(const PlayRequest& request) {
    if (const auto* episode = std::get_if<PlayScope::Episode>(&request.scope.value)) {
        return {StreamContent::series(seriesContent(request, episode->ref.season, episode->ref)), episode->ref};
    }
    if (const auto* season = std::get_if<PlayScope::Season>(&request.scope.value)) {
        return {StreamContent::series(seriesContent(request, season->number, season->startingAt)), season->startingAt};
    }
    return {StreamContent::movie(request.title.name), std::nullopt};
}

using WarmEntry = std::optional<std::pair<std::string, PlayPipeline::WarmSource>>;

// Resolves one release's link and returns a failure as data instead of throwing it, so one bad
// link does not spoil the others. The failure is raised later by attempt, when that release's turn
// comes. Arguments are taken by value because the task runs apart from its caller.
asio::awaitable<WarmEntry> warmOne(core::IndexerRelease release, base::Clock::Duration timeout,
                                   TorrentFileDownload::Fetch fetch, std::shared_ptr<base::Clock> clock) {
    const std::string id = release.id();
    std::exception_ptr failure;
    try {
        ResolvedSource resolved =
            co_await resolveSource(std::move(release), timeout, std::move(fetch), std::move(clock));
        co_return WarmEntry(std::in_place, id, PlayPipeline::WarmSource{std::move(resolved)});
    } catch (...) {
        failure = std::current_exception();
    }
    // An empty entry leaves the release out of the map, so a cancelled fetch is not mistaken for a
    // bad link.
    if (base::isCancellation(failure)) co_return std::nullopt;
    co_return WarmEntry(
        std::in_place, id,
        PlayPipeline::WarmSource{PlayPipeline::WarmSource::Failed{failureExplanation(failure), nullptr}});
}

// Relays the session's statuses until one decides the attempt.
asio::awaitable<PlayPipeline::ReadyOutcome> relay(base::AsyncQueue<StreamStatus> statuses, std::int64_t number,
                                                  PlayPipeline::Emit emit) {
    using Kind = StreamStatus::Kind;
    for (;;) {
        std::optional<StreamStatus> next = co_await statuses.next();
        // The queue ended without a deciding status, which counts as a failure.
        if (!next) co_return PlayPipeline::ReadyOutcome{kEndedSentence};
        const StreamStatus& value = *next;
        switch (value.kind()) {
            case Kind::buffering:
                emit({Phase::buffering,
                      fmt::format("Buffering {} s ahead\u2026",
                                  wholeSeconds(value.as<StreamStatus::Buffering>()->secondsAhead)),
                      number, value});
                break;
            case Kind::stalled:
                // Having no peers ends the attempt at once; any other stall is shown as slow and
                // the loop waits on.
                if (value.as<StreamStatus::Stalled>()->reason == StallReason::noPeers) {
                    co_return PlayPipeline::ReadyOutcome{std::string(message(StallReason::noPeers))};
                }
                emit({Phase::buffering, "The download is slow. Still trying\u2026", number, value});
                break;
            case Kind::failed:
                // The session's message passes through the redactor before it becomes the
                // attempt's failure.
                co_return PlayPipeline::ReadyOutcome{
                    base::SecretRedactor::redact(value.as<StreamStatus::Failed>()->message, {})};
            case Kind::fetchingMetadata:
                emit({Phase::connecting, "Fetching release details\u2026", number, value});
                break;
            case Kind::findingPeers:
                emit({Phase::connecting, "Connecting to peers\u2026", number, value});
                break;
            case Kind::ready:
                co_return PlayPipeline::ReadyOutcome{std::nullopt};
        }
    }
}

// The ready time-out; a stall does not extend it.
asio::awaitable<PlayPipeline::ReadyOutcome> readyTimer(std::shared_ptr<base::Clock> clock,
                                                       base::Clock::Duration timeout) {
    try {
        co_await clock->sleep(timeout);
    } catch (...) {
    }
    // Returns an outcome rather than throwing, so the timer has the same result type as relay and
    // the two can be raced.
    co_return PlayPipeline::ReadyOutcome{kTooLongSentence};
}

}  // namespace

// Builds the series description limited to one season. The start episode has to be in the list, so
// an unknown one is appended and marked as aired: with episodes 1 to 3 in the request and a start
// at 5, the result holds four entries. The request's own list stays unchanged.
core::PackSeriesContext seriesContent(const PlayRequest& request, std::int64_t season, core::EpisodeRef start) {
    std::vector<core::PackEpisode> episodes = request.episodes;
    const bool known = std::any_of(episodes.begin(), episodes.end(), [&](const auto& e) { return e.ref == start; });
    if (!known) episodes.push_back(core::PackEpisode{.ref = start, .isAired = true});
    return core::PackSeriesContext(request.title.name, request.title.aliases, std::move(episodes), {season});
}

// Resolves the links of the first few untried candidates concurrently and collects all results
// before returning. With candidates A to E and A already tried, B, C and D are warmed; E gets no
// entry, and attempt resolves its link itself if its turn comes.
asio::awaitable<PlayPipeline::WarmMap> PlayPipeline::warmSources(const std::vector<core::StreamabilityScore>& scores,
                                                                 const std::set<std::string>& tried,
                                                                 base::Clock::Duration linkTimeout) {
    base::TaskGroup<WarmEntry> group(co_await asio::this_coro::executor);
    std::size_t started = 0;
    for (const auto& score : scores) {
        if (started == kWarmCandidates) break;
        const core::IndexerRelease& release = score.decision.candidate.release;
        if (tried.contains(release.id())) continue;
        group.spawn(warmOne(release, linkTimeout, m_services.fetchTorrentFile, m_services.clock));
        ++started;
    }
    WarmMap warm;
    for (;;) {
        // The outer optional is empty when the group has no more results, the inner one when a
        // fetch was cancelled. The map is keyed by release id, so the order of arrival does not
        // matter.
        std::optional<WarmEntry> next = co_await group.next();
        if (!next) break;
        if (*next) warm.insert_or_assign(std::move((*next)->first), std::move((*next)->second));
    }
    co_return warm;
}

// Races the status relay against a single timer set at the start, so buffering progress does not
// buy more time either.
asio::awaitable<PlayPipeline::ReadyOutcome> PlayPipeline::awaitReadiness(base::AsyncQueue<StreamStatus> statuses,
                                                                         std::int64_t number,
                                                                         base::Clock::Duration readyTimeout,
                                                                         Emit emit) {
    auto relaying = relay(std::move(statuses), number, std::move(emit));
    auto timing = readyTimer(m_services.clock, readyTimeout);
    co_return co_await base::race(std::move(relaying), std::move(timing));
}

// Takes one release from link to readiness and leaves by exception on failure. It does not stop
// the controller: run does that in its cleanup, whichever step failed. A null warm means that the
// link was not resolved ahead and is resolved here.
asio::awaitable<StreamHandle> PlayPipeline::attempt(const core::IndexerRelease& release, const WarmSource* warm,
                                                    StreamControlling& controller, const PlayRequest& request,
                                                    const PlayPipelineConfiguration& configuration, std::int64_t number,
                                                    const Emit& emit, std::optional<torrent::TorrentID>& started) {
    std::optional<ResolvedSource> resolved;
    if (warm != nullptr) {
        // A failure from warming is raised only now, so that it is charged to this release's own
        // attempt.
        if (const auto* failed = std::get_if<WarmSource::Failed>(&warm->value)) {
            throw AttemptFailure(failed->reason, failed->underlying);
        }
        resolved = std::get<ResolvedSource>(warm->value);
    } else {
        resolved = co_await resolveSource(release, configuration.linkFetchTimeout, m_services.fetchTorrentFile,
                                          m_services.clock);
    }

    emit({Phase::connecting, "Connecting to peers\u2026", number, std::nullopt});
    Scoped scoped = contentFor(request);
    std::vector<PeerEndpoint> peers = std::move(resolved->peers);
    // Peers from the magnet link come first, then the configured ones; duplicates are not removed.
    peers.insert(peers.end(), configuration.extraPeers.begin(), configuration.extraPeers.end());

    auto start = controller.start(std::move(resolved->source), StreamStart{.content = std::move(scoped.content),
                                                                           .startEpisode = scoped.startEpisode,
                                                                           .mode = configuration.streamMode,
                                                                           .peers = std::move(peers)});
    // The limit covers the whole of start and depends on the attempt number. When it expires, a
    // TimeoutError leaves here and started stays empty.
    StreamHandle handle = co_await base::withTimeout(*m_services.clock, configuration.metadataTimeout(number),
                                                     std::move(start), std::make_exception_ptr(TimeoutError()));
    // Set before the wait for readiness, so that after a failure there recordFailure still knows
    // which torrent was added; it needs this when the indexer gave no hash.
    started = handle.torrent;

    base::AsyncQueue<StreamStatus> statuses = controller.statusUpdates();
    const ReadyOutcome outcome = co_await awaitReadiness(std::move(statuses), number, configuration.readyTimeout, emit);
    if (outcome.failure) throw AttemptFailure(*outcome.failure);
    co_return handle;
}

// Joins a torrent already in the session instead of adding one, so no link is resolved and no
// release is chosen: the caller's ChosenRelease is passed through. There is a single try, numbered
// 1, and its failure is thrown, not followed by another release.
asio::awaitable<PlayStream> PlayPipeline::attachRun(PlayRequest request, torrent::TorrentID torrent,
                                                    ChosenRelease release, Emit emit) {
    const PlayPipelineConfiguration configuration = m_services.configuration();
    emit({Phase::connecting, "Reconnecting to your download\u2026", 1, std::nullopt});

    std::shared_ptr<StreamControlling> controller;
    std::exception_ptr failure;
    try {
        controller = m_services.controllers->makeController();
        co_await controller->setMetadataTimeout(configuration.metadataTimeoutFirstAttempt);
        Scoped scoped = contentFor(request);
        auto attaching = controller->attach(torrent, StreamStart{.content = std::move(scoped.content),
                                                                 .startEpisode = scoped.startEpisode,
                                                                 .mode = configuration.streamMode,
                                                                 .peers = configuration.extraPeers});
        StreamHandle handle = co_await base::withTimeout(*m_services.clock, configuration.metadataTimeoutFirstAttempt,
                                                         std::move(attaching), std::make_exception_ptr(TimeoutError()));
        co_await base::checkCancellation();
        base::AsyncQueue<StreamStatus> statuses = controller->statusUpdates();
        const ReadyOutcome outcome = co_await awaitReadiness(std::move(statuses), 1, configuration.readyTimeout, emit);
        if (outcome.failure) throw AttachFailure(*outcome.failure);
        co_await base::checkCancellation();
        emit({Phase::ready, "Ready to play", 1, std::nullopt});
        co_return PlayStream{handle.url, handle.episodes, release, PlayStreamControl(controller, handle.torrent)};
    } catch (...) {
        failure = std::current_exception();
    }
    // The download stays in the torrent session with its files, whatever went wrong.
    bool cancelled = false;
    // Null when makeController itself threw; then there is nothing to stop.
    if (controller) {
        // With a cancellation pending, asio throws at the next awaited coroutine, so
        // stopController would not even start unless this is switched off first.
        co_await asio::this_coro::throw_if_cancelled(false);
        cancelled = co_await stopController(controller, StopOptions{});
    }
    // A cancellation noticed during the teardown outranks the original error, so the caller sees a
    // cancelled play and not, say, a timeout.
    if (cancelled && !base::isCancellation(failure)) base::throwCancellation();
    std::rethrow_exception(failure);
}

}  // namespace pellora::engine
