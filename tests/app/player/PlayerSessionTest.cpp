// A player session over a scripted engine on virtual time: loading, position reports, up-next, the
// end and the next episode, retries, the close, auto-hide, heads-up messages and the keyboard.
#include <cmath>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include "app/player/DisplaySleepAssertion.hpp"
#include "app/player/PlayerSession.hpp"
#include "app/player/PlayerSessionValues.hpp"
#include "app/player/PlayerStatsLines.hpp"
#include "app/player/ScriptedPlayerEngine.hpp"
#include "base/Numbers.hpp"
#include "base/SettingKeys.hpp"
#include "base/async/Cancellation.hpp"
#include "player/mpv/MPVPlaybackEngine.hpp"
#include "support/TempDir.hpp"
#include "ui/MainExecutor.hpp"

namespace pellora::app {
namespace {

using namespace std::chrono_literals;
using player::PlaybackEvent;
using player::PlaybackState;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Fifteen significant digits in 'g' form drop a trailing fraction, so 1500.0 is logged as "1500"
// and 10.6 as "10.6"; the expected log strings in the tests depend on this.
std::string num(double value) { return QString::number(value, 'g', 15).toStdString(); }

// Builds a numbered episode, so episode(2) has the id "e2", which is what the next-episode
// callback writes to the log.
ui::PlayerEpisode episode(int n) {
    return {.id = QStringLiteral("e") + QString::number(n),
            .title = QStringLiteral("Episode ") + QString::number(n),
            .subtitle = QStringLiteral("S1 · E") + QString::number(n),
            .artwork = std::nullopt,
            .bufferedFraction = std::nullopt};
}

// Holds the session together with everything it talks to. Tests push events in through send(),
// read what the session asked of the engine from engine->commands(), and read what it told its
// requester from log. Time moves only when a test advances the scheduler, so delays can be checked
// to the millisecond.
class PlayerSessionTest : public ::testing::Test {
protected:
    // The lambdas capture the fixture and read engineFails, engine and screenReader when they are
    // called, not when the environment is built. A test can therefore change those fields later
    // and the session will see the new value at its next call.
    PlayerEnvironment environment() {
        return {
            .makeEngine = [this]() -> std::shared_ptr<player::PlaybackEngine> {
                // Goes through the real engine's creation with a library load that finds nothing,
                // so the failure and its wording come from production code and not from the
                // scripted engine.
                if (engineFails) return player::MPVPlaybackEngine::create(ui::mainExecutor(), {}, missingLibrary);
                return engine;
            },
            .scheduler = scheduler,
            .preferences = preferences,
            .nowPlaying = nullptr,
            .makeSleepAssertion =
                [] { return std::make_unique<DisplaySleepAssertion>(QDBusConnection(QStringLiteral("no-bus"))); },
            .screenReaderActive = [this] { return screenReader; },
        };
    }

    // The engine is made by `engineMaker`, which the test runs when it likes, on this thread.
    PlayerEnvironment elsewhere() {
        // Differs from environment() only in the executor that makes the engine; until that
        // executor is polled, the session exists without an engine.
        auto e = environment();
        e.engineExecutor = engineMaker.get_executor();
        return e;
    }
    // Plays the moment when the engine has been made: runs the pending creation, then settles so
    // that its outcome reaches the session.
    void engineArrives() {
        // An io_context that has run out of work counts as stopped, and poll() would then return
        // without running anything. Restarting it lets a test call this more than once.
        engineMaker.restart();
        engineMaker.poll();
        settle();
    }

    // A request whose callbacks append to log in the order they fire, so a test can check both
    // what was reported and in what sequence.
    PlayerRequest request() {
        PlayerRequest r;
        r.title = QStringLiteral("Harbor Lights");
        r.source = PlayerSource::url(player::fileURL("/media/harbor.mkv"));
        // The duration is left out of the entry while it is unknown: "position 42" without one,
        // "position 1500 of 1500" with one.
        r.onPositionChange = [this](double p, std::optional<double> d) {
            log.push_back("position " + num(p) + (d ? " of " + num(*d) : ""));
        };
        r.onFinished = [this] { log.push_back("finished"); };
        r.onNextEpisode = [this](const ui::PlayerEpisode& e) { log.push_back("next " + e.id.toStdString()); };
        r.onRetry = [this] { log.push_back("retry"); };
        r.onClose = [this](double p) { log.push_back("close " + num(p)); };
        return r;
    }

    // Starts on the first of three episodes, so the next one is e2.
    PlayerRequest seriesRequest() {
        auto r = request();
        r.episodes = {episode(1), episode(2), episode(3)};
        r.currentEpisodeID = QStringLiteral("e1");
        return r;
    }

    // Creates a session on the current engine and settles it, so the load has already been sent
    // when this returns. Only the session held in the fixture's field is compared with the engine;
    // one kept in a local variable is not closed here.
    std::shared_ptr<PlayerSession> start(PlayerRequest r) {
        // An engine's events have one reader: a session started after another gets its own.
        if (session && session->engine() == engine) {
            // Closing with false skips the close callback, but a session that has played still
            // logs a last position. The new engine must be in the field before create() runs,
            // because makeEngine hands out whatever the field holds.
            session->close(false);
            engine = std::make_shared<ScriptedPlayerEngine>();
        }
        auto s = PlayerSession::create(std::move(r), environment());
        settle();
        return s;
    }

    // Runs what is due: the view model's loop over the engine's events, the load.
    void settle() {
        // Work on the main context can make scheduler work due, and the other way round, so the
        // two are drained in turn for several rounds. The virtual clock does not move, so pending
        // delays such as auto-hide stay pending.
        for (int i = 0; i < 5; ++i) {
            ui::MainContext::drain();
            scheduler->runDue();
        }
    }

    // Settles after the event, so a test can check the outcome on its next line.
    void send(PlaybackEvent event) {
        engine->send(std::move(event));
        settle();
    }
    void send(const PlaybackState& state) { send(PlaybackEvent{PlaybackEvent::State{state}}); }
    void position(double p) { send(PlaybackEvent{PlaybackEvent::Position{p}}); }
    void duration(double d) { send(PlaybackEvent{PlaybackEvent::Duration{d}}); }
    // Seeking needs both parts: the flag allows it, and the duration gives the upper limit to
    // which a target is clamped.
    void seekable(double d) {
        duration(d);
        send(PlaybackEvent{PlaybackEvent::Seekable{true}});
    }
    // Expects the session to take the key. Tests of keys that must pass through call handleKey()
    // directly instead.
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier, const QString& text = {}) {
        EXPECT_TRUE(session->handleKey(k, m, text)) << k;
    }
    // Gives an empty string when no message is up, so a missing message fails the comparison
    // instead of dereferencing nothing.
    QString hudText() const { return session->hud() ? session->hud()->text : QString(); }

    // Must stay above preferences, whose initializer uses this directory's path; members are
    // initialized in declaration order.
    test::TempDir dir;
    std::shared_ptr<ScriptedPlayerEngine> engine = std::make_shared<ScriptedPlayerEngine>();
    std::shared_ptr<ui::VirtualScheduler> scheduler = std::make_shared<ui::VirtualScheduler>();
    std::shared_ptr<base::Preferences> preferences = std::make_shared<base::Preferences>(dir / "preferences.json");
    // Read when the engine is made, so it has to be set before the session starts or, with a
    // separate engine executor, before engineArrives().
    bool engineFails = false;
    // A background load of libmpv that finds nothing: what the player meets when libmpv is missing.
    player::MPVLibraryLoad missingLibrary{{"/nonexistent/libmpv.so.2"}};
    bool screenReader = false;
    // Runs nothing by itself: work posted here waits until engineArrives() polls it.
    asio::io_context engineMaker;
    std::vector<std::string> log;
    // Declared last and so destroyed first, while the log, scheduler and flags that its callbacks
    // reach through the fixture still exist.
    std::shared_ptr<PlayerSession> session;
};

TEST_F(PlayerSessionTest, LoadsAtTheStartPositionOnlyAboveZeroWithTheSavedVolume) {
    // Saved before the session is created, because the stored volume is sent to the engine during
    // startup, ahead of the load.
    preferences->set(base::SettingKeys::playerVolume, 0.4);
    auto r = request();
    r.startPosition = 95.5;
    session = start(std::move(r));
    // Subtitles are raised from the outset because the controls start out visible; they are
    // lowered when the controls hide.
    EXPECT_THAT(engine->commands(),
                ElementsAre("subsRaised", "volume 0.4", "load file:///media/harbor.mkv start=95.5"));
    EXPECT_FALSE(session->hud());

    // Swapping the engine by hand means start() finds the first session on a different engine and
    // leaves it open.
    auto other = std::make_shared<ScriptedPlayerEngine>();
    engine = other;
    preferences->remove(base::SettingKeys::playerVolume);
    auto second = start(request());
    // With no saved volume there is no volume command, and without a start position the load
    // carries no start argument.
    EXPECT_THAT(other->commands(), ElementsAre("subsRaised", "load file:///media/harbor.mkv"));
}

// A global because Qt's message handler is a plain function pointer, so the lambda installed below
// cannot capture anything.
std::vector<std::string> g_warnings;

TEST_F(PlayerSessionTest, AnEngineThatCannotStartShowsItsSentenceLogsWhyAndOffersNoRetry) {
    engineFails = true;
    g_warnings.clear();
    // The handler applies to the whole process. The previous one is kept and put back before the
    // checks, so a failing check cannot leave this one installed.
    const auto previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtWarningMsg) g_warnings.push_back(text.toStdString());
    });
    session = start(request());
    qInstallMessageHandler(previous);
    EXPECT_EQ(session->failureMessage(),
              QStringLiteral("The video player couldn't start. Reinstalling Pellora should fix this."));
    EXPECT_FALSE(session->hasEngine());
    // The viewer gets a plain sentence, while the technical reason and the paths searched go to
    // the log.
    EXPECT_THAT(g_warnings, ElementsAre("The video player couldn't start: libmpv unavailable: libmpv not found; "
                                        "looked in: /nonexistent/libmpv.so.2"));
    // The library is looked for once per process: Retry could not load anything.
    EXPECT_FALSE(session->canRetry());
    // Retry is refused inside the session too, not just hidden: the requester's callback stays
    // silent and the failure remains on screen.
    session->retry();
    EXPECT_THAT(log, IsEmpty());
    EXPECT_TRUE(session->failureMessage());

    engineFails = false;
    auto working = start(request());
    EXPECT_TRUE(working->canRetry());
}

// Requests made while the engine is still being created change the session's own state at once, as
// the message shows, and are replayed once the engine exists.
TEST_F(PlayerSessionTest, WhatIsAskedBeforeTheEngineArrivesReachesItInOrderAfterTheLoad) {
    session = PlayerSession::create(request(), elsewhere());
    settle();
    EXPECT_TRUE(session->isStartingEngine());
    EXPECT_FALSE(session->hasEngine());
    EXPECT_FALSE(session->failureMessage());
    // Each of these keys stands for one queued command, in this order: pause, volume down, mute,
    // subtitle delay.
    key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    key(Qt::Key_Down);
    key(Qt::Key_M, Qt::NoModifier, QStringLiteral("m"));
    key(Qt::Key_BracketRight, Qt::NoModifier, QStringLiteral("]"));
    session->setSpeed(1.5);
    // Nothing is loaded, so nothing can be sought: the key is taken and nothing shows.
    key(Qt::Key_Right);
    // Turns the statistics on before there is an engine to read them from.
    key(Qt::Key_I, Qt::NoModifier, QStringLiteral("i"));
    // The speed message is still up, which shows that neither the seek key nor the statistics key
    // put up one of its own.
    EXPECT_EQ(hudText(), QStringLiteral("Speed 1.5×"));
    EXPECT_THAT(engine->commands(), IsEmpty());

    // Set before the engine arrives and checked without advancing the clock, so seeing 7 proves
    // the statistics are read on arrival and not at the next one-second refresh.
    engine->currentStats.droppedFrames = 7;
    engineArrives();
    EXPECT_FALSE(session->isStartingEngine());
    ASSERT_TRUE(session->hasEngine());
    // The load comes before the queued commands, which keep the order in which they were asked.
    // Volume went from full down one step of 0.05 to 0.95, and the seek left no trace.
    EXPECT_THAT(engine->commands(), ElementsAre("subsRaised", "load file:///media/harbor.mkv", "togglePause",
                                                "volume 0.95", "mute", "subDelay 0.1", "speed 1.5"));
    EXPECT_EQ(session->stats().droppedFrames, 7);
    key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_EQ(engine->commands().back(), "togglePause");
}

TEST_F(PlayerSessionTest, AnEngineThatArrivesAfterTheCloseIsShutDownAndNothingIsAskedOfIt) {
    session = PlayerSession::create(request(), elsewhere());
    settle();
    key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    // Closing before the engine exists still tells the requester, with position 0.
    session->close(true);
    EXPECT_THAT(log, ElementsAre("close 0"));
    engineArrives();
    // Both the load and the queued pause are dropped; the late engine gets nothing but its
    // shutdown, so it is not left running without an owner.
    EXPECT_THAT(engine->commands(), ElementsAre("shutdown"));
    EXPECT_FALSE(session->hasEngine());

    // A session already gone when its engine arrives.
    engine = std::make_shared<ScriptedPlayerEngine>();
    session = PlayerSession::create(request(), elsewhere());
    settle();
    // Drops the test's only reference while the engine is still being made. Creation must not
    // count on the session being alive, yet the engine still has to be shut down.
    session.reset();
    engineArrives();
    EXPECT_THAT(engine->commands(), ElementsAre("shutdown"));
}

TEST_F(PlayerSessionTest, AnEngineThatCannotStartElsewhereShowsTheSameSentenceAndDropsWhatWasAsked) {
    engineFails = true;
    // Swallows the expected warning; its text is checked in the test above.
    const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    session = PlayerSession::create(request(), elsewhere());
    settle();
    key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    // Nothing has failed yet, because creation is only tried when the executor is polled.
    EXPECT_FALSE(session->failureMessage());
    engineArrives();
    qInstallMessageHandler(previous);
    EXPECT_EQ(session->failureMessage(),
              QStringLiteral("The video player couldn't start. Reinstalling Pellora should fix this."));
    EXPECT_FALSE(session->isStartingEngine());
    EXPECT_FALSE(session->canRetry());
    // The helper expects the key to be taken even after the failure, although there is no engine
    // to act on it.
    key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_THAT(engine->commands(), IsEmpty());
}

// The co_return after the throw is never reached, but it makes the function a coroutine, so the
// error is raised when the source is awaited and not when the resolver is called.
asio::awaitable<base::Url> failing() {
    throw base::Error("We couldn't find a healthy source for this episode.");
    co_return base::Url();
}
// Fails in the same way, but its case expects the general sentence in place of the error's own.
asio::awaitable<base::Url> silent() {
    throw base::Error("");
    co_return base::Url();
}
// Uses the error code with which asio reports a cancelled operation, so the session must tell it
// apart from a real failure.
asio::awaitable<base::Url> cancelled() {
    throw std::system_error(asio::error::operation_aborted);
    co_return base::Url();
}

TEST_F(PlayerSessionTest, DeferredSourcesFailWithTheirOwnSentenceOrTheGeneralOneAndCancellationShowsNothing) {
    struct Case {
        PlayerSource::Resolver resolve;
        std::optional<QString> message;
    };
    // A missing message means that no failure may be shown at all, which is the rule for
    // cancellation.
    const Case cases[] = {
        {failing, QStringLiteral("We couldn't find a healthy source for this episode.")},
        {silent, QStringLiteral("This video couldn't be prepared. You can try again.")},
        {cancelled, std::nullopt},
    };
    for (const auto& c : cases) {
        auto r = request();
        r.source = PlayerSource::deferred(c.resolve);
        // From the second round on, start() closes the previous case's session and supplies a
        // fresh engine.
        session = start(std::move(r));
        EXPECT_EQ(session->failureMessage(), c.message);
        EXPECT_EQ(session->prerollLine(), QStringLiteral("Starting…"));
    }
}

TEST_F(PlayerSessionTest, AFailureIsShownRedacted) {
    session = start(request());
    send(PlaybackState::failed("Couldn't open http://127.0.0.1:9000/stream?token=abc123"));
    // Only the token's value is replaced; the address and the parameter's name stay readable.
    EXPECT_EQ(session->failureMessage(), QStringLiteral("Couldn't open http://127.0.0.1:9000/stream?token=REDACTED"));
}

TEST_F(PlayerSessionTest, RetryClearsTheFailureTellsTheRequesterThenReloadsFromTheStart) {
    // Counts runs of the resolver. Two runs show that a retry resolves a deferred source again and
    // does not reuse the first address.
    int calls = 0;
    auto r = request();
    r.startPosition = 12;
    r.source = PlayerSource::deferred([&calls]() -> asio::awaitable<base::Url> {
        ++calls;
        co_return player::fileURL("/media/stream.mkv");
    });
    session = start(std::move(r));
    send(PlaybackState::failed("This file can't be played."));
    EXPECT_EQ(session->failureMessage(), QStringLiteral("This file can't be played."));
    // Leaves only the commands that the retry itself causes.
    engine->clearCommands();
    session->retry();
    settle();
    EXPECT_FALSE(session->failureMessage());
    EXPECT_FALSE(session->hasStartedPlaying());
    EXPECT_THAT(log, ElementsAre("retry"));
    // The engine is stopped before the new load, which goes back to the request's start position
    // of 12.
    EXPECT_THAT(engine->commands(), ElementsAre("stop", "load file:///media/stream.mkv start=12"));
    EXPECT_EQ(calls, 2);
}

TEST_F(PlayerSessionTest, PositionsAreReportedOnlyAfterPlaybackStartsAndAtLeastASecondApart) {
    session = start(request());
    // Arrives before playback has started, so it is not reported.
    position(3);
    EXPECT_THAT(log, IsEmpty());
    send(PlaybackState::playing());
    // 10 is reported first; 10.6 is only 0.6 s further on and is skipped; 11 is exactly one second
    // after the last report and goes through.
    for (double p : {10.0, 10.6, 11.0}) position(p);
    EXPECT_THAT(log, ElementsAre("position 10", "position 11"));
    // Only 0.3 s after the last report, so it is held back until the pause forces it out.
    position(11.3);
    send(PlaybackState::paused());  // forced, though it moved less than a second
    EXPECT_THAT(log, ElementsAre("position 10", "position 11", "position 11.3"));
}

TEST_F(PlayerSessionTest, UpNextCountsTheLastThirtySecondsOfALongTitle) {
    session = start(seriesRequest());
    send(PlaybackState::playing());
    duration(1500);
    // 31 seconds are left, just outside the window.
    position(1469);
    EXPECT_FALSE(session->upNextVisible());
    // 29.5 seconds are left, and the count rounds up to 30. Likewise 0.5 seconds left shows as 1,
    // so the count does not reach 0 while the card is up.
    position(1470.5);
    EXPECT_TRUE(session->upNextVisible());
    EXPECT_EQ(session->upNextSeconds(), 30);
    position(1499.5);
    EXPECT_EQ(session->upNextSeconds(), 1);
    // Nothing is left to count at the very end, so the card goes away.
    position(1500);
    EXPECT_FALSE(session->upNextVisible());

    // Ten seconds remain, well inside the last thirty, but a two-minute title is too short to get
    // the card.
    auto short_ = start(seriesRequest());
    engine->send(PlaybackEvent{PlaybackEvent::Duration{120}});
    settle();
    position(110);
    EXPECT_FALSE(short_->upNextVisible());
}

TEST_F(PlayerSessionTest, TheEndReportsTheDurationFinishesAndPlaysTheNextEpisodeOnce) {
    session = start(seriesRequest());
    send(PlaybackState::playing());
    duration(1500);
    position(1499);
    log.clear();
    // The last position seen was 1499, yet the report gives the full duration, so the title counts
    // as watched to its end. The second end event adds nothing.
    send(PlaybackState::ended());
    send(PlaybackState::ended());
    EXPECT_THAT(log, ElementsAre("position 1500 of 1500", "finished", "next e2"));
    // The controls come back at the end, when no playback is left to hide them for.
    EXPECT_TRUE(session->controlsVisible());
    session->playNextNow();  // already finished
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(PlayerSessionTest, ACancelledUpNextFinishesWithoutTheNextEpisode) {
    session = start(seriesRequest());
    send(PlaybackState::playing());
    duration(1500);
    position(1480);
    session->cancelUpNext();
    EXPECT_FALSE(session->upNextVisible());
    // Still inside the window: the cancellation lasts and a later position does not bring the card
    // back.
    position(1490);
    EXPECT_FALSE(session->upNextVisible());
    log.clear();
    send(PlaybackState::ended());
    EXPECT_THAT(log, ElementsAre("position 1500 of 1500", "finished"));
}

TEST_F(PlayerSessionTest, PlayNowFinishesAndAsksForTheNextEpisodeAndTheLastEpisodeHasNone) {
    auto r = seriesRequest();
    session = start(r);
    send(PlaybackState::playing());
    duration(1500);
    log.clear();
    // Asked without any position having arrived; the title is still reported as finished at its
    // full duration, in the same order as a natural end.
    session->playNextNow();
    EXPECT_THAT(log, ElementsAre("position 1500 of 1500", "finished", "next e2"));

    // The last episode in the list has no successor, and neither does an id that is not in the
    // list.
    r.currentEpisodeID = QStringLiteral("e3");
    EXPECT_FALSE(start(r)->nextEpisode());
    r.currentEpisodeID = QStringLiteral("missing");
    EXPECT_FALSE(start(r)->nextEpisode());
}

TEST_F(PlayerSessionTest, ClosingReportsOnceAndShutsTheEngineDown) {
    session = start(request());
    session->close(true);
    // The second close must add neither a log entry nor another report.
    session->close(true);
    EXPECT_THAT(log, ElementsAre("close 0"));  // before playback: no position report
    EXPECT_EQ(engine->commands().back(), "shutdown");
    // A closed session no longer takes keys, so they pass on to whoever handles them next.
    EXPECT_FALSE(session->handleKey(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")));

    engine = std::make_shared<ScriptedPlayerEngine>();
    log.clear();
    auto playing = start(request());
    send(PlaybackState::playing());
    position(42);
    log.clear();
    // With false the requester gets no close callback, but the position is still reported, even
    // though 42 had been reported already.
    playing->close(false);
    EXPECT_THAT(log, ElementsAre("position 42"));
}

TEST_F(PlayerSessionTest, ControlsHideAfterTwoAndAHalfSecondsOnlyWhileNothingHoldsThem) {
    session = start(request());
    send(PlaybackState::playing());
    std::vector<bool> told;
    session->controlsVisibilityChanged = [&](bool v) { told.push_back(v); };
    // One millisecond short of the delay; the step below lands exactly on 2500 ms. Starting
    // playback settled without moving the clock, so the delay counts from that moment.
    scheduler->advance(2499ms);
    EXPECT_TRUE(session->controlsVisible());
    scheduler->advance(1ms);
    EXPECT_FALSE(session->controlsVisible());
    EXPECT_EQ(engine->commands().back(), "subsLowered");

    session->showControls(true);
    // Hovering holds the controls well beyond the delay. Once the pointer leaves and the menu is
    // closed, a full 2500 ms has to pass again.
    session->setHoveringControls(true);
    scheduler->advance(10s);
    EXPECT_TRUE(session->controlsVisible());
    session->setHoveringControls(false);
    session->menuOpened();
    session->menuClosed();
    // If the depth fell to -1, the next menu to open would bring it only to 0 and would not hold
    // the controls.
    session->menuClosed();  // never below 0
    EXPECT_EQ(session->menuDepth(), 0);
    scheduler->advance(2500ms);
    EXPECT_FALSE(session->controlsVisible());
    // The callback fires on changes alone: hidden, shown, hidden. Holding the controls visible
    // does not trigger it.
    EXPECT_THAT(told, ElementsAre(false, true, false));

    session->showControls(true);
    send(PlaybackState::paused());
    scheduler->advance(10s);
    EXPECT_TRUE(session->controlsVisible());
    // Set before playback resumes, so that the running state alone can no longer start the hiding.
    screenReader = true;
    send(PlaybackState::playing());
    scheduler->advance(10s);
    EXPECT_TRUE(session->controlsVisible());
}

TEST_F(PlayerSessionTest, ANewMessageReplacesTheOldAndLastsItsOwnTime) {
    session = start(request());
    session->showHUD(QStringLiteral("One"), std::nullopt);
    const auto first = session->hud()->id;
    scheduler->advance(1s);
    // The same text again is still a new message with its own id and its own time on screen.
    session->showHUD(QStringLiteral("One"), std::nullopt);
    EXPECT_NE(session->hud()->id, first);
    // 2.3 s after the first message and 1.3 s after the second. Had the first one's timer still
    // been running, it would have taken the second down by now.
    scheduler->advance(1300ms);
    EXPECT_TRUE(session->hud());
    // 1.4 s after the second message its own time is up.
    scheduler->advance(100ms);
    EXPECT_FALSE(session->hud());
}

TEST_F(PlayerSessionTest, SeekKeysReportTheClampedTargetAndNeedASeekableTitle) {
    session = start(request());
    send(PlaybackState::playing());
    key(Qt::Key_Right);  // not seekable yet: consumed, nothing shown
    EXPECT_FALSE(session->hud());
    seekable(1500);
    // Close enough to the start that a step of 10 s back overshoots: 4 - 10 is clamped to 0 in the
    // report, while the message and the engine command keep the full -10.
    position(4);
    log.clear();
    key(Qt::Key_Left);
    EXPECT_EQ(hudText(), QStringLiteral("\u221210 s"));
    position(1470);
    // Shift makes the step 60 s; 1470 + 60 would be 1530, so the report is clamped to the duration
    // of 1500.
    key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(hudText(), QStringLiteral("+60 s"));
    // The middle entry comes from the position event; the two seeks report their targets at once
    // without waiting for the engine.
    EXPECT_THAT(log, ElementsAre("position 0 of 1500", "position 1470 of 1500", "position 1500 of 1500"));
    EXPECT_THAT(engine->commands(), ::testing::Contains("seekBy -10"));
}

TEST_F(PlayerSessionTest, KeysAdjustVolumeMuteAndSubtitleDelay) {
    session = start(request());
    // The level reported by the engine is the base for the next step: 0.98 + 0.05 is clamped to
    // 1.0, and that clamped value is saved.
    send(PlaybackEvent{PlaybackEvent::Volume{0.98}});
    key(Qt::Key_Up);
    EXPECT_EQ(hudText(), QStringLiteral("Volume 100%"));
    EXPECT_EQ(preferences->value(base::SettingKeys::playerVolume), 1.0);
    send(PlaybackEvent{PlaybackEvent::Volume{0.03}});
    // 0.03 - 0.05 is clamped to 0. The symbol is the crossed-out speaker, but silence by volume is
    // not the muted state.
    key(Qt::Key_Down);
    EXPECT_EQ(hudText(), QStringLiteral("Volume 0%"));
    EXPECT_EQ(session->hud()->symbol, QStringLiteral("speaker.slash.fill"));
    EXPECT_FALSE(session->isMuted());

    send(PlaybackEvent{PlaybackEvent::Volume{0.5}});
    key(Qt::Key_M, Qt::NoModifier, QStringLiteral("m"));
    EXPECT_EQ(hudText(), QStringLiteral("Muted"));
    EXPECT_EQ(session->display()->muteSymbol(), QStringLiteral("speaker.slash.fill"));
    // While muted, a step up counts from 0 and not from the earlier 0.5, so the sound returns
    // quietly at 0.05.
    key(Qt::Key_Up);  // unmutes at 0.05
    EXPECT_FALSE(session->isMuted());
    EXPECT_EQ(hudText(), QStringLiteral("Volume 5%"));
    EXPECT_EQ(preferences->value(base::SettingKeys::playerVolume), 0.05);

    for (int i = 0; i < 3; ++i) key(Qt::Key_BracketRight, Qt::NoModifier, QStringLiteral("]"));
    // Three steps of 0.1 need not add up to exactly 0.3 in binary, hence the tolerant comparison.
    // The reset below sets zero outright and can be compared exactly.
    EXPECT_DOUBLE_EQ(session->subtitleDelay(), 0.3);
    EXPECT_EQ(hudText(), QStringLiteral("Subtitle delay +0.3 s"));
    key(Qt::Key_Backslash, Qt::NoModifier, QStringLiteral("\\"));
    EXPECT_EQ(session->subtitleDelay(), 0);
    EXPECT_EQ(hudText(), QStringLiteral("Subtitle delay 0.0 s"));
}

TEST_F(PlayerSessionTest, SubtitlesCycleThroughTheTracksAndOffAndAudioNeedsTwoTracks) {
    session = start(request());
    key(Qt::Key_S, Qt::NoModifier, QStringLiteral("s"));
    EXPECT_EQ(hudText(), QStringLiteral("No subtitles available"));

    // The English subtitles and the audio track share the id 1; the kind tells them apart.
    player::MediaTrack english{
        .id = 1, .kind = player::MediaTrack::Kind::subtitle, .title = std::nullopt, .language = "eng"};
    player::MediaTrack french{
        .id = 2, .kind = player::MediaTrack::Kind::subtitle, .title = std::nullopt, .language = "fre"};
    player::MediaTrack audio{
        .id = 1, .kind = player::MediaTrack::Kind::audio, .title = std::nullopt, .language = "eng"};
    std::vector<QString> shown;
    std::optional<std::int64_t> selected;
    for (int i = 0; i < 4; ++i) {
        // Feeds back the selection made by the previous key press, so each press moves on from
        // there: none to English, English to French, French to off, off to English.
        send(PlaybackEvent{PlaybackEvent::Tracks{{audio}, {english, french}, 1, selected}});
        key(Qt::Key_S, Qt::ShiftModifier, QStringLiteral("S"));
        shown.push_back(hudText());
        const auto& last = engine->commands().back();
        // Reads the id that follows "sid ", so "sid 2" gives 2, while "sid no" means that no track
        // is selected.
        selected = last == "sid no" ? std::nullopt : std::optional<std::int64_t>(std::stoll(last.substr(4)));
    }
    EXPECT_THAT(shown, ElementsAre(QStringLiteral("Subtitles: English"), QStringLiteral("Subtitles: French"),
                                   QStringLiteral("Subtitles off"), QStringLiteral("Subtitles: English")));

    engine->clearCommands();
    // Put up as a marker: if the key showed anything, this text would be replaced.
    session->showHUD(QStringLiteral("before"), std::nullopt);
    key(Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));  // one audio track: nothing visible
    EXPECT_EQ(hudText(), QStringLiteral("before"));
    EXPECT_THAT(engine->commands(), IsEmpty());
}

TEST_F(PlayerSessionTest, CtrlFTogglesFullScreenAndOtherModifiedKeysPassThrough) {
    session = start(request());
    int toggles = 0;
    session->toggleFullScreenHandler = [&] { ++toggles; };
    // With Ctrl held, the key's text is a control character and not "f", so the shortcut has to be
    // recognized by its key code.
    key(Qt::Key_F, Qt::ControlModifier, QStringLiteral("\x06"));
    key(Qt::Key_F, Qt::NoModifier, QStringLiteral("f"));
    EXPECT_EQ(toggles, 2);
    // Refusing these lets shortcuts of the window or the system work while the player has the
    // focus. The plain q at the end is refused because it has no binding.
    EXPECT_FALSE(session->handleKey(Qt::Key_S, Qt::ControlModifier, QString()));
    EXPECT_FALSE(session->handleKey(Qt::Key_K, Qt::MetaModifier, QString()));
    EXPECT_FALSE(session->handleKey(Qt::Key_Left, Qt::AltModifier, QString()));
    EXPECT_FALSE(session->handleKey(Qt::Key_Q, Qt::NoModifier, QStringLiteral("q")));
}

TEST_F(PlayerSessionTest, StatisticsRefreshEverySecondWhileShownAndAtOnceWhenSetAgain) {
    session = start(request());
    engine->currentStats.droppedFrames = 1;
    // Reads the engine at once, so the panel does not open on old numbers.
    session->setShowStats(true);
    EXPECT_EQ(session->stats().droppedFrames, 1);
    engine->currentStats.droppedFrames = 2;
    // Still the first reading one millisecond before the refresh is due.
    scheduler->advance(999ms);
    EXPECT_EQ(session->stats().droppedFrames, 1);
    scheduler->advance(1ms);
    EXPECT_EQ(session->stats().droppedFrames, 2);
    engine->currentStats.droppedFrames = 3;
    // Turning it on while it is already on forces a reading without waiting for the next refresh.
    session->setShowStats(true);
    EXPECT_EQ(session->stats().droppedFrames, 3);
    session->setShowStats(false);
    engine->currentStats.droppedFrames = 4;
    // Refreshing stops while hidden, and the last reading of 3 is kept and not cleared.
    scheduler->advance(5s);
    EXPECT_EQ(session->stats().droppedFrames, 3);
}

TEST_F(PlayerSessionTest, StatusLinesFollowTheFeedAndTheEngine) {
    // The feed is the reading end, which the session gets through the request; the producer stays
    // with the test.
    auto [feed, producer] = PlayerStatusFeed::create();
    auto r = request();
    r.statusUpdates = std::make_shared<PlayerStatusFeed>(std::move(feed));
    session = start(std::move(r));
    EXPECT_EQ(session->prerollLine(), QStringLiteral("Starting…"));
    producer.push(ui::PlayerBufferingStatus::findingPeers());
    // A pushed status reaches the session only when its loop runs, hence the settle after each
    // push that is checked directly.
    settle();
    EXPECT_EQ(session->prerollLine(), QStringLiteral("Finding peers…"));
    send(PlaybackState::playing());
    send(PlaybackState::buffering());
    EXPECT_EQ(session->bufferingLine(), QStringLiteral("Buffering…"));
    producer.push(ui::PlayerBufferingStatus::buffering(12));
    settle();
    EXPECT_EQ(session->bufferingLine(), QStringLiteral("Buffering · 12 s ahead"));
    producer.push(ui::PlayerBufferingStatus::stalled(QStringLiteral("Connection is slow. Still trying…")));
    // Also delivers the status pushed just before. A stall is shown even though the engine says it
    // is playing.
    send(PlaybackState::playing());
    EXPECT_EQ(session->bufferingLine(), QStringLiteral("Connection is slow. Still trying…"));
    producer.push(ui::PlayerBufferingStatus::failed(QStringLiteral("No healthy source.")));
    settle();
    // A failure from the feed is treated like one from the engine: it becomes the failure message
    // and takes the buffering line away.
    EXPECT_EQ(session->failureMessage(), QStringLiteral("No healthy source."));
    EXPECT_FALSE(session->bufferingLine());
}

TEST(PlayerStatsLines, RowsLeaveOutUnknownValuesAndFormatRates) {
    player::PlaybackStats empty;
    player::PlaybackSnapshot snapshot;
    auto lines = statsLines(empty, snapshot);
    // Decode, dropped frames and buffer have rows even when nothing is known; the other rows
    // appear only with a value.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], (StatsLine{QStringLiteral("Decode"), QStringLiteral("—")}));
    EXPECT_EQ(lines[1], (StatsLine{QStringLiteral("Dropped"), QStringLiteral("0 render · 0 decode")}));
    EXPECT_EQ(lines[2], (StatsLine{QStringLiteral("Buffer"), QStringLiteral("—")}));

    player::PlaybackStats full{.videoWidth = 1920,
                               .videoHeight = 1080,
                               .videoFormat = "h264",
                               .hwdec = "vaapi",
                               .videoBitrate = 4'260'000,
                               .audioBitrate = std::nullopt,
                               .audioCodec = "aac",
                               .framesPerSecond = 23.976,
                               .droppedFrames = 2,
                               .decoderDroppedFrames = 1,
                               .colorSummary = "BT.709"};
    snapshot.bufferedAhead = 12.5;
    lines = statsLines(full, snapshot);
    std::vector<QString> values;
    for (const auto& line : lines) values.push_back(line.label + QStringLiteral(": ") + line.value);
    // The unknown audio bitrate has no row, although the audio codec has one. Rounding shows in
    // 23.976 as 23.98, 4,260,000 as 4.3 Mb/s and 12.5 s as 13 s.
    EXPECT_THAT(values,
                ElementsAre(QStringLiteral("Video: 1920×1080 · h264"), QStringLiteral("Decode: Hardware (vaapi)"),
                            QStringLiteral("Frame rate: 23.98 fps"), QStringLiteral("Video bitrate: 4.3 Mb/s"),
                            QStringLiteral("Audio: aac"), QStringLiteral("Dropped: 2 render · 1 decode"),
                            QStringLiteral("Color: BT.709"), QStringLiteral("Buffer: 13 s ahead")));
    full.hwdec = "";
    EXPECT_EQ(statsLines(full, snapshot)[1].value, QStringLiteral("Software"));

    // Kilobits are cut off, not rounded: rounding 999,999 would give 1000 kb/s just below the
    // point where the unit changes to megabits.
    EXPECT_EQ(bitrateText(999'999), QStringLiteral("999 kb/s"));
    EXPECT_EQ(bitrateText(1'000'000), QStringLiteral("1.0 Mb/s"));
    EXPECT_EQ(bitrateText(820'500), QStringLiteral("820 kb/s"));
    EXPECT_EQ(bitrateText(std::nan("")), QStringLiteral("—"));
}

TEST(PlayerSpeedMenu, TheChosenRowIsTheOfferedRateWithinAThousandth) {
    // Pairs a speed with the expected row, where -1 means that no row is marked. 1.0004 is 0.0004
    // from 1.0 and matches; 1.002 is 0.002 away and does not. NaN compares false with everything,
    // so it must end up with no row.
    const std::vector<std::pair<double, int>> cases{
        {0.5, 0},           {0.75, 1},   {1.0, 2}, {1.25, 3},
        {1.5, 4},           {1.75, 5},   {2.0, 6}, {1.0004, 2},  // the engine's rounding of a rate it was given
        {1.4995, 4},        {1.002, -1},                         // just inside, just outside
        {3.0, -1},          {0.0, -1},                           // a speed set elsewhere (a script, a key of mpv's own)
        {std::nan(""), -1},
    };
    for (const auto& [speed, index] : cases) EXPECT_EQ(chosenSpeedIndex(speed), index) << speed;
}

}  // namespace
}  // namespace pellora::app
