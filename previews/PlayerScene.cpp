/*
 * Builds a player session for a named state and drives it there by hand, so the same name leads to
 * the same picture. setState() creates a new scripted engine and session, feeds the engine a fixed
 * run of events, and lets queued work settle after each one. Only when the session has reached its
 * state does it announce the change and close the session before it. One virtual scheduler serves
 * every session of the scene, while engines and sessions are replaced on each change. Names
 * without a branch of their own, "playing" and "episodes" among them, end in plain playback.
 */
#include "previews/PlayerScene.hpp"

#include <QDBusConnection>
#include <QQmlEngine>

#include "app/player/DisplaySleepAssertion.hpp"
#include "app/player/PlayerDebugLauncher.hpp"
#include "app/player/PlayerSession.hpp"
#include "app/player/ScriptedPlayerEngine.hpp"
#include "base/async/Clock.hpp"
#include "player/mpv/MPVPlaybackEngine.hpp"
#include "ui/MainExecutor.hpp"
#include "ui/Scheduler.hpp"

namespace pellora::previews {

using namespace pellora::app;

namespace {

using player::PlaybackEvent;
using player::PlaybackState;

// A null title leaves the field at its default, as for the subtitle track below; language is
// assigned unchecked, so callers must pass one.
player::MediaTrack track(std::int64_t id, player::MediaTrack::Kind kind, const char* title, const char* language) {
    player::MediaTrack t;
    t.id = id;
    t.kind = kind;
    if (title) t.title = title;
    t.language = language;
    return t;
}

}  // namespace

PlayerScene::PlayerScene(QObject* parent) : QObject(parent), m_scheduler(std::make_shared<ui::VirtualScheduler>()) {}

// No session exists if no state was ever set. The replaced session needs no call here because
// setState() closed it before storing it.
PlayerScene::~PlayerScene() {
    if (m_session) m_session->close(false);
}

void PlayerScene::setState(const QString& state) {
    // Setting the same state again keeps the running session. The session check lets a first call
    // through even when it passes an empty string, which equals the initial m_state.
    if (state == m_state && m_session) return;
    m_state = state;
    auto previous = m_session;

    // The scene keeps its own pointer to the engine and the factory below returns that same
    // object, so events sent through m_engine reach the engine the session plays with.
    m_engine = std::make_shared<ScriptedPlayerEngine>();
    PlayerEnvironment environment{
        .makeEngine = [engine = m_engine]() -> std::shared_ptr<player::PlaybackEngine> { return engine; },
        .scheduler = m_scheduler,
        .preferences = nullptr,
        .nowPlaying = nullptr,
        .makeSleepAssertion =
            [] { return std::make_unique<DisplaySleepAssertion>(QDBusConnection(QStringLiteral("pellora-no-bus"))); },
        .screenReaderActive = [] { return false; },
    };

    PlayerMedia media{
        .title = QStringLiteral("Harbor Lights"),
        .subtitle = QStringLiteral("S1 · E1 · Low Tide"),
        .artwork = ui::Artwork::generated({.hue = 0.58, .symbol = QStringLiteral("sailboat.fill"), .variant = 2}),
        .episodes = PlayerDebugLauncher::sampleEpisodes(),
    };
    // Needs at least one sample episode, and must come before media is moved into the request.
    media.currentEpisodeID = media.episodes.front().id;
    auto source = PlayerSource::url(player::fileURL("/media/harbor-lights-s01e01.mkv"));
    std::shared_ptr<PlayerStatusFeed> statusUpdates;
    if (state == u"preroll") {
        auto [feed, producer] = PlayerStatusFeed::create();
        producer.push(ui::PlayerBufferingStatus::buffering(12));
        statusUpdates = std::make_shared<PlayerStatusFeed>(std::move(feed));
        // A preparation still under way when the picture is taken.
        source = PlayerSource::deferred([]() -> asio::awaitable<base::Url> {
            // This sleeps on the real clock, not on the scene's virtual scheduler, so settling
            // does not end it and the empty URL is not returned before the hour is over.
            base::SteadyClock clock;
            co_await clock.sleep(std::chrono::hours(1));
            co_return base::Url();
        });
    }
    PlayerRequest request =
        makePlayerRequest(std::move(media), std::move(source), std::nullopt, std::move(statusUpdates));
    m_session = PlayerSession::create(std::move(request), std::move(environment));
    // The shared_ptr owns the session and it has no QML owner, so the QML engine is told not to
    // garbage-collect it.
    QQmlEngine::setObjectOwnership(m_session.get(), QQmlEngine::CppOwnership);

    // Work run by the main context can schedule timers, and timers can post back to the main
    // context, so the two are run alternately. The six rounds are a fixed limit: a longer chain of
    // hand-overs would need more.
    auto settle = [this] {
        for (int i = 0; i < 6; ++i) {
            ui::MainContext::drain();
            m_scheduler->runDue();
        }
    };
    // Settling after each event lets the session act on it before the next arrives, so later
    // events meet the state that earlier ones produced.
    auto send = [this, &settle](PlaybackEvent event) {
        m_engine->send(std::move(event));
        settle();
    };
    // Lets the new session start before the first event is sent. The pre-roll state gets no
    // events, so it stays at its waiting source.
    settle();
    if (state != u"preroll") {
        const double duration = 2580;
        send(PlaybackEvent{PlaybackEvent::Duration{duration}});
        send(PlaybackEvent{PlaybackEvent::Seekable{true}});
        send(PlaybackEvent{
            PlaybackEvent::Tracks{.audio = {track(1, player::MediaTrack::Kind::audio, "Stereo", "eng"),
                                            track(2, player::MediaTrack::Kind::audio, "Commentary", "eng")},
                                  .subtitle = {track(3, player::MediaTrack::Kind::subtitle, nullptr, "eng")},
                                  .selectedAudio = 1,
                                  .selectedSubtitle = std::nullopt}});
        send(PlaybackEvent{PlaybackEvent::Volume{0.7}});
        send(PlaybackEvent{PlaybackEvent::State{PlaybackState::playing()}});
        // Up-next starts close to the end: 2580 - 18 = 2562. Other states sit at 754, far from it.
        send(PlaybackEvent{PlaybackEvent::Position{state == u"upNext" ? duration - 18 : 754}});
        send(PlaybackEvent{PlaybackEvent::BufferedAhead{46}});
    }
    if (state == u"paused") {
        send(PlaybackEvent{PlaybackEvent::State{PlaybackState::paused()}});
        // The same 0.7 was reported by the engine above, so the level itself does not change.
        m_session->setVolume(0.7, true);
    } else if (state == u"statistics") {
        // The figures are in place before the statistics are switched on, so a reading taken at
        // once already finds them.
        m_engine->currentStats = player::PlaybackStats{
            .videoWidth = 1920,
            .videoHeight = 1080,
            .videoFormat = "h264",
            .hwdec = "vaapi",
            .videoBitrate = 4260000,
            .audioBitrate = 192000,
            .audioCodec = "aac",
            .framesPerSecond = 23.976,
            .droppedFrames = 0,
            .decoderDroppedFrames = 2,
            .colorSummary = "bt.709 · limited",
        };
        m_session->setShowStats(true);
    } else if (state == u"failed") {
        // The failure follows the playing and position events, so it interrupts a running stream
        // rather than a start.
        send(PlaybackEvent{PlaybackEvent::State{
            PlaybackState::failed("This stream stopped sending data. Try again, or pick another version.")}});
    }
    settle();
    // Sent last, so views that read session() now get one already in its final state. The old
    // session is closed after they have had the chance to move on, and storing it releases the one
    // replaced a change earlier.
    Q_EMIT sessionChanged();
    if (previous) previous->close(false);
    m_replaced = std::move(previous);
}

}  // namespace pellora::previews
