/*
 * Runs one playback from its request to its close: it starts a pipeline operation, presents the
 * player with a URL that resolves later, and passes statuses on to the player's feed. One
 * forwarding loop follows the operation until it yields a stream, records that stream, starts the
 * import of completed files and hands over to a second loop for the stream's own statuses. The
 * generation counter ties the position, finish, retry and close callbacks to the latest
 * presentation. Work is spawned on the main executor, and the forwarding loops hold the playback
 * weakly while they wait for a status. An operation must exist before its URL is resolved or its
 * statuses are forwarded.
 */
#include "app/services/ActivePlayback.hpp"

#include <algorithm>

#include <asio/this_coro.hpp>

#include "app/player/PlayerPresenting.hpp"
#include "app/services/AppServices.hpp"
#include "app/services/DownloadMonitor.hpp"
#include "base/JSONValue.hpp"
#include "base/async/Cancellation.hpp"
#include "core/library/SqlWatchStateRepository.hpp"
#include "core/records/SqlHistoryRepository.hpp"
#include "engine/import/ImportCoordinator.hpp"
#include "engine/play/PlayPipeline.hpp"
#include "ui/MainExecutor.hpp"
#include "ui/TextConversion.hpp"

namespace pellora::app {
namespace {

using engine::PlayOperation;
using engine::PlayStream;

class PipelineStarter final : public PlayStarting {
public:
    explicit PipelineStarter(std::shared_ptr<engine::PlayPipeline> pipeline) : m_pipeline(std::move(pipeline)) {}
    PlayOperation begin(engine::PlayRequest request) override { return m_pipeline->begin(std::move(request)); }
    PlayOperation attach(engine::PlayRequest request, torrent::TorrentID torrent,
                         engine::ChosenRelease release) override {
        return m_pipeline->attach(std::move(request), std::move(torrent), std::move(release));
    }

private:
    std::shared_ptr<engine::PlayPipeline> m_pipeline;
};

// A cancellation requested while an await was completing need not surface as an exception from
// that await. The loops therefore ask for the coroutine's state before they act on a result, so
// that a replaced loop does not write into the playback.
asio::awaitable<bool> wasCancelled() {
    const auto state = co_await asio::this_coro::cancellation_state;
    co_return state.cancelled() != asio::cancellation_type::none;
}

// Coroutines spawned here run on the main executor, which is why the playback's members are used
// without a lock. Several callers ignore the returned task and let the work run on by itself.
template <class Body>
base::Task<void> onMain(Body body) {
    return base::spawnTask(ui::mainExecutor(), std::move(body));
}

// Copies the operation out and lets go of the playback before waiting, so a pending URL does not
// keep the playback alive. The operation is looked up when the resolver runs, so a call after a
// restart gets the new one. A playback that is gone, or has no operation, ends the wait as a
// cancellation.
asio::awaitable<base::Url> resolveStreamURL(std::weak_ptr<ActivePlayback> weak) {
    std::optional<PlayOperation> operation;
    if (auto self = weak.lock()) operation = self->operation;
    if (!operation) base::throwCancellation();
    const PlayStream stream = co_await operation->stream();
    co_return stream.url;
}

}  // namespace

std::shared_ptr<PlayStarting> pipelineStarter(std::shared_ptr<engine::PlayPipeline> pipeline) {
    return std::make_shared<PipelineStarter>(std::move(pipeline));
}

ActivePlayback::ActivePlayback(std::weak_ptr<AppServices> services, PlayContext context,
                               std::shared_ptr<PlayStarting> pipeline, engine::PlayRequest pipelineRequest)
    : m_servicePool([&]() -> std::shared_ptr<void> {
          // This reads the parameter that a later initializer moves from, and members are
          // initialized in declaration order. m_servicePool therefore has to be declared before
          // m_services.
          const auto locked = services.lock();
          return locked ? locked->servicePool() : nullptr;
      }()),
      context(std::move(context)),
      pipelineRequest(std::move(pipelineRequest)),
      m_services(std::move(services)),
      m_pipeline(std::move(pipeline)) {}

ActivePlayback::~ActivePlayback() {
    if (m_feed) m_feed->finish();
}

// ---- showing it --------------------------------------------------------------------------------

bool ActivePlayback::matches(const PlayContext& other) const {
    // A playback matches while it has a stream or an operation that has not failed. Without a
    // stream, the title and the exact episode must agree. A pack stream also matches other
    // episodes of its title: with episode 2 running from a pack, a request for episode 5 matches,
    // and reuse() then tries to advance to it.
    if (!stream && !operation) return false;
    if (pipelineFailed && !stream) return false;
    if (context.title.id != other.title.id) return false;
    const auto& mine = context.current;
    const auto& theirs = other.current;
    if (!mine && !theirs) return true;
    if (!mine || !theirs) return false;
    if (mine->seasonNumber == theirs->seasonNumber && mine->episodeNumber == theirs->episodeNumber) return true;
    return stream && stream->release.isPack;
}

asio::awaitable<bool> ActivePlayback::reuse(PlayContext other) {
    if (!matches(other)) co_return false;
    // Keeps the playback alive across the awaits below, during which a close could drop the other
    // references.
    auto self = shared_from_this();
    // Applied in each branch just before presenting, because present() builds the player's media
    // from the context. When advancing fails the context is still the old one, and the caller gets
    // false.
    const auto takeOver = [&] {
        context.title = other.title;
        context.episodes = other.episodes;
        context.current = other.current;
        context.startAt = other.startAt;
    };
    const double start = other.startAt.value_or(0);
    // The operation is still working, so the new player waits for the same result through a
    // deferred source.
    if (!stream) {
        takeOver();
        present(PlayerSource::deferred(awaitStreamURL()), makeStatusFeed(), start);
        co_return true;
    }
    const auto& running = *stream;
    const bool listed =
        !other.current || std::find(running.episodes.begin(), running.episodes.end(),
                                    core::EpisodeRef{other.current->seasonNumber, other.current->episodeNumber}) !=
                              running.episodes.end();
    // The running stream already covers the request, so its URL is used again. A request without
    // an episode counts as listed, which is why other.current can be dereferenced further down. No
    // history event is recorded, as no new stream began.
    if (listed) {
        takeOver();
        // A copy, because the stream member can be reset or replaced while the recording below is
        // suspended.
        const PlayStream current = *stream;
        present(PlayerSource::url(current.url), makeStatusFeed(), start);
        co_await recordStreamStart(current, false);
        co_return true;
    }
    const PlayStream previous = *stream;
    std::optional<engine::StreamHandle> handle;
    try {
        handle.emplace(co_await previous.control.advance(
            core::EpisodeRef{other.current->seasonNumber, other.current->episodeNumber}));
    } catch (...) {
        handle.reset();
    }
    if (!handle) co_return false;
    // Advancing changes the URL and the episodes served; the release and the control stay those of
    // the running stream.
    stream = PlayStream{handle->url, handle->episodes, previous.release, previous.control};
    const PlayStream advanced = *stream;
    takeOver();
    present(PlayerSource::url(advanced.url), makeStatusFeed(), start);
    co_await recordStreamStart(advanced, false);
    co_return true;
}

// The operation comes first because the URL resolver reads it, and the feed is made before
// forwarding starts so that the first status has somewhere to go.
void ActivePlayback::begin() {
    restartOperation();
    present(PlayerSource::deferred(awaitStreamURL()), makeStatusFeed(), context.startAt.value_or(0));
    startForwarding(Loop::begin);
}

void ActivePlayback::attach(torrent::TorrentID torrent, engine::ChosenRelease release) {
    operation = m_pipeline->attach(pipelineRequest, std::move(torrent), std::move(release));
    present(PlayerSource::deferred(awaitStreamURL()), makeStatusFeed(), context.startAt.value_or(0));
    // The attach mode differs from begin in three ways: it does not pause on a choosing status,
    // records no history event, and answers a failure by starting a fresh operation instead of
    // marking the pipeline failed.
    startForwarding(Loop::attach);
}

void ActivePlayback::restartOperation() {
    if (operation) operation->cancel();
    operation = m_pipeline->begin(pipelineRequest);
}

// The playback keeps the producing end and the player gets the reading end. The earlier feed is
// finished first, so a reader of it sees its end. The buffer holds the newest 8 statuses, so a
// slow reader loses older ones.
std::shared_ptr<PlayerStatusFeed> ActivePlayback::makeStatusFeed() {
    if (m_feed) m_feed->finish();
    auto [queue, producer] = PlayerStatusFeed::create(base::Buffering::newest(8));
    m_feed = std::move(producer);
    return std::make_shared<PlayerStatusFeed>(std::move(queue));
}

// Wraps a callback so that it acts only for the presentation it was made for. If a player was
// presented as generation 3 and another follows as 4, the first one's late call finds 4 and does
// nothing. The weak pointer keeps the player's request from owning the playback.
std::function<void()> ActivePlayback::tagged(int tag, std::function<void(ActivePlayback&)> action) {
    return [weak = weak_from_this(), tag, action = std::move(action)] {
        auto self = weak.lock();
        if (self && self->generation == tag) action(*self);
    };
}

void ActivePlayback::present(PlayerSource source, std::shared_ptr<PlayerStatusFeed> statusUpdates,
                             double startPosition) {
    // Raised before the callbacks are built, so they carry the new number and those of the player
    // before it stop matching at once.
    const int g = ++generation;
    const auto weak = weak_from_this();
    PlayerRequest request = makePlayerRequest(PlaybackRules::playerMedia(context, base::currentDate()),
                                              std::move(source), startPosition, std::move(statusUpdates));
    request.onPositionChange = [weak, g](double position, std::optional<double> duration) {
        auto self = weak.lock();
        if (self && self->generation == g) self->savePosition(position, duration);
    };
    request.onFinished = tagged(g, [](ActivePlayback& self) { self.markFinished(); });
    request.onNextEpisode = [weak](const ui::PlayerEpisode& entry) {
        if (auto self = weak.lock()) self->playNextEpisode(entry);
    };
    request.onRetry = tagged(g, [](ActivePlayback& self) { self.retry(); });
    request.onClose = [weak, g](double position) {
        auto self = weak.lock();
        if (self && self->generation == g) self->close(position);
    };
    const auto services = m_services.lock();
    if (services && services->presenter) services->presenter->present(std::move(request));
}

// ---- status forwarding ---------------------------------------------------------------------------

void ActivePlayback::yield(ui::PlayerBufferingStatus status) {
    if (m_feed) m_feed->push(std::move(status));
}

// Cancelling the earlier loop leaves a single one writing to the feed. Clearing the failure mark
// lets matches() accept the playback again while the new operation runs.
void ActivePlayback::startForwarding(Loop loop) {
    if (m_forwarder.valid()) m_forwarder.cancel();
    if (!operation) return;
    pipelineFailed = false;
    m_forwarder = onMain(forwardRun(*operation, weak_from_this(), loop));
}

asio::awaitable<void> ActivePlayback::forwardRun(PlayOperation operation, std::weak_ptr<ActivePlayback> weak,
                                                 Loop loop) {
    // Locals, the pool first: the operation runs on the pool's threads and goes before it, even when
    // the playback (`self` below) is let go first, which parameters would outlive.
    const std::shared_ptr<void> pool = [&]() -> std::shared_ptr<void> {
        const auto playback = weak.lock();
        return playback ? playback->m_servicePool : nullptr;
    }();
    PlayOperation running = std::move(operation);
    std::shared_ptr<base::Clock> clock;
    for (;;) {
        std::optional<engine::PlayStatus> status;
        try {
            status = co_await running.statuses->next();
        } catch (...) {
            co_return;  // cancelled while waiting
        }
        if (!status) break;
        {
            // The strong reference lasts for this block alone, so neither the pause below nor the
            // wait for the next status keeps the playback alive. The clock is copied out for the
            // same reason.
            auto self = weak.lock();
            if (!self) co_return;
            if (co_await wasCancelled()) co_return;
            self->yield(PlaybackRules::mapPlayStatus(*status));
            if (const auto services = self->m_services.lock()) clock = services->playbackClock;
        }
        // Holds back the next status for kChoosingPause, so the choosing status stays in view even
        // when the operation moves on quickly.
        if (loop == Loop::begin && status->phase == engine::PlayStatus::Phase::choosing && clock) {
            try {
                co_await clock->sleep(kChoosingPause);
            } catch (...) {
                // A cancelled pause is noticed at the next status.
            }
        }
    }
    auto self = weak.lock();
    if (!self) co_return;
    if (co_await wasCancelled()) co_return;
    std::optional<PlayStream> result;
    try {
        result.emplace(co_await running.stream());
    } catch (...) {
        result.reset();
    }
    // A loop that was replaced meanwhile leaves the playback to its successor.
    if (co_await wasCancelled()) co_return;
    // A failed begin leaves the playback in place, marked as failed, until the player retries or
    // closes. A failed attach falls back to a full begin. startForwarding() then cancels
    // m_forwarder, which is this very loop, so nothing but the return may follow.
    if (!result) {
        if (loop == Loop::begin) {
            self->pipelineFailed = true;
        } else {
            self->restartOperation();
            self->startForwarding(Loop::begin);
        }
        co_return;
    }
    // Set before the recording suspends, so that a position save, a close or a reuse in the
    // meantime already finds the stream.
    self->stream = *result;
    co_await self->recordStreamStart(*result, loop == Loop::begin);
    // A retry or close may have come during the recording; going on would start forwarders for a
    // stream that was given up.
    if (co_await wasCancelled()) co_return;
    self->startImportForwarder(*result);
    self->forwardStreamStatuses(*result);
}

void ActivePlayback::forwardStreamStatuses(PlayStream started) {
    // The handle replaced is the calling loop's own, which ends right after; it is let go, not cancelled.
    m_forwarder = onMain(forwardStream(std::move(started), weak_from_this()));
}

// Owns its copy of the stream, so the control outlives the updates read from it. The playback is
// locked anew for each status and released before the next wait.
asio::awaitable<void> ActivePlayback::forwardStream(PlayStream started, std::weak_ptr<ActivePlayback> weak) {
    auto updates = started.control.statusUpdates();
    for (;;) {
        std::optional<engine::StreamStatus> status;
        try {
            status = co_await updates.next();
        } catch (...) {
            co_return;
        }
        if (!status) co_return;
        auto self = weak.lock();
        if (!self) co_return;
        if (co_await wasCancelled()) co_return;
        self->yield(PlaybackRules::mapStreamStatus(*status));
    }
}

PlayerSource::Resolver ActivePlayback::awaitStreamURL() {
    return [weak = weak_from_this()] { return resolveStreamURL(weak); };
}

// ---- the player's callbacks ------------------------------------------------------------------------

base::Uuid ActivePlayback::itemID() const { return context.current ? context.current->id : context.title.id; }

void ActivePlayback::savePosition(double position, std::optional<double> duration) {
    const auto services = m_services.lock();
    if (!services) return;
    std::optional<engine::PlayStreamControl> control;
    if (stream) control = stream->control;
    // The values are passed as coroutine parameters, not captured: the lambda is a temporary, and
    // captures would be gone once the coroutine resumes after its first suspension. The item is
    // also fixed here, so a later change of episode cannot redirect the save.
    onMain([](std::shared_ptr<core::SqlWatchStateRepository> states, base::Uuid item, base::Uuid title, double position,
              std::optional<double> duration,
              std::optional<engine::PlayStreamControl> control) -> asio::awaitable<void> {
        try {
            // A failure to pass on the duration is swallowed separately, so the progress below is
            // still recorded. close() passes no duration and skips this step.
            if (duration && *duration > 0 && control) co_await control->setMediaDuration(*duration);
        } catch (...) {
        }
        try {
            co_await states->recordProgress(item, title, position, duration, kWatchedThreshold);
        } catch (...) {
        }
    }(services->watchStates(), itemID(), context.title.id, position, duration, std::move(control)));
}

void ActivePlayback::markFinished() {
    const auto services = m_services.lock();
    if (!services) return;
    onMain([](std::weak_ptr<AppServices> weak, std::shared_ptr<core::SqlWatchStateRepository> states, base::Uuid item,
              base::Uuid title) -> asio::awaitable<void> {
        try {
            co_await states->setWatched(item, title, true);
        } catch (...) {
        }
        // Reported after the write has ended, so that a reload can see the new state; the services
        // are locked again because they may have gone meanwhile.
        if (const auto services = weak.lock()) services->noteLibraryChanged();
    }(m_services, services->watchStates(), itemID(), context.title.id));
}

// Does not present again: the same player, feed and generation carry on with a new operation. The
// stream is dropped so that the playback is judged by that operation until it delivers.
void ActivePlayback::retry() {
    if (m_importForwarder.valid()) m_importForwarder.cancel();
    stream.reset();
    restartOperation();
    startForwarding(Loop::begin);
}

void ActivePlayback::close(double position) {
    // Makes late callbacks of the closing player void. The position below is still saved, since
    // savePosition() is called directly and not through a tagged callback.
    ++generation;
    savePosition(position, std::nullopt);
    if (m_forwarder.valid()) m_forwarder.cancel();
    if (m_importForwarder.valid()) m_importForwarder.cancel();
    if (m_feed) m_feed->finish();
    if (operation) operation->cancel();
    const auto closing = stream;
    const auto services = m_services.lock();
    if (!services) return;
    auto& playbacks = services->activePlaybacks;
    // This can drop the list's reference to the playback. The caller must hold one of its own
    // until the method returns, as the close callback does with its locked pointer.
    playbacks.erase(std::remove(playbacks.begin(), playbacks.end(), shared_from_this()), playbacks.end());
    // The copied stream lets this finish without the playback. The library change is reported
    // after the stop has completed.
    onMain([](std::weak_ptr<AppServices> weak, std::optional<PlayStream> closing) -> asio::awaitable<void> {
        if (closing) co_await closing->control.stop(engine::StopOptions{});
        if (const auto services = weak.lock()) services->noteLibraryChanged();
    }(m_services, closing));
}

void ActivePlayback::playNextEpisode(const ui::PlayerEpisode& entry) {
    auto episode = PlaybackRules::episodeForStripEntry(context.episodes, entry);
    if (!episode) return;
    auto previous = stream;
    // The old loop is stopped before advanceToNext() replaces the feed, so it cannot push the
    // previous episode's statuses into the new one.
    if (m_forwarder.valid()) m_forwarder.cancel();
    onMain([](std::shared_ptr<ActivePlayback> self, core::Episode episode,
              std::optional<PlayStream> previous) -> asio::awaitable<void> {
        co_await self->advanceToNext(std::move(episode), std::move(previous));
    }(shared_from_this(), std::move(*episode), std::move(previous)));
}

// Tries to move the running stream on to the episode and, failing that, stops it and starts a new
// operation. An unreadable watch state counts as none, so the episode starts at 0. The context is
// changed before presenting, because the player's media is built from it.
asio::awaitable<void> ActivePlayback::advanceToNext(core::Episode episode, std::optional<PlayStream> previous) {
    std::optional<core::WatchState> state;
    if (const auto services = m_services.lock()) {
        try {
            state = co_await services->watchStates()->state(episode.id);
        } catch (...) {
            state.reset();
        }
    }
    const double start = PlaybackRules::resumePosition(state).value_or(0);
    const core::EpisodeRef ref{episode.seasonNumber, episode.episodeNumber};
    context.current = episode;
    auto feed = makeStatusFeed();
    if (previous) {
        std::optional<engine::StreamHandle> handle;
        try {
            handle.emplace(co_await previous->control.advance(ref));
        } catch (...) {
            handle.reset();
        }
        if (handle) {
            stream = PlayStream{handle->url, handle->episodes, previous->release, previous->control};
            const PlayStream advanced = *stream;
            present(PlayerSource::url(advanced.url), std::move(feed), start);
            // The previous stream is enough here: the advanced one shares its control, which is
            // where the statuses come from.
            if (m_feed) m_forwarder = onMain(forwardStream(*previous, weak_from_this()));
            co_await recordStreamStart(advanced, true);
            co_return;
        }
        co_await previous->control.stop(engine::StopOptions{});
    }
    stream.reset();
    const auto* season = std::get_if<engine::PlayScope::Season>(&pipelineRequest.scope.value);
    // The season scope is kept while the next episode is in that season. With a request for season
    // 2, episode 4 of season 2 stays a season request, and episode 1 of season 3 becomes a single
    // episode request. The pointer refers into the scope being replaced, so it must not be used
    // after this assignment.
    pipelineRequest.scope = season && season->number == episode.seasonNumber
                                ? engine::PlayScope::season(season->number, ref)
                                : engine::PlayScope::episode(ref);
    pipelineRequest.episodeID = episode.id;
    // Needs the updated scope and episode, since the operation is started from pipelineRequest.
    restartOperation();
    present(PlayerSource::deferred(awaitStreamURL()), std::move(feed), start);
    startForwarding(Loop::begin);
}

// ---- stream start and import -------------------------------------------------------------------------

asio::awaitable<void> ActivePlayback::recordStreamStart(PlayStream started, bool recordHistory) {
    const auto services = m_services.lock();
    if (!services) co_return;
    // Copied before the first await, because the context can move on to another episode while this
    // is suspended.
    const core::Title title = context.title;
    const auto current = context.current;
    DownloadMonitor::Entry entry;
    entry.id = started.control.torrent();
    entry.titleID = title.id;
    entry.label = title.title;
    if (current) {
        entry.label += " · " + ui::utf8(PlaybackRules::episodeSubtitle(current));
        entry.progressIDs = {PlaybackRules::episodeProgressID(title.id, current->seasonNumber, current->episodeNumber)};
    }
    entry.releaseName = started.release.title;
    entry.release = started.release;
    entry.startedAt = base::currentDate();
    entry.isStreamOnly = false;
    // Registering is best effort: a failure here, or in the history below, neither stops the
    // playback nor holds back the library notice at the end.
    try {
        std::string savePath = services->downloadFolderURL().string();
        co_await services->monitor()->registerEntry(std::move(entry), std::move(savePath));
    } catch (...) {
    }
    if (recordHistory) {
        core::HistoryEvent event{
            .id = base::Uuid::random(),
            .type = core::HistoryEventType::streamStarted,
            .entityType = core::HistoryEntityType::torrent,
            .entityId = started.control.torrent().hex(),
            .titleId = title.id,
            .payload = base::JSONValue(base::JSONObject{{"release", base::JSONValue(started.release.title)},
                                                        {"grab", base::JSONValue(started.release.grabID.upperText())}}),
            .occurredAt = base::currentDate(),
        };
        try {
            co_await services->history()->append(std::move(event));
        } catch (...) {
        }
    }
    services->noteLibraryChanged();
}

// Hands each completed file of the stream to the importer, which can happen several times for one
// torrent. The target comes from the episodes named in the event, not from the one being watched,
// so a pack's other episodes are filed under their own numbers. The title and the save folder are
// those at the time of this call. An earlier forwarder is cancelled first, so one file is not
// handed over by two loops.
void ActivePlayback::startImportForwarder(PlayStream started) {
    if (m_importForwarder.valid()) m_importForwarder.cancel();
    const auto services = m_services.lock();
    if (!services) return;
    m_importForwarder =
        onMain([](base::AsyncQueue<engine::StreamControllerEvent> events, std::shared_ptr<AppServices> services,
                  PlayContext context, std::string savePath, PlayStream started) -> asio::awaitable<void> {
            // A local, so it goes before the parameters, `services` among them, whatever order those
            // are destroyed in: the stream's services run on threads `services` owns.
            const PlayStream stream = std::move(started);
            for (;;) {
                std::optional<engine::StreamControllerEvent> event;
                try {
                    event = co_await events.next();
                } catch (...) {
                    co_return;
                }
                if (!event) co_return;
                const auto* completed = event->as<engine::StreamControllerEvent::FileCompleted>();
                // Other kinds of event have no file to import; the loop goes on until the queue
                // ends or the wait is cancelled.
                if (!completed) continue;
                // The path is the torrent's own, relative to the save folder: the importer resolves it
                // inside that folder and refuses one that leads out of it.
                core::CompletedFile file{.path = completed->path,
                                         .fileIndex = completed->fileIndex,
                                         .size = std::nullopt,
                                         .target = PlaybackRules::importTarget(context.title, completed->episodes)};
                services->importCoordinator()->handle(core::CompletedDownload(
                    completed->torrent, savePath, stream.release.title, stream.release.grabID, {std::move(file)}));
            }
        }(started.control.events(), services, context, services->downloadFolderURL().string(), started));
}

}  // namespace pellora::app
