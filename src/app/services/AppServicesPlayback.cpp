// The container's play entry: a play target resolved against the library and the watch states,
// an imported file played directly, or a stream shown again, attached to a running download or
// begun through the play pipeline.
#include <algorithm>
#include <map>

#include "app/player/PlayerPresenting.hpp"
#include "app/services/ActivePlayback.hpp"
#include "app/services/AppServices.hpp"
#include "app/services/DownloadMonitor.hpp"
#include "base/async/Task.hpp"
#include "core/decisions/QualityProfilePresets.hpp"
#include "core/library/LibraryError.hpp"
#include "core/library/LocalMediaResolver.hpp"
#include "core/library/SqlLibraryRepository.hpp"
#include "core/library/SqlWatchStateRepository.hpp"
#include "core/tmdb/TMDBClient.hpp"
#include "engine/play/PlayPipelineError.hpp"
#include "player/mpv/MPVPlaybackEngine.hpp"
#include "ui/Localized.hpp"
#include "ui/MainExecutor.hpp"

namespace pellora::app {

// Resolves the target first, then prefers a file on disk, and streams only when there is none. An
// exception from resolving or from streaming is kept in failure and ends as an announcement, so
// the caller doesn't see it.
asio::awaitable<void> AppServices::play(PlayTarget target) {
    // Holds a strong reference in the coroutine frame, so the container outlives each suspension
    // below. resolve takes no such reference itself and relies on this one.
    const auto self = shared_from_this();
    std::optional<PlayContext> context;
    std::exception_ptr failure;
    try {
        context = co_await resolve(target);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        announcePlaybackFailure(failure);
        co_return;
    }
    std::optional<std::filesystem::path> file;
    try {
        // For a movie the second argument is empty and the lookup goes by title id alone; for a
        // series the chosen episode's id narrows it.
        file = co_await m_localMediaResolver->file(
            context->title.id, context->current ? std::optional<base::Uuid>(context->current->id) : std::nullopt);
    } catch (...) {
        // No file known is no reason not to stream.
        file.reset();
    }
    if (file) {
        playLocalFile(*context, *file);
        co_return;
    }
    // A stream needs the demo's indexer, which may still be starting while its titles show.
    if (m_isDemo) co_await startDemoContent();
    try {
        co_await streamPlayback(*context);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) announcePlaybackFailure(failure);
}

void AppServices::announcePlaybackFailure(std::exception_ptr failure) {
    announce(ui::localized("Couldn't start playback"), PlaybackRules::playbackFailureDetail(failure),
             QStringLiteral("exclamationmark.triangle"));
}

// Turns a target into a title, a scope, a chosen episode and a start position. A movie returns
// early with no episodes; a series goes on to choose one. It throws when the title isn't in the
// library or no episode can be chosen, and play announces that.
asio::awaitable<PlayContext> AppServices::resolve(PlayTarget target) {
    const auto title = co_await m_library->title(target.titleID());
    if (!title) throw core::LibraryError::notFound(target.titleID());
    if (title->kind == core::TitleKind::movie) {
        const auto state = co_await m_watchStates->state(title->id);
        co_return PlayContext{.title = *title,
                              .scope = engine::PlayScope::movie(),
                              .episodes = {},
                              .current = std::nullopt,
                              .startAt = PlaybackRules::resumePosition(state)};
    }
    auto episodes = co_await m_library->episodes(title->id);
    std::map<base::Uuid, core::WatchState> states;
    auto stored = co_await m_watchStates->states(title->id);
    // Keyed by the state's id, which is the episode id that the lookup further down uses. emplace
    // keeps the first entry if an id occurs twice.
    for (auto& state : stored) states.emplace(state.id, std::move(state));
    const auto now = base::currentDate();
    // Searches episodes by reference, so it may be called only before that vector is moved into
    // the result.
    const auto named = [&](std::int64_t season, std::int64_t number) -> std::optional<core::Episode> {
        const auto found = std::find_if(episodes.begin(), episodes.end(), [&](const core::Episode& episode) {
            return episode.seasonNumber == season && episode.episodeNumber == number;
        });
        if (found == episodes.end()) return std::nullopt;
        return *found;
    };

    std::optional<core::Episode> chosen;
    // Points into target, which lives in the coroutine frame, and is null unless the target is a
    // season. The final branch below dereferences it unchecked because Season is the one
    // alternative left there; a new alternative needs its own branch ahead of it.
    const auto* season = std::get_if<PlayTarget::Season>(&target.value);
    if (std::holds_alternative<PlayTarget::Title>(target.value)) {
        chosen = PlaybackRules::nextEpisodeToPlay(std::nullopt, episodes, states, now);
    } else if (const auto* episode = std::get_if<PlayTarget::Episode>(&target.value)) {
        // A named episode has no fallback: if the library lacks it, chosen stays empty and the
        // throw below follows.
        chosen = named(episode->season, episode->episode);
    } else {
        // A starting episode that isn't found falls through to the rule for the next episode,
        // limited to this season.
        if (season->startingAt) chosen = named(season->season, *season->startingAt);
        if (!chosen) chosen = PlaybackRules::nextEpisodeToPlay(season->season, episodes, states, now);
    }
    if (!chosen) throw engine::PlayPipelineError::noResults(0, 0);

    // Taken before chosen is moved into the result, because the scope is built from it.
    const core::EpisodeRef ref{chosen->seasonNumber, chosen->episodeNumber};
    std::optional<double> startAt;
    // A season target with an explicit starting episode gets no resume position. Season 2 from
    // episode 5 leaves startAt empty even if episode 5 has a stored state, while season 2 with no
    // starting episode looks its state up. The test is on what was asked for, so startAt stays
    // empty also when the asked episode was missing and another was chosen.
    if (!(season && season->startingAt)) {
        const auto state = states.find(chosen->id);
        startAt = PlaybackRules::resumePosition(state == states.end() ? std::nullopt
                                                                      : std::optional<core::WatchState>(state->second));
    }
    co_return PlayContext{
        .title = *title,
        .scope = season ? engine::PlayScope::season(season->season, ref) : engine::PlayScope::episode(ref),
        .episodes = std::move(episodes),
        .current = std::move(chosen),
        .startAt = startAt};
}

// Builds the player request and ties its callbacks to the watch states. The callbacks hold only a
// weak reference, so an open player doesn't keep the container alive, and they do nothing once it
// is gone.
void AppServices::playLocalFile(const PlayContext& context, const std::filesystem::path& file) {
    // Watch progress is stored under the episode id for a series and under the title id for a
    // movie.
    const base::Uuid playable = context.current ? context.current->id : context.title.id;
    const base::Uuid titleID = context.title.id;
    const std::weak_ptr<AppServices> weak = weak_from_this();

    PlayerRequest request = makePlayerRequest(PlaybackRules::playerMedia(context, base::currentDate()),
                                              PlayerSource::url(player::fileURL(file)), context.startAt);
    request.onPositionChange = [weak, playable, titleID](double position, std::optional<double> duration) {
        const auto self = weak.lock();
        if (!self) return;
        // The coroutine lambda captures nothing and takes its values as parameters on purpose:
        // parameters are copied into the coroutine frame, while captures would die with the
        // temporary closure before the task finishes. The other callbacks that write states follow
        // the same pattern.
        base::spawnTask(ui::mainExecutor(),
                        [](std::shared_ptr<core::SqlWatchStateRepository> states, base::Uuid id, base::Uuid title,
                           double position, std::optional<double> duration) -> asio::awaitable<void> {
                            // A failed write is dropped, so playback goes on without that progress
                            // update.
                            try {
                                co_await states->recordProgress(id, title, position, duration, kWatchedThreshold);
                            } catch (...) {
                            }
                        }(self->m_watchStates, playable, titleID, position, duration));
    };
    request.onFinished = [weak, playable, titleID] {
        const auto self = weak.lock();
        if (!self) return;
        base::spawnTask(ui::mainExecutor(),
                        [](std::weak_ptr<AppServices> weak, std::shared_ptr<core::SqlWatchStateRepository> states,
                           base::Uuid id, base::Uuid title) -> asio::awaitable<void> {
                            try {
                                co_await states->setWatched(id, title, true);
                            } catch (...) {
                            }
                            // The container is locked again here because it may have gone while
                            // the write was pending. The change is noted even if the write failed.
                            if (const auto self = weak.lock()) self->noteLibraryChanged();
                        }(weak, self->m_watchStates, playable, titleID));
    };
    // Copies the whole context, since the callback outlives the reference passed to playLocalFile.
    // The next episode goes through play again, so it gets its own file lookup and resume
    // position.
    request.onNextEpisode = [weak, context](const ui::PlayerEpisode& entry) {
        const auto self = weak.lock();
        const auto episode = PlaybackRules::episodeForStripEntry(context.episodes, entry);
        if (!self || !episode) return;
        base::spawnTask(ui::mainExecutor(), self->play(PlayTarget::episode(context.title.id, episode->seasonNumber,
                                                                           episode->episodeNumber)));
    };
    request.onClose = [weak, playable, titleID](double position) {
        const auto self = weak.lock();
        if (!self) return;
        base::spawnTask(ui::mainExecutor(),
                        [](std::shared_ptr<core::SqlWatchStateRepository> states, base::Uuid id, base::Uuid title,
                           double position) -> asio::awaitable<void> {
                            try {
                                // Closing reports only a position, so the duration is passed as
                                // empty.
                                co_await states->recordProgress(id, title, position, std::nullopt, kWatchedThreshold);
                            } catch (...) {
                            }
                        }(self->m_watchStates, playable, titleID, position));
    };
    // Without a presenter the request is dropped and nothing is shown.
    if (presenter) presenter->present(std::move(request));
}

asio::awaitable<void> AppServices::streamPlayback(PlayContext context) {
    const auto self = shared_from_this();
    std::shared_ptr<ActivePlayback> picked;
    // Prefers a matching playback that already has a stream, and otherwise keeps the first match.
    // With matches A (no stream) and B (stream), B is picked; if neither has one, A is.
    for (const auto& playback : activePlaybacks) {
        if (!playback->matches(context)) continue;
        if (playback->stream) {
            picked = playback;
            break;
        }
        if (!picked) picked = playback;
    }
    if (picked) {
        // picked shares ownership, so the playback survives this wait even if it leaves the list.
        // A false result falls through to a new playback.
        const bool shown = co_await picked->reuse(context);
        if (shown) co_return;
    }

    // Not a co_await inside ?: , which GCC 12 miscompiles.
    std::shared_ptr<PlayStarting> starter = playStarter;
    // A starter that is already set takes precedence; the pipeline is awaited only when there is
    // none.
    if (!starter) {
        auto pipeline = co_await playPipeline();
        starter = pipelineStarter(std::move(pipeline));
    }
    auto request = co_await makePlayRequest(context);
    auto playback = std::make_shared<ActivePlayback>(weak_from_this(), context, std::move(starter), std::move(request));
    // Listed before the download lookup suspends, so another call running during that wait can
    // find this playback instead of starting a second one.
    activePlaybacks.push_back(playback);
    const auto entry = co_await existingDownload(context);
    if (entry) {
        // A running download for the same content is joined rather than begun again.
        playback->attach(entry->id, entry->release);
    } else {
        playback->begin();
    }
}

asio::awaitable<engine::PlayRequest> AppServices::makePlayRequest(PlayContext context) {
    const auto self = shared_from_this();
    const auto& title = context.title;
    engine::PlayTitle playTitle{.id = title.id,
                                .kind = title.kind,
                                .name = title.title,
                                .year = title.year,
                                .tmdbID = title.tmdbId,
                                .tvdbID = title.tvdbId,
                                .imdbID = title.imdbId,
                                .aliases = {},
                                .runtimeMinutes = std::nullopt};
    std::optional<std::int64_t> runtime = context.current ? context.current->runtime : std::nullopt;
    // An episode without a runtime borrows the first one known in the series: with episodes of
    // none, 45 and 50, it gets 45.
    if (title.kind == core::TitleKind::series && !runtime) {
        for (const auto& episode : context.episodes) {
            if (episode.runtime) {
                runtime = episode.runtime;
                break;
            }
        }
    }
    // Only movies ask TMDB. The stored IMDb id wins, and the fetched one just fills a gap.
    if (title.kind == core::TitleKind::movie && title.tmdbId) {
        if (const auto client = tmdbClient()) {
            try {
                const auto details = co_await client->movieDetails(*title.tmdbId);
                runtime = details.runtime;
                if (!playTitle.imdbID) playTitle.imdbID = details.imdbID();
            } catch (...) {
                // The request goes without a runtime.
            }
        }
    }
    if (runtime) playTitle.runtimeMinutes = static_cast<double>(*runtime);

    engine::PlayRequest request;
    request.title = std::move(playTitle);
    request.scope = context.scope;
    // The default stands unless the title names a preset that exists, so an unknown profile id
    // also ends up here.
    request.profile = defaultQualityPreset();
    for (const auto& preset : core::QualityProfilePresets::all()) {
        if (title.qualityProfileId && preset.id == *title.qualityProfileId) {
            request.profile = preset;
            break;
        }
    }
    for (const auto& episode : context.episodes) {
        // Unaired episodes are included too and marked through isAired.
        request.episodes.push_back(core::PackEpisode{.ref = {episode.seasonNumber, episode.episodeNumber},
                                                     .absolute = episode.absoluteNumber,
                                                     .airDate = std::nullopt,
                                                     .title = episode.title,
                                                     .isAired = PlaybackRules::hasAired(episode, base::currentDate())});
    }
    if (context.current) request.episodeID = context.current->id;
    request.origin = core::Grab::Origin::stream;
    co_return request;
}

// Returns the first active entry that covers the context. For a movie, an entry with the same
// title id is enough. For an episode, the entry must also list its progress id: an entry holding
// only episode 1 is passed over when episode 3 is wanted, and a later one listing episode 3 is
// returned.
asio::awaitable<std::optional<DownloadMonitor::Entry>> AppServices::existingDownload(PlayContext context) {
    const auto self = shared_from_this();
    const auto entries = co_await m_monitor->activeEntries();
    const auto progressID = context.current
                                ? std::optional<std::string>(PlaybackRules::episodeProgressID(
                                      context.title.id, context.current->seasonNumber, context.current->episodeNumber))
                                : std::nullopt;
    for (const auto& entry : entries) {
        if (entry.titleID != context.title.id) continue;
        if (!progressID ||
            std::find(entry.progressIDs.begin(), entry.progressIDs.end(), *progressID) != entry.progressIDs.end()) {
            co_return entry;
        }
    }
    co_return std::nullopt;
}

}  // namespace pellora::app
