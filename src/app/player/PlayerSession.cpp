/*
 * Runs one playback from request to close. A session makes its engine, on the main thread or on a
 * worker, loads the address into it, and then listens: playback events go through handle, which
 * sets flags, reports positions and finishes the episode, while snapshot changes go through
 * snapshotChanged to the views' signals. Commands from keys, views and media controls pass through
 * the session to the engine, waiting in a queue while the engine is still being made. Timers,
 * coroutines and handlers hold the session weakly, and close ends them before it lets the engine
 * go.
 */
#include "app/player/PlayerSession.hpp"

#include <cmath>
#include <exception>
#include <limits>
#include <utility>

#include <QAccessible>
#include <QQmlEngine>

#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>

#include "app/display/FailureText.hpp"
#include "app/player/DisplaySleepAssertion.hpp"
#include "app/player/MprisService.hpp"
#include "app/player/NowPlayingBridge.hpp"
#include "app/player/PlayerKeys.hpp"
#include "app/player/PlayerSessionValues.hpp"
#include "app/player/PlayerStatsLines.hpp"
#include "app/player/PlayerUpNext.hpp"
#include "base/Error.hpp"
#include "base/SettingKeys.hpp"
#include "base/async/Cancellation.hpp"
#include "base/async/WorkerPool.hpp"
#include "player/TrackLabels.hpp"
#include "player/mpv/MPVPlaybackEngine.hpp"
#include "player/render/MPVFrameProducer.hpp"
#include "ui/Formatters.hpp"
#include "ui/Localized.hpp"
#include "ui/MainExecutor.hpp"
#include "ui/NotifyingSetter.hpp"
#include "ui/ShownText.hpp"
#include "ui/TextConversion.hpp"
#include "ui/diagnostics/PerfLog.hpp"
#include "ui/models/ArtworkValue.hpp"
#include "ui/player/PlayerDisplayValues.hpp"

namespace pellora::app {

namespace {

using namespace std::chrono_literals;
using player::PlaybackEvent;
using player::PlaybackState;
using Kind = player::PlaybackState::Kind;

// Counted from the latest scheduleHide, since each call cancels the pending one: a key press at
// 2.0 s moves the hiding to 4.5 s.
constexpr auto kHideDelay = 2500ms;
constexpr auto kHudLifetime = 1400ms;
// The gap between two reads of the engine's statistics; each read schedules the next one.
constexpr auto kStatsInterval = 1000ms;

// snapshot() returns a reference, so the default it hands out while there is no model needs static
// storage. With it, the getters work before the engine arrives and after it failed to start,
// without testing for a model.
const player::PlaybackSnapshot& emptySnapshot() {
    static const player::PlaybackSnapshot snapshot;
    return snapshot;
}

}  // namespace

// The statics are made on the first call and shared by the environments of later calls, so several
// sessions use the same scheduler and the same two single-thread pools. Setting engineExecutor is
// what makes start() take the worker path.
PlayerEnvironment PlayerEnvironment::standard() {
    static auto scheduler = std::make_shared<ui::QtScheduler>();
    // One engine is made at a time; the library they share is loaded by the first.
    static base::WorkerPool engineMaker("pellora.mpvinit", 1);
    // The engines' own work (libmpv's events, the load a render context lets go) runs here, not on
    // the main thread, which may be drawing a window's first frame just then.
    static base::WorkerPool engineEvents("pellora.mpv", 1);
    return {
        .makeEngine =
            [] {
                // The process-wide library, loaded once; a failure to load is the engine's to say.
                if (player::MPVLibrary::shared()) ui::PerfLog::mark("player.libmpv.loaded");
                // The lambda names the static pool without capturing it, which works because the
                // pool has static storage and does not end with this call.
                return player::MPVPlaybackEngine::create(engineEvents.executor(),
                                                         player::MPVPlaybackEngine::Configuration::forPlayerWindow());
            },
        .engineExecutor = engineMaker.executor(),
        .scheduler = scheduler,
        .preferences = base::Preferences::standard(),
        .nowPlaying = &MprisService::shared(),
        .makeSleepAssertion = [] { return std::make_unique<DisplaySleepAssertion>(); },
        .screenReaderActive = [] { return QAccessible::isActive(); },
    };
}

// MARK: Creation

namespace {

// A start of zero or less is passed as no start position at all: 0 gives nullopt, 62.5 gives 62.5.
void loadInto(player::PlaybackEngine& engine, const base::Url& url, double startPosition) {
    ui::PerfLog::mark("player.load");
    engine.load(url, startPosition > 0 ? std::optional<double>(startPosition) : std::nullopt);
}

// The engine the factory makes, timed, or why it could not be made.
std::pair<std::shared_ptr<player::PlaybackEngine>, std::exception_ptr> makeEngine(const PlayerEngineFactory& make) {
    // This may run on a worker thread, where an exception could not reach the session. It is
    // caught and carried back as a value, and takeEngine throws it again on the main thread.
    try {
        const auto started = ui::PerfLog::Clock::now();
        // An empty factory gives a null engine with a null failure; takeEngine turns that pair
        // into an error of its own.
        auto engine = make ? make() : nullptr;
        ui::PerfLog::record("player.engine.create", ui::PerfLog::seconds(started));
        return {std::move(engine), nullptr};
    } catch (...) {
        return {nullptr, std::current_exception()};
    }
}

}  // namespace

PlayerSession::PlayerSession(PlayerRequest request, PlayerEnvironment environment)
    : m_id(QUuid::createUuid()),
      m_request(std::move(request)),
      m_environment(std::move(environment)),
      m_display(std::make_unique<PlayerDisplayModel>()) {
    // The unique_ptr owns the model. Without this call QML could take a parentless object it is
    // handed for its own and delete it, and the session would delete it a second time.
    QQmlEngine::setObjectOwnership(m_display.get(), QQmlEngine::CppOwnership);
    // With no factory set there is still an assertion object, on a bus connection name of its own,
    // because handle and close call it without a null test.
    m_sleepAssertion = m_environment.makeSleepAssertion
                           ? m_environment.makeSleepAssertion()
                           : std::make_unique<DisplaySleepAssertion>(QDBusConnection(QStringLiteral("pellora-no-bus")));
    m_nowPlaying = std::make_unique<NowPlayingBridge>(m_environment.nowPlaying);
}

// A session can go without close having been called. Raising the flag tells a worker still making
// the engine not to load into it; the finished engine is then shut down on the main thread, where
// the weak pointer no longer locks.
PlayerSession::~PlayerSession() {
    if (m_engineCancelled) m_engineCancelled->store(true);
}

// Sessions are made here and not by the constructor alone, because start() uses weak_from_this,
// which gives an empty pointer until a shared_ptr owns the object.
std::shared_ptr<PlayerSession> PlayerSession::create(PlayerRequest request, PlayerEnvironment environment) {
    std::shared_ptr<PlayerSession> session(new PlayerSession(std::move(request), std::move(environment)));
    session->start();
    return session;
}

void PlayerSession::start() {
    if (m_environment.engineExecutor) {
        // Returns before the engine exists, so the rest of start() runs with m_engine still null.
        startEngineElsewhere();
    } else {
        auto [engine, failure] = makeEngine(m_environment.makeEngine);
        takeEngine(std::move(engine), failure, false);
    }
    // Attached after the engine attempt; on the worker path the subject reads the default snapshot
    // until the model is there.
    m_nowPlaying->attach(nowPlayingSubject());
    refreshDisplay();
    startStatusTask();
    // On the worker path this does nothing yet, as m_engine is null: a ready address is loaded by
    // the worker, and a deferred one is started when the engine arrives.
    startLoad();
}

namespace {

// What a session hands the thread that makes its engine: all of it copied, since the session may
// be gone by the time the engine is there.
struct EngineStart {
    // Called on the worker thread, so whatever the factory uses must allow that.
    PlayerEngineFactory make;
    // Drawn into from the moment the engine exists, so that the parked load goes out then.
    std::shared_ptr<player::MPVFrameProducer> producer;
    // Read from the preferences before the job is posted, so the worker never touches them. Empty
    // means the engine keeps its own volume.
    std::optional<double> volume;
    // A ready address is loaded there at once; a deferred one is the session's to resolve.
    std::optional<base::Url> immediate;
    double startPosition = 0;
    // Raised by the session's close: nothing more is asked of the engine.
    std::shared_ptr<std::atomic<bool>> cancelled;
};

}  // namespace

void PlayerSession::startEngineElsewhere() {
    // While this is true, withEngine queues commands instead of dropping them.
    m_engineStarting = true;
    m_engineCancelled = std::make_shared<std::atomic<bool>>(false);
    // Made here, on the main thread, so that its OpenGL context is made while libmpv loads.
    m_producer = player::MPVFrameProducer::create({});
    EngineStart job{
        .make = m_environment.makeEngine,
        .producer = m_producer,
        .volume = m_environment.preferences ? m_environment.preferences->value(base::SettingKeys::playerVolume)
                                            : std::nullopt,
        .immediate = m_request.source.immediate() ? std::optional(*m_request.source.immediate()) : std::nullopt,
        .startPosition = m_request.startPosition,
        .cancelled = m_engineCancelled};
    // The worker carries the weak pointer without locking it. Only the lambda posted to the main
    // executor locks it, so the job neither extends the session's life nor destroys the session on
    // the worker thread.
    const std::weak_ptr<PlayerSession> weak = weak_from_this();
    asio::post(m_environment.engineExecutor, [weak, job = std::move(job)]() mutable {
        auto [engine, failure] = makeEngine(job.make);
        bool loaded = false;
        // The flag is read once, here. A close that comes after this point is caught by the
        // m_isClosed test on the main thread, which shuts the engine down.
        if (engine && !job.cancelled->load()) {
            // What the session would do first with an engine made on the main thread.
            engine->setSubtitlesRaised(true);
            if (job.volume) engine->setVolume(*job.volume);
            // Attached ahead of the load, so that the producer is there when the file begins to
            // open.
            if (job.producer) job.producer->attach(player::drawableEngine(engine));
            if (job.immediate) {
                loadInto(*engine, *job.immediate, job.startPosition);
                loaded = true;
            }
        }
        // Dropped before the engine is handed over, so that this job holds no reference to the
        // producer while the main thread adopts the engine or shuts it down.
        job.producer.reset();
        asio::post(ui::mainExecutor(), [weak, engine = std::move(engine), failure = failure, loaded]() mutable {
            auto session = weak.lock();
            if (!session || session->m_isClosed) {
                // Nobody shows it: it goes as a closing session's engine goes.
                if (engine) engine->shutdownWithoutWaiting();
                return;
            }
            // Lowered before takeEngine: from here on a command either finds m_engine set and runs
            // at once, or finds that making it failed and is dropped.
            session->m_engineStarting = false;
            session->takeEngine(std::move(engine), failure, true);
            // takeEngine leaves m_engine null when it fails and has already set the message. The
            // queued commands have nothing to act on, so they are let go.
            if (!session->m_engine) {
                session->m_pendingCommands.clear();
                return;
            }
            // True for a deferred address, which the worker could not resolve; it is the load that
            // start() skipped for want of an engine.
            if (!loaded) session->startLoad();
            // Runs the commands in the order they were given. The queue is swapped for an empty
            // one first, so nothing a command does can change the list being walked.
            for (auto& command : std::exchange(session->m_pendingCommands, {})) command(*session->m_engine);
            // Statistics switched on during the start found no engine and scheduled no timer, so
            // the refreshing begins here.
            if (session->m_showStats) session->updateStatsTask();
        });
    });
}

// Adopts the engine or, on any failure, leaves the session without engine and producer but with a
// message to show. A null engine, a carried exception and a throw while making the producer all
// end in the same catch. With prepared true the worker has already set the subtitles and the
// volume.
void PlayerSession::takeEngine(std::shared_ptr<player::PlaybackEngine> engine, std::exception_ptr failure,
                               bool prepared) {
    try {
        if (failure) std::rethrow_exception(failure);
        if (!engine) throw std::runtime_error("no engine factory");
        m_engine = std::move(engine);
        // An engine that cannot be drawn has no use for the producer made ahead of it. A drawable
        // one keeps the worker path's producer, or gets its own on the synchronous path.
        if (!player::drawableEngine(m_engine)) {
            m_producer.reset();
        } else if (!m_producer) {
            // The frames it finishes before the window's video view takes it over are kept for it.
            m_producer = player::MPVFrameProducer::create(player::drawableEngine(m_engine), {});
        }
    } catch (...) {
        // m_engine is set here only if the throw came after the engine was adopted, for instance
        // from making the producer; it must be shut down before the reference goes.
        if (m_engine) m_engine->shutdownWithoutWaiting();
        m_engine.reset();
        m_producer.reset();
        // The sentence shown says nothing of why; the log names the library and where it was looked for.
        qWarning("The video player couldn't start: %s", base::describeFailure(std::current_exception()).c_str());
        setFailureMessage(ui::localized("The video player couldn't start. Reinstalling Pellora should fix this."));
        return;
    }
    // The model is given the main executor, and its two handlers lock a weak pointer. The session
    // owns the model, so a strong pointer inside a handler would make a cycle and neither would be
    // freed.
    m_model = player::PlaybackViewModel::create(m_engine, ui::mainExecutor());
    const std::weak_ptr<PlayerSession> weak = weak_from_this();
    m_model->eventHandler = [weak](const PlaybackEvent& event) {
        if (auto s = weak.lock()) s->handle(event);
    };
    m_model->changeHandler = [weak](player::SnapshotField field) {
        if (auto s = weak.lock()) s->snapshotChanged(field);
    };
    Q_EMIT engineChanged();
    // Applying the saved volume again could undo nothing useful, and commands queued meanwhile run
    // after this return, so they win over what the worker set.
    if (prepared) return;
    m_engine->setSubtitlesRaised(true);
    if (m_environment.preferences) {
        if (auto volume = m_environment.preferences->value(base::SettingKeys::playerVolume))
            m_engine->setVolume(*volume);
    }
}

// With an engine the command runs at once; while one is being made it waits; otherwise it is
// dropped without a message. Since it may run later, a command must capture its values by copy and
// not refer to the caller's locals.
void PlayerSession::withEngine(std::function<void(player::PlaybackEngine&)> command) {
    if (m_engine) {
        command(*m_engine);
    } else if (m_engineStarting && !m_isClosed) {
        m_pendingCommands.push_back(std::move(command));
    }
}

bool PlayerSession::hasVideo() const { return player::drawableEngine(m_engine) != nullptr; }

// Builds what the media controls see and may call. Each callback locks the weak pointer, so a
// control used after the session is gone does nothing, and the position then reads 0. Whether
// there is a next episode is settled here once, from the request.
NowPlayingSubject PlayerSession::nowPlayingSubject() {
    const std::weak_ptr<PlayerSession> weak = weak_from_this();
    NowPlayingCommands commands{
        .play =
            [weak] {
                auto s = weak.lock();
                if (!s) return;
                // Unlike togglePause, play and pause name the state they want, so a repeated press
                // from the media controls does not flip it back.
                s->withEngine([](player::PlaybackEngine& e) { e.play(); });
                s->showControls(true);
            },
        .pause =
            [weak] {
                auto s = weak.lock();
                if (s) s->withEngine([](player::PlaybackEngine& e) { e.pause(); });
            },
        .togglePause =
            [weak] {
                if (auto s = weak.lock()) s->togglePause();
            },
        .next =
            [weak] {
                if (auto s = weak.lock()) s->playNextNow();
            },
        .seekBy =
            [weak](double seconds) {
                if (auto s = weak.lock()) s->seekBy(seconds);
            },
        .setPosition =
            [weak](double seconds) {
                if (auto s = weak.lock()) s->scrubTo(seconds);
            },
        .position =
            [weak] {
                auto s = weak.lock();
                return s ? s->snapshot().position : 0.0;
            },
    };
    // The track id is a D-Bus object path, whose elements may hold only letters, digits and
    // underscores. Id128 writes the UUID as 32 hex digits, without the braces and hyphens that a
    // path would not allow.
    return {
        .trackId = QStringLiteral("/org/pellora/Pellora/track/") + m_id.toString(QUuid::Id128),
        .title = m_request.title,
        .artist = m_request.subtitle,
        .artwork = m_request.artwork,
        .artworkKey = m_id.toString(QUuid::Id128),
        .canGoNext = nextEpisode().has_value(),
        .commands = std::move(commands),
        .snapshot = [weak]() -> std::optional<player::PlaybackSnapshot> {
            auto s = weak.lock();
            if (!s) return std::nullopt;
            return s->snapshot();
        },
    };
}

const player::PlaybackSnapshot& PlayerSession::snapshot() const {
    return m_model ? m_model->snapshot() : emptySnapshot();
}

// MARK: Loading

asio::awaitable<void> PlayerSession::runLoad(std::weak_ptr<PlayerSession> weak,
                                             std::shared_ptr<player::PlaybackEngine> engine, PlayerSource source,
                                             double startPosition) {
    // Takes the engine strongly and the session weakly: a slow resolve does not keep a closed
    // session alive, yet the engine is there when the address comes. startLoad calls this only
    // when the source has no ready address.
    base::Url url;
    std::exception_ptr failure;
    try {
        // Copied into the coroutine's frame. If the resolver is a coroutine lambda, its captures
        // live in the lambda object, which must last until the awaited work is done.
        auto resolve = *source.resolver();
        auto resolving = resolve();
        url = co_await std::move(resolving);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A cancelled resolve comes from close or from a newer startLoad, so it ends without a
        // message on the screen.
        if (base::isCancellation(failure)) co_return;
        auto session = weak.lock();
        if (!session || session->m_isClosed) co_return;
        session->setFailureMessage(
            shownFailureSentence(failure, ui::localized("This video couldn't be prepared. You can try again.")));
        co_return;
    }
    // The resolver may have finished just as the task was cancelled and so have thrown nothing.
    // Without this test an address from a replaced load could still be opened over the newer one.
    const auto state = co_await asio::this_coro::cancellation_state;
    if (state.cancelled() != asio::cancellation_type::none) co_return;
    auto session = weak.lock();
    if (!session || session->m_isClosed) co_return;
    loadInto(*engine, url, startPosition);
}

// Called by start, by retry and when a worker's engine arrives, and harmless without an engine.
void PlayerSession::startLoad() {
    if (!m_engine || m_isClosed) return;
    // Two resolves under way could finish in either order, and the later one to finish would
    // decide the file.
    if (m_loadTask.valid()) m_loadTask.cancel();
    // A ready address loads at once: the file opens while the window is still being shown, instead
    // of after the window's first frame, which holds the main thread.
    if (const auto* immediate = m_request.source.immediate()) {
        loadInto(*m_engine, *immediate, m_request.startPosition);
        return;
    }
    m_loadTask = base::spawnTask(asio::make_strand(ui::mainExecutor()),
                                 runLoad(weak_from_this(), m_engine, m_request.source, m_request.startPosition));
}

// Waits on the feed until it ends or the session is closed. The lock is taken after each wait and
// released before the next, so an idle feed does not keep the session alive.
asio::awaitable<void> PlayerSession::runStatus(std::weak_ptr<PlayerSession> weak,
                                               std::shared_ptr<PlayerStatusFeed> feed) {
    for (;;) {
        auto status = co_await feed->next();
        if (!status) co_return;
        auto session = weak.lock();
        if (!session || session->m_isClosed) co_return;
        session->setPipelineStatus(*status);
        // The status is stored first, then its failure, if it has one. A later status without a
        // failure does not clear the message; playing or a retry does.
        if (auto message = status->failureMessage()) session->setFailureMessage(*message);
    }
}

void PlayerSession::startStatusTask() {
    if (!m_request.statusUpdates) return;
    m_statusTask =
        base::spawnTask(asio::make_strand(ui::mainExecutor()), runStatus(weak_from_this(), m_request.statusUpdates));
}

// MARK: Events

void PlayerSession::handle(const PlaybackEvent& event) {
    if (m_isClosed) return;
    if (const auto* e = std::get_if<PlaybackEvent::State>(&event.value)) {
        const PlaybackState& s = e->value;
        switch (s.kind()) {
            case Kind::playing:
                setHasStartedPlaying(true);
                // Playing clears an earlier failure, so a message does not stay over a picture
                // that is running again.
                setFailureMessage(std::nullopt);
                break;
            case Kind::paused:
            case Kind::ended:
                // A file that comes up paused, or ends at once, counts as started too, so its
                // position is reported.
                setHasStartedPlaying(true);
                break;
            case Kind::failed:
                setFailureMessage(ui::qtext(s.message()));
                break;
            case Kind::idle:
            case Kind::loading:
            case Kind::buffering:
                break;
        }
        // Held in the playing state alone: pausing, buffering, ending and failing let the display
        // sleep again.
        m_sleepAssertion->setHeld(s.kind() == Kind::playing, m_request.title);
        updateNowPlaying();
        switch (s.kind()) {
            case Kind::playing:
                scheduleHide();
                break;
            case Kind::paused:
                showControls(false);
                // Forced, so the place where the viewer paused is reported even if it lies less
                // than a second from the last report.
                reportPosition(true);
                break;
            case Kind::ended:
                showControls(false);
                finish();
                break;
            default:
                break;
        }
        // The engine may not know the size at the first state event, so it is asked again on state
        // and position events until it answers.
        reportVideoSizeOnce();
        emitDerived();
    } else if (const auto* e = std::get_if<PlaybackEvent::Position>(&event.value)) {
        // The event's own position is passed on, so the one-second test measures this event and
        // not the snapshot.
        reportPosition(false, e->seconds);
        reportVideoSizeOnce();
        updateUpNext(e->seconds);
    } else if (std::get_if<PlaybackEvent::Duration>(&event.value)) {
        // The countdown depends on the duration, so it is worked out again when that becomes
        // known, without waiting for the next position.
        updateUpNext(snapshot().position);
        updateNowPlaying();
    }
}

// Reports nothing before playback has started, forced or not. Unforced calls are thinned to steps
// of a second in either direction: after a report at 10.0, 10.4 is skipped, while 11.2 and 8.9 go
// out.
void PlayerSession::reportPosition(bool force, std::optional<double> position) {
    const double p = position.value_or(snapshot().position);
    if (!m_hasStartedPlaying) return;
    if (!force) {
        const double difference = std::abs(p - m_lastReportedPosition);
        // Written as a negated test so that a NaN difference also counts as too small and is not
        // reported.
        if (!(difference >= 1)) return;
    }
    m_lastReportedPosition = p;
    if (m_request.onPositionChange) m_request.onPositionChange(p, snapshot().duration);
}

// Once a load: retry lowers the flag. The flag goes up before the callback, so a callback that
// leads back here does not report twice.
void PlayerSession::reportVideoSizeOnce() {
    if (m_didReportVideoSize || !m_hasStartedPlaying || !m_engine) return;
    const auto size = m_engine->displaySize();
    if (!size) return;
    m_didReportVideoSize = true;
    if (videoSizeKnown) videoSizeKnown(QSizeF(size->width, size->height));
}

void PlayerSession::finish() {
    if (m_didFinish) return;
    // Shared with playNextNow, so an episode finishes once whichever comes first. It also makes
    // close skip its last position report, which would replace the end reported below.
    m_didFinish = true;
    const auto& s = snapshot();
    // Reports the full duration where it is known, so an end event at 1439.6 of 1440 seconds is
    // passed on as 1440.
    reportPosition(true, s.duration.value_or(s.position));
    if (m_request.onFinished) m_request.onFinished();
    // Cancelling stops the automatic move to the next episode, but the finish itself has been
    // reported by then.
    if (m_upNextCancelled) return;
    if (auto next = nextEpisode(); next && m_request.onNextEpisode) m_request.onNextEpisode(*next);
}

std::optional<ui::PlayerEpisode> PlayerSession::nextEpisode() const {
    // The namespace is needed: inside the class the bare name finds this method, not the free
    // function.
    return app::nextEpisode(m_request.episodes, m_request.currentEpisodeID);
}

// Run for each position event. No countdown hides the panel and leaves the last number as it was,
// so the number does not jump while the panel goes.
void PlayerSession::updateUpNext(double position) {
    const auto countdown = upNextCountdown({.hasNextEpisode = nextEpisode().has_value(),
                                            .cancelled = m_upNextCancelled,
                                            .failed = m_failureMessage.has_value(),
                                            .position = position,
                                            .duration = snapshot().duration});
    setUpNextVisible(countdown.has_value());
    if (countdown) setUpNextSeconds(*countdown);
}

void PlayerSession::cancelUpNext() {
    // Nothing in the session lowers this again, so later positions do not bring the panel back,
    // and finish does not go on to the next episode. playNextNow ignores it, as that is an
    // explicit request.
    m_upNextCancelled = true;
    setUpNextVisible(false);
}

// Takes the same steps as finish, in the same order, but needs a next episode to begin with and
// does not ask whether the countdown was cancelled.
void PlayerSession::playNextNow() {
    const auto next = nextEpisode();
    if (!next || m_didFinish) return;
    m_didFinish = true;
    const auto& s = snapshot();
    reportPosition(true, s.duration.value_or(s.position));
    if (m_request.onFinished) m_request.onFinished();
    if (m_request.onNextEpisode) m_request.onNextEpisode(*next);
}

bool PlayerSession::canRetry() const { return m_engine != nullptr; }

// Puts the per-load flags back to their state before a first load, tells the owner, then stops the
// old file and loads again. The start position is the request's, not the place where playback
// failed.
void PlayerSession::retry() {
    // Without an engine a retry cannot load: the library is looked for once per process.
    if (m_isClosed || !canRetry()) return;
    setFailureMessage(std::nullopt);
    setPipelineStatus(std::nullopt);
    // Lowered before the stop: until the new load starts, reportPosition passes nothing on, so the
    // old file's last positions are not reported as the new one's.
    setHasStartedPlaying(false);
    // The next first frame must count again, or the display would take the old picture for the new
    // one.
    if (std::exchange(m_videoShown, false)) refreshDisplay();
    m_didFinish = false;
    m_didReportVideoSize = false;
    if (m_request.onRetry) m_request.onRetry();
    if (m_engine) m_engine->stop();
    startLoad();
}

// Runs once. The last position goes out first, then the tasks and timers stop, the handlers are
// taken off, and the engine is shut down after them. With notify false the owner's onClose is not
// called, though the last position still is reported.
void PlayerSession::close(bool notify) {
    if (m_isClosed) return;
    // Raised before any callback, so an owner that calls close again from inside one returns at
    // the line above.
    m_isClosed = true;
    const auto& s = snapshot();
    // Copied, because s refers to the live snapshot and onClose needs the value after the engine
    // has been told to shut down.
    const double position = s.position;
    if (m_hasStartedPlaying && !m_didFinish && m_request.onPositionChange)
        m_request.onPositionChange(position, s.duration);
    if (m_loadTask.valid()) m_loadTask.cancel();
    if (m_statusTask.valid()) m_statusTask.cancel();
    m_hideTask.cancel();
    m_hudTask.cancel();
    m_statsTask.cancel();
    m_sleepAssertion->release();
    m_nowPlaying->detach();
    // Taken off before the shutdown, so that events the engine sends on its way out do not reach a
    // closed session.
    if (m_model) {
        m_model->eventHandler = nullptr;
        m_model->changeHandler = nullptr;
    }
    // An engine still being made is asked nothing more and is shut down when it arrives.
    m_pendingCommands.clear();
    if (m_engineCancelled) m_engineCancelled->store(true);
    // The window closes at once; libmpv's own teardown goes on behind it.
    if (m_engine) m_engine->shutdownWithoutWaiting();
    // A view that took the producer over still holds it until it lets the engine go.
    m_producer.reset();
    if (notify && m_request.onClose) m_request.onClose(position);
}

// MARK: Controls

void PlayerSession::showControls(bool autoHide) {
    if (!m_controlsVisible) {
        setControlsVisible(true);
        if (m_engine) m_engine->setSubtitlesRaised(true);
        if (controlsVisibilityChanged) controlsVisibilityChanged(true);
    }
    if (autoHide) {
        scheduleHide();
    } else {
        m_hideTask.cancel();
    }
}

// Restarts the wait, or leaves the controls up when they may not hide now.
void PlayerSession::scheduleHide() {
    m_hideTask.cancel();
    if (!canAutoHide()) return;
    const std::weak_ptr<PlayerSession> weak = weak_from_this();
    m_hideTask = m_environment.scheduler->schedule(kHideDelay, [weak] {
        auto s = weak.lock();
        // Asked again when the timer fires, since playback may have failed or a screen reader may
        // have started during the wait without cancelling it.
        if (!s || s->m_isClosed || !s->canAutoHide()) return;
        s->setControlsVisible(false);
        if (s->m_engine) s->m_engine->setSubtitlesRaised(false);
        if (s->controlsVisibilityChanged) s->controlsVisibilityChanged(false);
    });
}

// Controls stay while the viewer may need them: before the start, on failure, when paused or
// ended, during a scrub, under the pointer or with a menu open. Loading and buffering after the
// start do not hold them up.
bool PlayerSession::canAutoHide() const {
    const auto kind = snapshot().state.kind();
    // An environment without this callback counts as having no screen reader.
    const bool screenReader = m_environment.screenReaderActive && m_environment.screenReaderActive();
    return m_hasStartedPlaying && !m_failureMessage && kind != Kind::paused && kind != Kind::ended && !m_isScrubbing &&
           !m_isHoveringControls && m_menuDepth == 0 && !screenReader;
}

void PlayerSession::showHUD(const QString& text, std::optional<QString> symbol) {
    m_hudTask.cancel();
    // The fresh id makes two messages with the same text unequal, so pressing the same key twice
    // still notifies the view. The timer cancelled above would otherwise clear this message at the
    // older one's time.
    setHud(Hud{QUuid::createUuid(), text, std::move(symbol)});
    const std::weak_ptr<PlayerSession> weak = weak_from_this();
    m_hudTask = m_environment.scheduler->schedule(kHudLifetime, [weak] {
        if (auto s = weak.lock()) s->setHud(std::nullopt);
    });
}

void PlayerSession::setShowStats(bool show) {
    if (m_showStats != show) {
        m_showStats = show;
        Q_EMIT showStatsChanged();
    }
    updateStatsTask();
}

// Cancels the pending read and makes a new one at once, so the lines are filled without waiting a
// second.
void PlayerSession::updateStatsTask() {
    m_statsTask.cancel();
    if (!m_showStats || m_isClosed) return;
    refreshStats();
}

// Keeps itself going by scheduling its own next run. The chain breaks when the statistics are
// hidden or the session is closed, and setShowStats or the engine's arrival starts it anew.
void PlayerSession::refreshStats() {
    if (!m_engine || m_isClosed || !m_showStats) return;
    setStats(m_engine->stats());
    const std::weak_ptr<PlayerSession> weak = weak_from_this();
    m_statsTask = m_environment.scheduler->schedule(kStatsInterval, [weak] {
        if (auto s = weak.lock()) s->refreshStats();
    });
}

// Returns true for a key that maps to a command even if the command then does nothing, such as a
// seek in a file that cannot seek, so the key is not offered elsewhere.
bool PlayerSession::handleKey(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    if (m_isClosed) return false;
    const auto command = playerKeyCommand(key, modifiers, text);
    if (!command) return false;
    using Kind = PlayerKeyCommand::Kind;
    switch (command->kind) {
        case Kind::toggleFullScreen:
            toggleFullScreen();
            break;
        case Kind::seekBy:
            seekBy(command->amount);
            break;
        case Kind::adjustVolume:
            adjustVolume(command->amount);
            break;
        case Kind::togglePause:
            togglePause();
            break;
        case Kind::toggleMute:
            setMuted(!m_isMuted, true);
            break;
        case Kind::cycleSubtitles:
            cycleSubtitles();
            break;
        case Kind::cycleAudio:
            cycleAudio();
            break;
        case Kind::toggleStatistics:
            setShowStats(!m_showStats);
            // setShowStats leaves the controls alone, so they are shown here, as most other
            // commands do for themselves.
            showControls(true);
            break;
        case Kind::adjustSubtitleDelay:
            adjustSubtitleDelay(command->amount);
            break;
    }
    return true;
}

// A stream may call itself seekable and still have no duration; it is refused here, because
// targets are limited by the duration.
bool PlayerSession::canSeek() const {
    const auto& s = snapshot();
    return s.isSeekable && s.duration && *s.duration > 0;
}

// The engine gets the offset itself; the limited target serves the report and the media controls.
// In a file of 1440 seconds, 10 forward from 1435 is reported as 1440, and 10 back from 5 as 0.
void PlayerSession::seekBy(double seconds) {
    if (!canSeek()) return;
    if (m_engine) m_engine->seekBy(seconds);
    const auto& s = snapshot();
    const double duration = s.duration.value_or(std::numeric_limits<double>::infinity());
    const QString message = seekMessage(seconds);
    const double target = std::min(std::max(s.position + seconds, 0.0), duration);
    showHUD(message, seconds > 0 ? QStringLiteral("goforward") : QStringLiteral("gobackward"));
    reportPosition(true, target);
    // The media controls learn the seek's target: the snapshot does not show it yet.
    updateNowPlaying(target);
    showControls(true);
}

void PlayerSession::setVolume(double volume, bool withHUD) {
    // NaN is tested apart because min and max would let it through. Otherwise 1.2 becomes 1.0 and
    // -0.1 becomes 0.
    const double v = std::isnan(volume) ? 0.0 : std::min(std::max(volume, 0.0), 1.0);
    withEngine([v](player::PlaybackEngine& e) { e.setVolume(v); });
    // Saved even while the engine is being made. The worker may already carry the older volume,
    // but the queued command runs after it and sets this one.
    if (m_environment.preferences) m_environment.preferences->set(base::SettingKeys::playerVolume, v);
    // Choosing an audible volume ends the mute, without a message of its own, as the volume's
    // message follows. A volume of 0 leaves the mute as it is.
    if (m_isMuted && v > 0) setMuted(false, false);
    if (withHUD) {
        showHUD(ui::localized("Volume ") + ui::formatters::percent(v),
                v == 0 ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2.fill"));
    }
    showControls(true);
}

// Muted counts as zero: with the volume at 0.8 and muted, a step of 0.05 gives 0.05, not 0.85, and
// unmutes. A step down while muted stays at 0.
void PlayerSession::adjustVolume(double delta) { setVolume((m_isMuted ? 0.0 : snapshot().volume) + delta, true); }

void PlayerSession::setMuted(bool muted, bool withHUD) {
    if (m_isMuted != muted) {
        m_isMuted = muted;
        Q_EMIT isMutedChanged();
        refreshDisplay();
    }
    // Sent even when the flag did not change, which brings the engine in line with the session if
    // the two differ.
    withEngine([muted](player::PlaybackEngine& e) { e.setMuted(muted); });
    if (withHUD) {
        if (muted) {
            showHUD(ui::localized("Muted"), QStringLiteral("speaker.slash.fill"));
        } else {
            showHUD(ui::localized("Volume ") + ui::formatters::percent(snapshot().volume),
                    QStringLiteral("speaker.wave.2.fill"));
        }
    }
    showControls(true);
}

void PlayerSession::setSpeed(double rate) {
    withEngine([rate](player::PlaybackEngine& e) { e.setSpeed(rate); });
    showHUD(ui::localized("Speed ") + speedText(rate), QStringLiteral("speedometer"));
    showControls(true);
}

// A step of zero sets the delay back to 0. Other steps build on the session's own value, not the
// engine's, so presses made while the engine is starting still add up.
void PlayerSession::adjustSubtitleDelay(double step) {
    const double delay = step == 0 ? 0.0 : player::SubtitleDelay::adjusted(m_subtitleDelay, step);
    if (m_subtitleDelay != delay) {
        m_subtitleDelay = delay;
        Q_EMIT subtitleDelayChanged();
        refreshDisplay();
    }
    withEngine([delay](player::PlaybackEngine& e) { e.setSubtitleDelay(delay); });
    showHUD(ui::localized("Subtitle delay ") + subtitleDelayLabel(), QStringLiteral("captions.bubble"));
    showControls(true);
}

QString PlayerSession::subtitleDelayLabel() const { return ui::qtext(player::SubtitleDelay::label(m_subtitleDelay)); }

QString PlayerSession::subtitleTimingLabel() const { return ui::localized("Timing: ") + subtitleDelayLabel(); }

void PlayerSession::cycleAudio() {
    const auto& s = snapshot();
    const auto next = player::TrackCycling::nextAudio(s.audioTracks, s.selectedAudioTrack);
    // Ends without a message when there is no other track to go to, unlike cycleSubtitles, which
    // says so.
    if (!next) return;
    const auto track = std::find_if(s.audioTracks.begin(), s.audioTracks.end(),
                                    [&](const player::MediaTrack& t) { return t.id == *next; });
    if (track == s.audioTracks.end()) return;
    const QString title = ui::qtext(player::menuTitle(*track, trackLocale()));
    withEngine([id = *next](player::PlaybackEngine& e) { e.selectAudioTrack(id); });
    showHUD(title, QStringLiteral("waveform"));
    showControls(true);
}

void PlayerSession::cycleSubtitles() {
    const auto& s = snapshot();
    // An optional within an optional: empty outside means there is nothing to choose, empty inside
    // means subtitles off, and a value inside is a track id.
    const auto choice = player::TrackCycling::nextSubtitle(s.subtitleTracks, s.selectedSubtitleTrack);
    if (!choice) {
        showHUD(ui::localized("No subtitles available"), QStringLiteral("captions.bubble"));
        return;
    }
    QString message = ui::localized("Subtitles off");
    QString symbol = QStringLiteral("captions.bubble");
    if (*choice) {
        const auto track = std::find_if(s.subtitleTracks.begin(), s.subtitleTracks.end(),
                                        [&](const player::MediaTrack& t) { return t.id == **choice; });
        if (track != s.subtitleTracks.end()) {
            message = ui::localized("Subtitles: ") + ui::qtext(player::displayName(*track, trackLocale()));
            symbol = QStringLiteral("captions.bubble.fill");
        }
    }
    withEngine([id = *choice](player::PlaybackEngine& e) { e.selectSubtitleTrack(id); });
    showHUD(message, symbol);
    showControls(true);
}

// Gives a line only after the start and without a failure, since prerollLine serves the time
// before. A stalled pipeline comes ahead of the engine's own buffering state.
std::optional<QString> PlayerSession::bufferingLine() const {
    if (!m_hasStartedPlaying || m_failureMessage) return std::nullopt;
    if (m_pipelineStatus && m_pipelineStatus->isStalled()) return m_pipelineStatus->statusLine();
    if (snapshot().state.kind() == Kind::buffering) {
        // The seconds ahead are taken from the pipeline only if it is itself buffering; any other
        // status counts as 0 seconds.
        const double ahead = m_pipelineStatus && m_pipelineStatus->kind() == ui::PlayerBufferingStatus::Kind::buffering
                                 ? m_pipelineStatus->secondsAhead().value_or(0)
                                 : 0;
        return ui::PlayerBufferingStatus::buffering(ahead).statusLine();
    }
    return std::nullopt;
}

QString PlayerSession::prerollLine() const {
    if (m_pipelineStatus) return m_pipelineStatus->statusLine();
    const auto& s = snapshot();
    // Less than a second buffered is not worth a number: 0.6 falls through to the ready line,
    // while 3.2 is shown as buffering.
    if (s.state.kind() == Kind::buffering && s.bufferedAhead && *s.bufferedAhead >= 1)
        return ui::PlayerBufferingStatus::buffering(*s.bufferedAhead).statusLine();
    return ui::PlayerBufferingStatus::ready().statusLine();
}

// MARK: View actions

void PlayerSession::togglePause() {
    withEngine([](player::PlaybackEngine& e) { e.togglePause(); });
    showControls(true);
}

void PlayerSession::toggleFullScreen() {
    if (toggleFullScreenHandler) toggleFullScreenHandler();
}

// Only asks the window's handler; the session stays open until close is called.
void PlayerSession::requestClose() {
    if (requestCloseHandler) requestCloseHandler();
}

void PlayerSession::scrubTo(double seconds) {
    if (!canSeek()) return;
    if (m_engine) m_engine->seekTo(seconds, true);
    reportPosition(true, seconds);
    updateNowPlaying(seconds);
    showControls(true);
}

void PlayerSession::setScrubbing(bool scrubbing) {
    // Set before the branches, because scheduleHide reads it through canAutoHide and would refuse
    // to hide while it was still true.
    m_isScrubbing = scrubbing;
    if (scrubbing) {
        showControls(false);
    } else {
        scheduleHide();
    }
}

void PlayerSession::setHoveringControls(bool hovering) {
    m_isHoveringControls = hovering;
    if (hovering) {
        showControls(false);
    } else {
        scheduleHide();
    }
}

void PlayerSession::menuOpened() {
    // A count and not a flag, so that a submenu closing inside an open menu, 1 to 2 to 1, does not
    // let the controls hide.
    m_menuDepth = std::max(0, m_menuDepth + 1);
    showControls(false);
}

void PlayerSession::menuClosed() {
    // Held at 0, so a close without its open does not make the next open count as none.
    m_menuDepth = std::max(0, m_menuDepth - 1);
    scheduleHide();
}

void PlayerSession::chooseAudioTrack(int id) {
    // A negative id stands for no track and is sent as nullopt; 0 and above are passed on as ids.
    const auto track = id < 0 ? std::nullopt : std::optional<std::int64_t>(id);
    withEngine([track](player::PlaybackEngine& e) { e.selectAudioTrack(track); });
    showControls(true);
}

void PlayerSession::chooseSubtitleTrack(int id) {
    const auto track = id < 0 ? std::nullopt : std::optional<std::int64_t>(id);
    withEngine([track](player::PlaybackEngine& e) { e.selectSubtitleTrack(track); });
    showControls(true);
}

void PlayerSession::chooseEpisode(int index) {
    // The negative test comes first, since the cast would turn -1 into a huge number.
    if (index < 0 || static_cast<std::size_t>(index) >= m_request.episodes.size()) return;
    const auto& episode = m_request.episodes[static_cast<std::size_t>(index)];
    const bool current = m_request.currentEpisodeID && *m_request.currentEpisodeID == episode.id;
    // Choosing the episode already playing does nothing. Another one goes straight to the owner,
    // without the finish report that playNextNow makes.
    if (!current && m_request.onNextEpisode) m_request.onNextEpisode(episode);
}

void PlayerSession::setFullScreen(bool fullScreen) {
    if (!ui::setNotifying(this, m_isFullScreen, fullScreen, &PlayerSession::isFullScreenChanged)) return;
    refreshDisplay();
}

void PlayerSession::updateNowPlaying(std::optional<double> position) { m_nowPlaying->update(position); }

// MARK: Observable fields

void PlayerSession::setFailureMessage(std::optional<QString> message) {
    // Done before the comparison, so the stored text and the new one are compared in the same form
    // and a repeated failure does not notify again.
    message = ui::redactedForDisplay(message);
    if (m_failureMessage == message) return;
    m_failureMessage = std::move(message);
    Q_EMIT failureMessageChanged();
    // The buffering line depends on the failure, so it is worked out again here.
    emitDerived();
}

void PlayerSession::setPipelineStatus(std::optional<ui::PlayerBufferingStatus> status) {
    if (m_pipelineStatus == status) return;
    if (status && ui::PerfLog::isEnabled()) ui::PerfLog::mark("player.status " + ui::utf8(status->statusLine()));
    m_pipelineStatus = std::move(status);
    emitDerived();
}

void PlayerSession::setHasStartedPlaying(bool started) {
    // Stops unless the value changed, so playing again after a pause or buffering does not ask the
    // engine for the size a second time.
    if (!ui::setNotifying(this, m_hasStartedPlaying, started, &PlayerSession::hasStartedPlayingChanged)) return;
    // Asked once a load: whether this file's video will be drawn (the engine knows its size by now,
    // and a producer exists only where there is an OpenGL context to draw it in).
    m_videoExpected = started && m_producer != nullptr && m_engine->displaySize().has_value();
    if (started) ui::PerfLog::mark("player.playing");
    emitDerived();
}

// Counts the first frame of a load; later calls return at once until retry lowers the flag.
void PlayerSession::videoFrameShown() {
    if (m_videoShown || m_isClosed) return;
    m_videoShown = true;
    ui::PerfLog::mark("player.video.firstFrame");
    refreshDisplay();
}

void PlayerSession::setControlsVisible(bool visible) {
    if (!ui::setNotifying(this, m_controlsVisible, visible, &PlayerSession::controlsVisibleChanged)) return;
    refreshDisplay();
}

void PlayerSession::setHud(std::optional<Hud> hud) {
    ui::setNotifying(this, m_hud, std::move(hud), &PlayerSession::hudChanged);
}

void PlayerSession::setStats(const player::PlaybackStats& stats) {
    ui::setNotifying(this, m_stats, stats, &PlayerSession::statsLinesChanged);
}

void PlayerSession::setUpNextVisible(bool visible) {
    if (!ui::setNotifying(this, m_upNextVisible, visible, &PlayerSession::upNextVisibleChanged)) return;
    refreshDisplay();
}

void PlayerSession::setUpNextSeconds(int seconds) {
    if (!ui::setNotifying(this, m_upNextSeconds, seconds, &PlayerSession::upNextSecondsChanged)) return;
    refreshDisplay();
}

// Turns one changed field into the signal its properties need. Fields without a signal of their
// own still reach the views through emitDerived at the end.
void PlayerSession::snapshotChanged(player::SnapshotField field) {
    using F = player::SnapshotField;
    switch (field) {
        case F::position:
            Q_EMIT positionChanged();
            break;
        case F::duration:
            Q_EMIT durationChanged();
            break;
        case F::bufferedAhead:
            Q_EMIT bufferedAheadChanged();
            // The statistics lines are built from the snapshot as well as the timed read, so they
            // follow the buffer between two reads.
            if (m_showStats) Q_EMIT statsLinesChanged();
            break;
        // A tracks event assigns all four fields, the selected subtitle track last.
        case F::selectedSubtitleTrack:
            Q_EMIT tracksChanged();
            break;
        // No signal yet: one sent here would make the views read lists and selections of which
        // some are still the old ones.
        case F::audioTracks:
        case F::subtitleTracks:
        case F::selectedAudioTrack:
            break;
        case F::volume:
            break;
        case F::speed:
            Q_EMIT speedChanged();
            break;
        case F::state:
        case F::isSeekable:
            break;
    }
    emitDerived();
}

// Compares the derived values with those last announced, so the frequent position changes do not
// send signals for lines that read the same.
void PlayerSession::emitDerived() {
    if (const bool v = canSeek(); v != m_lastCanSeek) {
        m_lastCanSeek = v;
        Q_EMIT canSeekChanged();
    }
    auto buffering = bufferingLine();
    auto preroll = prerollLine();
    if (buffering != m_lastBufferingLine || preroll != m_lastPrerollLine) {
        m_lastBufferingLine = std::move(buffering);
        m_lastPrerollLine = std::move(preroll);
        Q_EMIT statusLinesChanged();
    }
    refreshDisplay();
}

// MARK: Values for the views

void PlayerSession::refreshDisplay() {
    const auto& s = snapshot();
    m_display->setInput({
        .hasStartedPlaying = m_hasStartedPlaying,
        .videoShown = m_videoShown,
        .awaitingPicture = m_hasStartedPlaying && m_videoExpected && !m_videoShown,
        .failed = m_failureMessage.has_value(),
        .controlsVisible = m_controlsVisible,
        .isFullScreen = m_isFullScreen,
        .state = s.state.kind(),
        .isMuted = m_isMuted,
        .volume = s.volume,
        .speed = s.speed,
        .audioTrackCount = s.audioTracks.size(),
        .subtitleTrackCount = s.subtitleTracks.size(),
        .subtitleSelected = s.selectedSubtitleTrack.has_value(),
        .subtitleDelay = m_subtitleDelay,
        .episodeCount = m_request.episodes.size(),
        .upNextVisible = m_upNextVisible,
        .hasNextEpisode = nextEpisode().has_value(),
        .upNextSeconds = m_upNextSeconds,
    });
}

ui::ArtworkValue PlayerSession::artworkValue() const {
    return m_request.artwork ? ui::ArtworkValue::of(*m_request.artwork) : ui::ArtworkValue();
}

QVariant PlayerSession::failureMessageValue() const {
    // An invalid QVariant reaches QML as undefined, which lets a view tell no failure from an
    // empty text.
    return m_failureMessage ? QVariant(*m_failureMessage) : QVariant();
}

ui::PlayerHudValue PlayerSession::hudValue() const {
    if (!m_hud) return {};
    return {.id = m_hud->id.toString(QUuid::WithoutBraces),
            .text = m_hud->text,
            .symbol = m_hud->symbol.value_or(QString())};
}

QVariantList PlayerSession::statsLinesValue() const {
    QVariantList list;
    for (const auto& line : statsLines(m_stats, snapshot())) {
        list.append(QVariantMap{{QStringLiteral("label"), line.label}, {QStringLiteral("value"), line.value}});
    }
    return list;
}

ui::PlayerEpisodeValue PlayerSession::nextEpisodeValue() const {
    const auto next = nextEpisode();
    return next ? ui::PlayerEpisodeValue::of(*next, false) : ui::PlayerEpisodeValue();
}

QVariantList PlayerSession::episodesValue() const {
    QVariantList list;
    for (const auto& episode : m_request.episodes) {
        list.append(episodeValue(episode, m_request.currentEpisodeID && *m_request.currentEpisodeID == episode.id));
    }
    return list;
}

QString PlayerSession::bufferingLineValue() const { return bufferingLine().value_or(QString()); }

QVariant PlayerSession::durationValue() const { return optionalValue(snapshot().duration); }

QVariant PlayerSession::bufferedAheadValue() const { return optionalValue(snapshot().bufferedAhead); }

QVariantList PlayerSession::speedOptionsValue() const { return speedOptions(); }

int PlayerSession::chosenSpeedIndexValue() const { return chosenSpeedIndex(snapshot().speed); }

QVariantList PlayerSession::audioTracksValue() const { return trackList(snapshot().audioTracks); }

QVariantList PlayerSession::subtitleTracksValue() const { return trackList(snapshot().subtitleTracks); }

bool PlayerSession::hasSelectedAudioTrack() const { return snapshot().selectedAudioTrack.has_value(); }

// 0 here may also mean that nothing is selected; hasSelectedAudioTrack tells the two apart.
int PlayerSession::selectedAudioTrackValue() const {
    return static_cast<int>(snapshot().selectedAudioTrack.value_or(0));
}

bool PlayerSession::hasSelectedSubtitleTrack() const { return snapshot().selectedSubtitleTrack.has_value(); }

// As with audio, 0 is also the answer when subtitles are off, so read it together with
// hasSelectedSubtitleTrack.
int PlayerSession::selectedSubtitleTrackValue() const {
    return static_cast<int>(snapshot().selectedSubtitleTrack.value_or(0));
}

}  // namespace pellora::app
