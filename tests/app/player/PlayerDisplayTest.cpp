// What the player's views show for a session's state: the layers, the transport's symbols, labels
// and help texts, and the keyboard table, as pure rules; and a session whose display follows it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/player/DisplaySleepAssertion.hpp"
#include "app/player/PlayerDisplayModel.hpp"
#include "app/player/PlayerKeys.hpp"
#include "app/player/PlayerLayout.hpp"
#include "app/player/PlayerSession.hpp"
#include "app/player/PlayerUpNext.hpp"
#include "app/player/ScriptedPlayerEngine.hpp"
#include "player/mpv/MPVPlaybackEngine.hpp"
#include "ui/MainExecutor.hpp"

namespace pellora::app {
namespace {

using player::PlaybackEvent;
using player::PlaybackState;
using Kind = player::PlaybackState::Kind;
using playerDisplay::Input;

// Each case sets just the inputs it is about and leaves the rest at their defaults. Before
// playback the top bar shows even with the controls hidden; after it, hidden controls take the
// transport and the bar away, unless a failure brings the card back.
TEST(PlayerDisplay, LayersFollowPlaybackTheFailureAndTheControls) {
    struct Case {
        const char* name;
        Input input;
        // The cases fill these by position, so their order here must match the rows below.
        // Swapping two of them would still compile and would silently test the wrong layer.
        bool transport, preroll, failed, topBar, ignored, title, gradient;
    };
    const Case cases[] = {
        {"before playback",
         {.hasStartedPlaying = false, .controlsVisible = false},
         false,
         true,
         false,
         true,
         false,
         false,
         false},
        {"playing, controls up",
         {.hasStartedPlaying = true, .controlsVisible = true},
         true,
         false,
         false,
         true,
         false,
         true,
         true},
        {"playing, controls hidden",
         {.hasStartedPlaying = true, .controlsVisible = false},
         false,
         false,
         false,
         false,
         true,
         true,
         true},
        {"failed after playback",
         {.hasStartedPlaying = true, .failed = true, .controlsVisible = true},
         true,
         true,
         true,
         true,
         false,
         false,
         false},
        {"failed before playback",
         {.hasStartedPlaying = false, .failed = true},
         false,
         true,
         true,
         true,
         false,
         false,
         false},
        // The first decoded frame is on the screen before the engine reports playing.
        {"first frame shown",
         {.hasStartedPlaying = false, .videoShown = true},
         false,
         false,
         false,
         true,
         false,
         false,
         false},
        // Playing with a video not yet drawn: the card stays over the black until the picture comes.
        {"playing, picture on its way",
         {.hasStartedPlaying = true, .awaitingPicture = true, .controlsVisible = true},
         true,
         true,
         false,
         true,
         false,
         false,
         false},
        {"first frame shown, then failed",
         {.hasStartedPlaying = false, .videoShown = true, .failed = true},
         false,
         true,
         true,
         true,
         false,
         false,
         false},
    };
    // The flags are compared one by one with the case's name attached, so a failure tells both
    // which layer is wrong and in which situation.
    for (const auto& c : cases) {
        const auto d = playerDisplay::display(c.input);
        EXPECT_EQ(d.transportShown, c.transport) << c.name;
        EXPECT_EQ(d.prerollShown, c.preroll) << c.name;
        EXPECT_EQ(d.prerollFailed, c.failed) << c.name;
        EXPECT_EQ(d.topBarShown, c.topBar) << c.name;
        EXPECT_EQ(d.topBarIgnored, c.ignored) << c.name;
        EXPECT_EQ(d.topBarTitleShown, c.title) << c.name;
        EXPECT_EQ(d.topBarGradientShown, c.gradient) << c.name;
    }
}

// The ring's fraction is the part of the 30-second countdown already used: 30 seconds left gives
// 0, 15 gives 0.5 and 0 gives 1. The visible flag alone is not enough to show the card, as there
// must be an episode to offer.
TEST(PlayerDisplay, UpNextShowsOnlyWithANextEpisodeAndItsRingFillsTowardsTheEnd) {
    EXPECT_FALSE(playerDisplay::display({.upNextVisible = true, .hasNextEpisode = false}).upNextShown);
    EXPECT_TRUE(playerDisplay::display({.upNextVisible = true, .hasNextEpisode = true}).upNextShown);
    EXPECT_EQ(playerDisplay::display({.upNextSeconds = 30}).upNextFraction, 0);
    EXPECT_EQ(playerDisplay::display({.upNextSeconds = 0}).upNextFraction, 1);
    EXPECT_DOUBLE_EQ(playerDisplay::display({.upNextSeconds = 15}).upNextFraction, 0.5);
}

// Buffering counts as playing once playback has started, so the button does not flip to Play
// during a short stall. Before the first start the same state still shows Play.
TEST(PlayerDisplay, PlayShowsPauseWhilePlayingOrBufferingMidPlayback) {
    struct Case {
        Kind state;
        bool started;
        bool pause;
    };
    const Case cases[] = {{Kind::playing, true, true}, {Kind::buffering, true, true}, {Kind::buffering, false, false},
                          {Kind::paused, true, false}, {Kind::ended, true, false},    {Kind::idle, false, false}};
    for (const auto& c : cases) {
        const auto d = playerDisplay::display({.hasStartedPlaying = c.started, .state = c.state});
        EXPECT_EQ(d.showsPause, c.pause) << static_cast<int>(c.state);
        // Symbol, label and help text are checked against the same flag, because a button that
        // shows one action and announces another would mislead people using a screen reader.
        EXPECT_EQ(d.playSymbol, c.pause ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
        EXPECT_EQ(d.playLabel, c.pause ? QStringLiteral("Pause") : QStringLiteral("Play"));
        EXPECT_EQ(d.playHelp, c.pause ? QStringLiteral("Pause (Space)") : QStringLiteral("Play (Space)"));
    }
}

// The values sit on both sides of each step: 0.33 still has one wave and 0.34 has two, 0.66 has
// two and 0.67 has three. At level 0 the symbol is struck through, yet the label stays Mute
// because the mute flag is not set.
TEST(PlayerDisplay, MuteSymbolFollowsTheLevelAndTheSliderShowsZeroWhileMuted) {
    const std::pair<double, const char*> levels[] = {{0, "speaker.slash.fill"},
                                                     {0.33, "speaker.wave.1.fill"},
                                                     {0.34, "speaker.wave.2.fill"},
                                                     {0.66, "speaker.wave.2.fill"},
                                                     {0.67, "speaker.wave.3.fill"}};
    for (const auto& [volume, symbol] : levels) {
        const auto d = playerDisplay::display({.volume = volume});
        EXPECT_EQ(d.muteSymbol, QString::fromLatin1(symbol)) << volume;
        EXPECT_EQ(d.muteLabel, QStringLiteral("Mute"));
        EXPECT_EQ(d.muteHelp, QStringLiteral("Mute (M)"));
        EXPECT_EQ(d.volume, volume);
    }
    // Muting changes what is shown and not the level itself: the input still holds 0.8 while the
    // slider reads 0, so unmuting has a level to go back to.
    const auto muted = playerDisplay::display({.isMuted = true, .volume = 0.8});
    EXPECT_EQ(muted.muteSymbol, QStringLiteral("speaker.slash.fill"));
    EXPECT_EQ(muted.muteLabel, QStringLiteral("Unmute"));
    EXPECT_EQ(muted.muteHelp, QStringLiteral("Unmute (M)"));
    EXPECT_EQ(muted.volume, 0);
}

TEST(PlayerDisplay, FullScreenSpeedSubtitlesAndTheEpisodesButton) {
    // A speed of 1.004 counts as normal: its button label is empty and its value reads 1×. A
    // single episode gives nothing to choose from, so the episodes button stays away, and with no
    // audio tracks given that menu is disabled.
    const auto windowed = playerDisplay::display({.isFullScreen = false, .speed = 1.004, .episodeCount = 1});
    EXPECT_EQ(windowed.fullScreenSymbol, QStringLiteral("arrow.up.left.and.arrow.down.right"));
    EXPECT_EQ(windowed.fullScreenLabel, QStringLiteral("Enter full screen"));
    EXPECT_EQ(windowed.fullScreenHelp, QStringLiteral("Enter Full Screen (F)"));
    EXPECT_EQ(windowed.speedLabel, QString());
    EXPECT_EQ(windowed.speedValueText, QStringLiteral("1×"));
    EXPECT_FALSE(windowed.episodesButtonShown);
    EXPECT_FALSE(windowed.audioMenuEnabled);
    EXPECT_EQ(windowed.subtitlesSymbol, QStringLiteral("captions.bubble"));
    EXPECT_FALSE(windowed.subtitleTimingShown);

    // One audio track is enough to enable its menu, whereas the episodes button needs two
    // episodes. The subtitle timing controls follow the selected subtitle, and a delay other than
    // zero makes the reset available.
    const auto full = playerDisplay::display({.isFullScreen = true,
                                              .speed = 1.25,
                                              .audioTrackCount = 1,
                                              .subtitleTrackCount = 2,
                                              .subtitleSelected = true,
                                              .subtitleDelay = 0.1,
                                              .episodeCount = 2});
    EXPECT_EQ(full.fullScreenSymbol, QStringLiteral("arrow.down.right.and.arrow.up.left"));
    EXPECT_EQ(full.fullScreenLabel, QStringLiteral("Exit full screen"));
    EXPECT_EQ(full.fullScreenHelp, QStringLiteral("Exit Full Screen (F)"));
    EXPECT_EQ(full.speedLabel, QStringLiteral("1.25×"));
    EXPECT_TRUE(full.episodesButtonShown);
    EXPECT_TRUE(full.audioMenuEnabled);
    EXPECT_TRUE(full.subtitlesMenuEnabled);
    EXPECT_EQ(full.subtitlesSymbol, QStringLiteral("captions.bubble.fill"));
    EXPECT_TRUE(full.subtitleTimingShown);
    EXPECT_TRUE(full.subtitleDelayResettable);
}

// Bindings in the views run again on each signal, so a signal without a change costs work. The
// spies watch one field that changes at once, one that never does and one that changes later.
TEST(PlayerDisplay, TheModelTellsOnlyTheFieldsThatChanged) {
    PlayerDisplayModel model;
    QSignalSpy play(&model, &PlayerDisplayModel::playSymbolChanged);
    QSignalSpy mute(&model, &PlayerDisplayModel::muteSymbolChanged);
    QSignalSpy transport(&model, &PlayerDisplayModel::transportShownChanged);
    // Starting from the model's own input leaves the other fields as they were, so any signal must
    // come from the field set here.
    auto input = model.input();
    input.state = Kind::playing;
    model.setInput(input);
    // The same input a second time must be silent, which is why the play count below is 1 and not
    // 2.
    model.setInput(input);
    EXPECT_EQ(play.count(), 1);
    EXPECT_EQ(mute.count(), 0);
    EXPECT_EQ(transport.count(), 0);
    // The playing state alone did not show the transport. It also needs playback to have started,
    // with the controls up as they are in the model's initial input.
    input.hasStartedPlaying = true;
    model.setInput(input);
    EXPECT_EQ(transport.count(), 1);
    EXPECT_TRUE(model.transportShown());
}

// The whole card is 162 high and the compact one 68. At 840 the whole card fits at 840 - 164 - 162
// = 514. At 270 with the controls up there are 132 - 58 = 74 points free, too few for 162, so the
// compact card goes at 58 and ends at 126.
TEST(PlayerLayout, TheUpNextCardKeepsBetweenTheTopBarAndTheTransport) {
    using playerLayout::UpNextPlacement;
    struct Case {
        const char* name;
        double windowHeight;
        bool controlsVisible;
        double topLimit, bottomLimit;
        std::optional<UpNextPlacement> placement;  // none where only the bounds are asked
    };
    const Case cases[] = {
        {"a large window: 164 points above the bottom, as always", 840, true, 58, 702,
         UpNextPlacement{.compact = false, .y = 514}},
        {"the smallest window with the controls up: compact, just below the top bar", 270, true, 58, 132,
         UpNextPlacement{.compact = true, .y = 58}},
        {"with the controls hidden the whole card has room", 270, false, 8, 270,
         UpNextPlacement{.compact = false, .y = 72}},
        {"never under the transport, even where its own place would be", 400, true, 58, 250, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto placed = playerLayout::upNext({.windowHeight = c.windowHeight,
                                                  .controlsVisible = c.controlsVisible,
                                                  .topLimit = c.topLimit,
                                                  .bottomLimit = c.bottomLimit,
                                                  .fullHeight = 162,
                                                  .compactHeight = 68});
        // A case without a placement still goes through the two limit checks below, which hold for
        // whichever height was chosen.
        if (c.placement) {
            EXPECT_EQ(placed, *c.placement);
        }
        EXPECT_LE(placed.y + (placed.compact ? 68 : 162), c.bottomLimit);
        EXPECT_GE(placed.y, c.topLimit);
    }

    // The message is 140 wide and centred. In 1320 it spans 590 to 730, inside the free stretch
    // from 250 to 1250, and keeps its top at 44. In 480 it spans 170 to 310, which runs into the
    // part before 250, so it drops to 58.
    EXPECT_EQ(playerLayout::hudTop(44, 1320, 140, 250, 1250, 58), 44);
    EXPECT_EQ(playerLayout::hudTop(44, 480, 140, 250, 412, 58), 58);  // under the title's end
    EXPECT_EQ(playerLayout::hudTop(44, 480, 140, 0, 480, 8), 44);     // no top bar showing
    // Rows 16 high, 4 apart, 24 of padding: 10 rows need 220.
    EXPECT_EQ(playerLayout::statisticsRows(76, 24, 16, 4, 10, 702), 10);
    // Ten rows end at 76 + 220 = 296, exactly the limit, so they still fit; one point less leaves
    // nine. A single row needs 24 + 16 = 40 and so fits down to a limit of 116.
    EXPECT_EQ(playerLayout::statisticsRows(76, 24, 16, 4, 10, 296), 10);
    EXPECT_EQ(playerLayout::statisticsRows(76, 24, 16, 4, 10, 295), 9);
    EXPECT_EQ(playerLayout::statisticsRows(76, 24, 16, 4, 10, 180), 4);  // the 480 x 270 player
    EXPECT_EQ(playerLayout::statisticsRows(76, 24, 16, 4, 10, 116), 1);
    EXPECT_EQ(playerLayout::statisticsRows(76, 24, 16, 4, 10, 115), 0);
    EXPECT_EQ(playerLayout::statisticsRows(76, 24, 16, 4, 0, 702), 0);
}

// Shift lengthens the seek from 10 to 60 seconds. Control is accepted with F but not with S, and
// Alt with an arrow is left alone. Escape gives no command because the window itself acts on it,
// to leave full screen or to close.
TEST(PlayerKeys, TheTableNamesOneCommandPerKey) {
    using C = PlayerKeyCommand::Kind;
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        // The text the key event carries. With Control held it is a control character and not the
        // letter, so Control+F arrives with "\x06" and cannot be recognised by comparing the text
        // with "f".
        const char* text;
        std::optional<PlayerKeyCommand> command;
    };
    const Case cases[] = {
        {Qt::Key_Left, Qt::NoModifier, "", PlayerKeyCommand{C::seekBy, -10}},
        {Qt::Key_Right, Qt::ShiftModifier, "", PlayerKeyCommand{C::seekBy, 60}},
        {Qt::Key_Up, Qt::NoModifier, "", PlayerKeyCommand{C::adjustVolume, 0.05}},
        {Qt::Key_Down, Qt::NoModifier, "", PlayerKeyCommand{C::adjustVolume, -0.05}},
        {Qt::Key_Space, Qt::NoModifier, " ", PlayerKeyCommand{C::togglePause}},
        {Qt::Key_K, Qt::NoModifier, "k", PlayerKeyCommand{C::togglePause}},
        {Qt::Key_M, Qt::ShiftModifier, "M", PlayerKeyCommand{C::toggleMute}},
        {Qt::Key_F, Qt::NoModifier, "f", PlayerKeyCommand{C::toggleFullScreen}},
        {Qt::Key_F, Qt::ControlModifier, "\x06", PlayerKeyCommand{C::toggleFullScreen}},
        {Qt::Key_S, Qt::NoModifier, "s", PlayerKeyCommand{C::cycleSubtitles}},
        {Qt::Key_A, Qt::NoModifier, "a", PlayerKeyCommand{C::cycleAudio}},
        {Qt::Key_I, Qt::NoModifier, "i", PlayerKeyCommand{C::toggleStatistics}},
        {Qt::Key_BracketLeft, Qt::NoModifier, "[", PlayerKeyCommand{C::adjustSubtitleDelay, -0.1}},
        {Qt::Key_BracketRight, Qt::NoModifier, "]", PlayerKeyCommand{C::adjustSubtitleDelay, 0.1}},
        {Qt::Key_Backslash, Qt::NoModifier, "\\", PlayerKeyCommand{C::adjustSubtitleDelay, 0}},
        {Qt::Key_S, Qt::ControlModifier, "\x13", std::nullopt},
        {Qt::Key_Left, Qt::AltModifier, "", std::nullopt},
        {Qt::Key_Q, Qt::NoModifier, "q", std::nullopt},
        {Qt::Key_Escape, Qt::NoModifier, "\x1b", std::nullopt},
    };
    for (const auto& c : cases) {
        // An empty result means the key is not the session's. Commands compare with their amounts,
        // so a step of the wrong size or sign fails here too.
        EXPECT_EQ(playerKeyCommand(c.key, c.modifiers, QString::fromLatin1(c.text)), c.command) << c.key;
    }
}

// There is no next episode after the last one, for an id that is not in the list, or when no
// current id is known. An unknown id must not fall back to the first episode.
TEST(PlayerUpNext, TheNextEpisodeFollowsTheCurrentOneAndTheCardCountsTheLastThirtySeconds) {
    const std::vector<ui::PlayerEpisode> episodes = {{.id = QStringLiteral("e1")}, {.id = QStringLiteral("e2")}};
    EXPECT_EQ(nextEpisode(episodes, QStringLiteral("e1"))->id, QStringLiteral("e2"));
    EXPECT_FALSE(nextEpisode(episodes, QStringLiteral("e2")));
    EXPECT_FALSE(nextEpisode(episodes, QStringLiteral("e9")));
    EXPECT_FALSE(nextEpisode(episodes, std::nullopt));

    // 1500 - 1470.5 leaves 29.5 seconds, which is rounded up to 30. At 1469 there are 31 seconds
    // left and the card is not due yet.
    const UpNextInput shown{.hasNextEpisode = true, .position = 1470.5, .duration = 1500};
    EXPECT_EQ(upNextCountdown(shown), 30);
    // Each variation starts again from the shown input, so a missing countdown can be put down to
    // the one condition that was changed.
    auto input = shown;
    input.position = 1469;
    EXPECT_FALSE(upNextCountdown(input));
    input = shown;
    input.cancelled = true;
    EXPECT_FALSE(upNextCountdown(input));
    input = shown;
    input.failed = true;
    EXPECT_FALSE(upNextCountdown(input));
    input = shown;
    // Ten seconds are left here, well within the last thirty, yet a video of two minutes is too
    // short to get the card.
    input.duration = 120;
    input.position = 110;
    EXPECT_FALSE(upNextCountdown(input));
}

// An unusable start falls back to 0, the beginning. NaN and infinity need a check of their own:
// infinity is above zero, and NaN compares false with everything.
TEST(PlayerRequestMaking, OnlyAFiniteStartAboveZeroCounts) {
    const std::pair<std::optional<double>, double> cases[] = {
        {std::nullopt, 0}, {-5, 0}, {0, 0}, {95.5, 95.5}, {std::numeric_limits<double>::infinity(), 0},
        {std::nan(""), 0}};
    for (const auto& [startAt, expected] : cases) {
        // The empty address is enough here, since the request is made without loading anything and
        // just its start position is read.
        EXPECT_EQ(makePlayerRequest({.title = QStringLiteral("Harbor Lights")}, PlayerSource::url(base::Url()), startAt)
                      .startPosition,
                  expected);
    }
    // Without a start argument the rest of the description must pass through unchanged, and no
    // status updates are attached unless the caller gives them.
    const auto request = makePlayerRequest({.title = QStringLiteral("Harbor Lights"),
                                            .subtitle = QStringLiteral("S1 · E1"),
                                            .episodes = {{.id = QStringLiteral("e1")}, {.id = QStringLiteral("e2")}},
                                            .currentEpisodeID = QStringLiteral("e1")},
                                           PlayerSource::url(player::fileURL("/media/a.mkv")));
    EXPECT_EQ(request.title, QStringLiteral("Harbor Lights"));
    EXPECT_EQ(request.subtitle, QStringLiteral("S1 · E1"));
    EXPECT_EQ(request.episodes.size(), 2u);
    EXPECT_EQ(request.currentEpisodeID, QStringLiteral("e1"));
    EXPECT_FALSE(request.statusUpdates);
}

// Follows one session through its life, checking that its changes reach the display model and not
// just the session's own state. The steps build on each other, so their order matters.
TEST(PlayerSessionDisplay, TheDisplayFollowsTheSession) {
    auto scheduler = std::make_shared<ui::VirtualScheduler>();
    auto engine = std::make_shared<ScriptedPlayerEngine>();
    PlayerEnvironment environment{
        .makeEngine = [engine]() -> std::shared_ptr<player::PlaybackEngine> { return engine; },
        .scheduler = scheduler,
        .preferences = nullptr,
        .nowPlaying = nullptr,
        .makeSleepAssertion =
            [] { return std::make_unique<DisplaySleepAssertion>(QDBusConnection(QStringLiteral("no-bus"))); },
        .screenReaderActive = [] { return false; },
    };
    auto session = PlayerSession::create(
        makePlayerRequest({.title = QStringLiteral("Harbor Lights"),
                           .episodes = {{.id = QStringLiteral("e1")}, {.id = QStringLiteral("e2")}},
                           .currentEpisodeID = QStringLiteral("e1")},
                          PlayerSource::url(player::fileURL("/media/a.mkv"))),
        std::move(environment));
    // Needed after creating, retrying and sending engine events, which are handled through the
    // main queue and the scheduler. It does not move the virtual clock, so the controls do not
    // time out here.
    const auto settle = [&] {
        for (int i = 0; i < 5; ++i) {
            ui::MainContext::drain();
            scheduler->runDue();
        }
    };
    settle();
    // The reference is taken once and read throughout: the session updates this same model instead
    // of replacing it, and the session must outlive it.
    const PlayerDisplayModel& display = *session->display();
    EXPECT_TRUE(display.prerollShown());
    EXPECT_FALSE(display.transportShown());
    EXPECT_TRUE(display.episodesButtonShown());

    // The first decoded frame takes the card away before the engine reports playing; a retry
    // brings it back until the next load's first frame.
    session->videoFrameShown();
    EXPECT_FALSE(display.prerollShown());
    session->retry();
    settle();
    EXPECT_TRUE(display.prerollShown());

    engine->send(PlaybackState::playing());
    settle();
    EXPECT_TRUE(display.transportShown());
    EXPECT_FALSE(display.prerollShown());
    EXPECT_EQ(display.playSymbol(), QStringLiteral("pause.fill"));

    // No settling follows the mute or the full-screen change, so the display has to be up to date
    // by the time these calls return.
    session->setMuted(true, false);
    EXPECT_EQ(display.muteLabel(), QStringLiteral("Unmute"));
    session->setFullScreen(true);
    EXPECT_EQ(display.fullScreenHelp(), QStringLiteral("Exit Full Screen (F)"));

    // After 2.5 seconds without activity the controls hide. Moving the virtual clock runs that
    // timer at once, and the top bar then stops taking input along with the transport's
    // disappearance.
    scheduler->advance(std::chrono::milliseconds(2500));
    EXPECT_FALSE(display.transportShown());
    EXPECT_TRUE(display.topBarIgnored());

    // The failure comes after playback has started and while the controls are hidden, so the card
    // must return by itself and the title in the top bar must give way to it.
    engine->send(PlaybackState::failed("This file can't be played."));
    settle();
    EXPECT_TRUE(display.prerollFailed());
    EXPECT_FALSE(display.topBarTitleShown());
    session->close(false);
}

}  // namespace
}  // namespace pellora::app
