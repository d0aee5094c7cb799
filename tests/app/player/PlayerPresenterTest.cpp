// The one player window over scripted engines on the offscreen platform: the presenter opens it in
// full screen once and swaps sessions inside it, the window routes Escape and keys, fits itself
// to the video and keeps its aspect, fades its buttons and the pointer with the controls, keeps
// its frame in the preferences, and closes its session before it lets the presenter forget it.
#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

#include "app/player/DisplaySleepAssertion.hpp"
#include "app/player/MprisService.hpp"
#include "app/player/PlayerInputLayer.hpp"
#include "app/player/PlayerPresenter.hpp"
#include "app/player/PlayerWindow.hpp"
#include "app/player/PlayerWindowController.hpp"
#include "app/player/PlayerWindowGeometry.hpp"
#include "app/player/ScriptedPlayerEngine.hpp"
#include "base/SettingKeys.hpp"
#include "player/mpv/MPVPlaybackEngine.hpp"
#include "support/PrivateSessionBus.hpp"
#include "support/TempDir.hpp"
#include "ui/MainExecutor.hpp"
#include "ui/components/ComponentRules.hpp"
#include "ui/design/Accessibility.hpp"
#include "ui/window/UiSetup.hpp"

namespace pellora::app {
namespace {

using player::PlaybackEvent;
using player::PlaybackState;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

class PlayerPresenterTest : public ::testing::Test {
protected:
    PlayerPresenterTest() { ui::prepareEngine(qmlEngine); }

    void TearDown() override {
        presenter.reset();
        settle();
    }

    PlayerEnvironment environment() {
        return {
            .makeEngine = [this]() -> std::shared_ptr<player::PlaybackEngine> {
                engines.push_back(std::make_shared<ScriptedPlayerEngine>());
                return engines.back();
            },
            .scheduler = scheduler,
            .preferences = preferences,
            .nowPlaying = nowPlaying,
            .makeSleepAssertion =
                [] { return std::make_unique<DisplaySleepAssertion>(QDBusConnection(QStringLiteral("no-bus"))); },
            .screenReaderActive = [] { return false; },
        };
    }

    PlayerRequest request(const QString& title) {
        PlayerRequest r;
        r.title = title;
        r.source = PlayerSource::url(player::fileURL("/media/" + title.toStdString() + ".mkv"));
        const std::string name = title.toStdString();
        r.onPositionChange = [this, name](double p, std::optional<double>) {
            log.push_back(name + " position " + std::to_string(static_cast<int>(p)));
        };
        r.onClose = [this, name](double p) { log.push_back(name + " close " + std::to_string(static_cast<int>(p))); };
        r.onNextEpisode = [this, name](const ui::PlayerEpisode& e) {
            log.push_back(name + " next " + e.id.toStdString());
        };
        if (withEpisodes) {
            for (int n = 1; n <= 3; ++n) {
                r.episodes.push_back({.id = QStringLiteral("e%1").arg(n),
                                      .title = QStringLiteral("Episode %1").arg(n),
                                      .subtitle = QStringLiteral("S1 · E%1").arg(n),
                                      .artwork = std::nullopt,
                                      .bufferedFraction = n == 2 ? std::optional<double>(0.5) : std::nullopt});
            }
            r.currentEpisodeID = QStringLiteral("e1");
        }
        return r;
    }

    void present(const QString& title) {
        if (!presenter)
            presenter = std::make_unique<PlayerPresenter>(
                qmlEngine, [this] { return environment(); }, preferences);
        presenter->present(request(title));
        settle();
    }

    void settle() {
        for (int i = 0; i < 5; ++i) {
            ui::MainContext::drain();
            scheduler->runDue();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    void send(ScriptedPlayerEngine& engine, PlaybackEvent event) {
        engine.send(std::move(event));
        settle();
    }
    void play(ScriptedPlayerEngine& engine, double at) {
        send(engine, PlaybackEvent{PlaybackEvent::Duration{1500}});
        send(engine, PlaybackEvent{PlaybackEvent::Seekable{true}});
        send(engine, PlaybackEvent{PlaybackEvent::State{PlaybackState::playing()}});
        send(engine, PlaybackEvent{PlaybackEvent::Position{at}});
        // The transport is made a piece at a time between frames: a play finds it made.
        const auto* loader = controller().rootView()->findChild<QObject*>(QStringLiteral("transportLoader"));
        ASSERT_NE(loader, nullptr);
        const QDeadlineTimer deadline(10000);
        while (!loader->property("item").value<QObject*>() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        settle();
    }

    PlayerWindowController& controller() { return *presenter->controller(); }
    PlayerWindow& window() { return controller().window(); }
    void leaveFullScreen() {
        if (window().isFullScreen()) window().toggleFullScreen();
        settle();
    }
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&window(), static_cast<Qt::Key>(k), modifiers);
        settle();
    }

    pellora::test::TempDir dir;
    std::shared_ptr<ui::VirtualScheduler> scheduler = std::make_shared<ui::VirtualScheduler>();
    std::shared_ptr<base::Preferences> preferences = std::make_shared<base::Preferences>(dir / "preferences.json");
    MprisService* nowPlaying = nullptr;
    std::vector<std::shared_ptr<ScriptedPlayerEngine>> engines;
    std::vector<std::string> log;
    // The application's engine: the presenter makes its windows in it.
    QQmlEngine qmlEngine;
    std::unique_ptr<PlayerPresenter> presenter;
    bool withEpisodes = false;
};

TEST_F(PlayerPresenterTest, ANewWindowOpensInFullScreenOnceAndALaterRequestReplacesTheSessionInIt) {
    present(QStringLiteral("One"));
    PlayerWindowController* first = presenter->controller();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(window().isVisible());
    EXPECT_TRUE(window().isFullScreen());
    EXPECT_FALSE(first->shouldOpenFullScreen);
    EXPECT_TRUE(first->session()->isFullScreen());
    ASSERT_NE(first->rootView(), nullptr);
    EXPECT_EQ(first->rootView()->property("session").value<PlayerSession*>(), first->session().get());
    EXPECT_EQ(window().title(), u"One");
    play(*engines.at(0), 42);

    leaveFullScreen();
    EXPECT_FALSE(first->session()->isFullScreen());
    const QRect frame = window().geometry();
    present(QStringLiteral("Two"));
    EXPECT_EQ(presenter->controller(), first);
    EXPECT_FALSE(window().isFullScreen());
    EXPECT_EQ(window().geometry(), frame);
    EXPECT_EQ(window().title(), u"Two");
    EXPECT_EQ(controller().session()->title(), u"Two");
    EXPECT_EQ(controller().rootView()->property("session").value<PlayerSession*>(), controller().session().get());
    // The replaced session reports where it was, never its close, and lets its engine go.
    EXPECT_THAT(log, ElementsAre("One position 42", "One position 42"));
    EXPECT_EQ(engines.at(0)->commands().back(), "shutdown");
    EXPECT_EQ(engines.size(), 2u);
}

// Full screen as the session lays its bars out and as the window's own buttons show it: the same,
// whether the window went there or back itself or a request for the next episode found it there.
TEST_F(PlayerPresenterTest, TheSessionAndTheWindowButtonsAgreeOnFullScreenFromEpisodeToEpisode) {
    const auto agree = [this](bool fullScreen, const char* step) {
        const auto* buttons = window().contentItem()->findChild<QQuickItem*>(QStringLiteral("windowButtons"));
        ASSERT_NE(buttons, nullptr) << step;
        EXPECT_EQ(window().isFullScreen(), fullScreen) << step;
        EXPECT_EQ(controller().isFullScreen(), fullScreen) << step;
        EXPECT_EQ(controller().session()->isFullScreen(), fullScreen) << step;
        EXPECT_EQ(buttons->isVisible(), !fullScreen) << step;
    };
    present(QStringLiteral("One"));
    agree(true, "opened");
    // As each change is signalled: a window system may signal it once, before the window's
    // visibility follows.
    std::vector<std::string> seen;
    QObject::connect(&window(), &QWindow::windowStateChanged, &window(), [&](Qt::WindowState state) {
        const bool fullScreen = state == Qt::WindowFullScreen;
        if (controller().session()->isFullScreen() != fullScreen) seen.push_back(fullScreen ? "entered" : "left");
    });
    present(QStringLiteral("Two"));
    agree(true, "next episode in full screen");
    leaveFullScreen();
    agree(false, "left full screen");
    present(QStringLiteral("Three"));
    agree(false, "next episode in the window");
    window().toggleFullScreen();
    settle();
    agree(true, "full screen again");
    present(QStringLiteral("Four"));
    agree(true, "next episode in full screen again");
    EXPECT_THAT(seen, IsEmpty()) << "the session lagged behind the window's state";
}

std::vector<std::string> g_engineWarnings;

// Closed at any moment while its transport is still being made, the player leaves nothing half
// made: Qt counts a control begun and never completed as a creation in progress, and the engine
// then holds back binding errors for the rest of the run and warns at its end.
TEST_F(PlayerPresenterTest, ClosedWhileItsTransportIsBeingMadeThePlayerLeavesNothingHalfMade) {
    for (int slices = 0; slices < 10; ++slices) {
        SCOPED_TRACE("closed after " + std::to_string(slices) + " slices of events");
        g_engineWarnings.clear();
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
                if (type == QtWarningMsg) g_engineWarnings.push_back(text.toStdString());
            });
        {
            QQmlEngine engine;
            ui::prepareEngine(engine);
            {
                PlayerPresenter own(
                    engine, [this] { return environment(); }, preferences);
                own.present(request(QStringLiteral("One")));
                for (int i = 0; i < slices; ++i) QCoreApplication::processEvents();
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ui::MainContext::drain();
        }
        qInstallMessageHandler(previous);
        EXPECT_THAT(g_engineWarnings, Not(Contains(::testing::HasSubstr("in the process of being created"))));
    }
}

TEST_F(PlayerPresenterTest, ClosingTheWindowClosesItsSessionAndTheNextRequestShowsTheSameWindowAgain) {
    present(QStringLiteral("One"));
    play(*engines.at(0), 42);
    log.clear();
    QPointer<PlayerWindowController> first = presenter->controller();
    QPointer<PlayerWindow> kept = &window();
    QPointer<QQuickItem> firstView = first->rootView();
    first->closeWindow();
    settle();
    EXPECT_THAT(log, ElementsAre("One position 42", "One close 42"));
    EXPECT_EQ(presenter->controller(), nullptr);
    EXPECT_TRUE(first.isNull());  // deleted once its close handling had returned
    EXPECT_TRUE(firstView.isNull());
    // The window only hid: its platform window, and with it the scene and its OpenGL context, stay.
    ASSERT_FALSE(kept.isNull());
    EXPECT_EQ(presenter->keptWindow(), kept.data());
    EXPECT_FALSE(kept->isVisible());
    EXPECT_NE(kept->handle(), nullptr);

    present(QStringLiteral("Two"));
    ASSERT_NE(presenter->controller(), nullptr);
    EXPECT_EQ(&window(), kept.data());
    EXPECT_EQ(presenter->keptWindow(), nullptr);
    EXPECT_TRUE(window().isVisible());
    EXPECT_TRUE(window().isFullScreen());
    EXPECT_EQ(window().title(), u"Two");
    EXPECT_EQ(controller().session()->title(), u"Two");
    // Only the new session's view and one set of window buttons are in it, and its keys reach the
    // new session.
    const auto views = window().contentItem()->childItems();
    EXPECT_EQ(std::count_if(views.begin(), views.end(), [](QQuickItem* item) { return item->isVisible(); }), 2);
    EXPECT_EQ(controller().rootView()->property("session").value<PlayerSession*>(), controller().session().get());
    key(Qt::Key_Escape);
    EXPECT_FALSE(window().isFullScreen());
    key(Qt::Key_Escape);
    EXPECT_EQ(presenter->controller(), nullptr);
    EXPECT_THAT(log, Contains("Two close 0"));

    // The application's quit asks every shown window to close and stops if one refuses: the
    // player window accepts, though it only hides.
    present(QStringLiteral("Three"));
    EXPECT_TRUE(window().close());
    settle();
    EXPECT_EQ(presenter->keptWindow(), kept.data());
    EXPECT_THAT(log, Contains("Three close 0"));
}

TEST_F(PlayerPresenterTest, EscapeLeavesFullScreenThenClosesAndOtherKeysGoToTheSession) {
    present(QStringLiteral("One"));
    play(*engines.at(0), 10);
    engines.at(0)->clearCommands();
    key(Qt::Key_Space);
    key(Qt::Key_Escape, Qt::ShiftModifier);  // not the window's: the session ignores it
    key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_THAT(engines.at(0)->commands(), ElementsAre("togglePause"));
    EXPECT_FALSE(window().isFullScreen());
    key(Qt::Key_F);
    EXPECT_TRUE(window().isFullScreen());
    log.clear();

    key(Qt::Key_Escape);
    EXPECT_FALSE(window().isFullScreen());
    ASSERT_NE(presenter->controller(), nullptr);
    EXPECT_THAT(log, IsEmpty());
    key(Qt::Key_Escape);
    EXPECT_EQ(presenter->controller(), nullptr);
    EXPECT_THAT(log, ElementsAre("One position 10", "One close 10"));
}

TEST_F(PlayerPresenterTest, TheWindowFitsTheVideoOutsideFullScreenAndKeepsItsAspectWhenResized) {
    present(QStringLiteral("One"));
    engines.at(0)->videoSize = player::VideoSize{1920, 804};
    play(*engines.at(0), 1);
    // In full screen only the aspect ratio is taken.
    EXPECT_TRUE(window().isFullScreen());
    leaveFullScreen();
    // Leaving full screen gives back the frame from before, whatever the video's aspect.
    EXPECT_EQ(QRectF(window().geometry()), controller().initialFrame());
    const QSize before = window().size();
    window().resize(before.width() + 200, before.height());
    settle();
    EXPECT_EQ(window().size(),
              QSize(before.width() + 200, static_cast<int>(std::round((before.width() + 200) / (1920.0 / 804)))));

    present(QStringLiteral("Two"));
    engines.at(1)->videoSize = player::VideoSize{1080, 1920};
    const QRectF current = window().geometry();
    play(*engines.at(1), 1);
    const QRectF area = window().screen()->availableGeometry();
    EXPECT_EQ(window().geometry(), geometry::fittedFrame(1080.0 / 1920, current, area).toRect());
}

TEST_F(PlayerPresenterTest, ButtonsAndThePointerFadeWithTheControlsAndComeBackWhenTheMouseMoves) {
    present(QStringLiteral("One"));
    leaveFullScreen();
    play(*engines.at(0), 1);
    EXPECT_TRUE(controller().buttonsVisible());
    scheduler->advance(std::chrono::milliseconds(2500));
    settle();
    EXPECT_FALSE(controller().session()->controlsVisible());
    EXPECT_FALSE(controller().buttonsVisible());
    EXPECT_TRUE(controller().buttonsAnimated());
    EXPECT_EQ(window().cursor().shape(), Qt::BlankCursor);

    // Qt drops a move to where the pointer already is; one of two different points is a move.
    QTest::mouseMove(&window(), QPoint(140, 100));
    QTest::mouseMove(&window(), QPoint(100, 100));
    settle();
    EXPECT_TRUE(controller().session()->controlsVisible());
    EXPECT_TRUE(controller().buttonsVisible());
    EXPECT_NE(window().cursor().shape(), Qt::BlankCursor);

    // Moving the focus by the keyboard brings them back too, so the control it lands on shows.
    for (const int k : {int(Qt::Key_Tab), int(Qt::Key_Backtab)}) {
        scheduler->advance(std::chrono::milliseconds(2500));
        settle();
        ASSERT_FALSE(controller().session()->controlsVisible());
        key(k, k == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_TRUE(controller().session()->controlsVisible()) << k;
    }
}

TEST_F(PlayerPresenterTest, TheFrameIsKeptUnderItsNameAndUsedByTheNextWindow) {
    present(QStringLiteral("One"));
    leaveFullScreen();
    window().setGeometry(QRect(40, 30, 640, 360));
    settle();
    controller().closeWindow();
    settle();
    EXPECT_EQ(preferences->value(base::SettingKeys::playerWindowFrame), "40 30 640 360");

    present(QStringLiteral("Two"));
    EXPECT_EQ(controller().initialFrame(), QRectF(40, 30, 640, 360));
    leaveFullScreen();
    EXPECT_EQ(window().geometry(), QRect(40, 30, 640, 360));

    // A frame on no screen, or too small, is not used.
    for (const char* saved : {"5000 5000 640 360", "40 30 100 50", "forty"}) {
        preferences->set(base::SettingKeys::playerWindowFrame, std::string(saved));
        EXPECT_EQ(controller().initialFrame(),
                  geometry::initialContentRect(QRectF(QGuiApplication::primaryScreen()->availableGeometry())))
            << saved;
    }
}

// The desktop's media controls across a session swap: playerctl on a private session bus sees the
// new session's title, status and position, and its commands reach the new session only.
template <class T = QObject>
T* find(QObject* root, const char* name) {
    return root ? root->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

TEST_F(PlayerPresenterTest, TheViewShowsThePrerollUntilPlaybackStartsAndTheTransportWithTheControls) {
    present(QStringLiteral("One"));
    QQuickItem* view = controller().rootView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(controller().session()->controlsVisible());
    EXPECT_TRUE(view->property("prerollShown").toBool());
    EXPECT_FALSE(view->property("transportShown").toBool());
    const auto transportVisible = [&] {
        auto* transport = find<QQuickItem>(view, "transport");
        return transport != nullptr && transport->isVisible();
    };
    EXPECT_FALSE(transportVisible());

    play(*engines.at(0), 10);
    EXPECT_FALSE(view->property("prerollShown").toBool());
    EXPECT_TRUE(transportVisible());

    // A failure after the start brings the card back over the transport.
    send(*engines.at(0), PlaybackEvent{PlaybackEvent::State{PlaybackState::failed("The stream ended early.")}});
    EXPECT_TRUE(view->property("prerollShown").toBool());
    EXPECT_EQ(find(view, "preroll")->property("phase").value<ui::PrerollPhase>().message, u"The stream ended early.");
}

// The menus' rows are made a piece at a time with the transport, yet listed in their order.
TEST_F(PlayerPresenterTest, TheSpeedMenuListsItsRatesInOrder) {
    present(QStringLiteral("One"));
    play(*engines.at(0), 10);
    QObject* menu = find(controller().rootView(), "speedMenu");
    ASSERT_NE(menu, nullptr);
    QStringList rows;
    for (int i = 0; i < menu->property("count").toInt(); ++i) {
        QQuickItem* row = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, i));
        rows << (row ? row->property("text").toString() : QString());
    }
    EXPECT_EQ(rows,
              QStringList({u"0.5×"_qs, u"0.75×"_qs, u"Normal"_qs, u"1.25×"_qs, u"1.5×"_qs, u"1.75×"_qs, u"2×"_qs}));
}

TEST_F(PlayerPresenterTest, TheEpisodeStripKeepsTheControlsUpAndAsksForAnotherEpisodeOnly) {
    withEpisodes = true;
    present(QStringLiteral("One"));
    play(*engines.at(0), 10);
    QObject* transport = find(controller().rootView(), "transport");
    ASSERT_NE(transport, nullptr);
    transport->setProperty("showEpisodes", true);
    settle();
    EXPECT_EQ(controller().session()->menuDepth(), 1);
    auto* strip = find<QQuickItem>(transport, "episodeStrip");
    ASSERT_NE(strip, nullptr);
    auto row = [&](int index) {
        QMetaObject::invokeMethod(strip, "forceLayout");
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(strip, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
        return item;
    };
    ASSERT_NE(row(1), nullptr);
    QMetaObject::invokeMethod(row(0), "clicked");
    settle();
    EXPECT_FALSE(transport->property("showEpisodes").toBool());
    EXPECT_EQ(controller().session()->menuDepth(), 0);
    EXPECT_THAT(log, ElementsAre("One position 10"));

    // Escape closes the open popover, not the window.
    transport->setProperty("showEpisodes", true);
    settle();
    leaveFullScreen();
    key(Qt::Key_Escape);
    EXPECT_FALSE(transport->property("showEpisodes").toBool());
    EXPECT_EQ(controller().session()->menuDepth(), 0);
    ASSERT_NE(presenter->controller(), nullptr);

    transport->setProperty("showEpisodes", true);
    settle();
    QMetaObject::invokeMethod(row(1), "clicked");
    settle();
    EXPECT_FALSE(transport->property("showEpisodes").toBool());
    EXPECT_THAT(log, ElementsAre("One position 10", "One next e2"));
}

// The smallest window the player allows, with the controls up near the end of an episode: the
// up-next card and the statistics keep clear of the title, the window's buttons, the close button
// and the transport.
TEST_F(PlayerPresenterTest, AtItsSmallestTheWindowCoversNothingAPersonNeeds) {
    // Reduced motion: the cards stand where they are going, not on their way there.
    ui::AccessibilitySettings::shared().setDesktopValues(true, std::nullopt);
    const auto restore =
        qScopeGuard([] { ui::AccessibilitySettings::shared().setDesktopValues(std::nullopt, std::nullopt); });
    withEpisodes = true;
    present(QStringLiteral("One"));
    leaveFullScreen();
    window().resize(480, 270);
    settle();
    ASSERT_EQ(window().size(), QSize(480, 270));
    play(*engines.at(0), 1480);
    engines.at(0)->currentStats = player::PlaybackStats{.videoWidth = 1920,
                                                        .videoHeight = 1080,
                                                        .videoFormat = "h264",
                                                        .hwdec = "vaapi",
                                                        .videoBitrate = 4'260'000,
                                                        .audioBitrate = 192'000,
                                                        .audioCodec = "aac",
                                                        .framesPerSecond = 23.976,
                                                        .colorSummary = "bt.709"};
    controller().session()->setShowStats(true);
    settle();
    ASSERT_TRUE(controller().session()->upNextVisible());
    ASSERT_TRUE(controller().session()->controlsVisible());

    QQuickItem* view = controller().rootView();
    const auto rect = [](QQuickItem* item) {
        return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
    };
    auto* card = find<QQuickItem>(view, "upNextCard");
    auto* stats = find<QQuickItem>(view, "statsPanel");
    const std::pair<const char*, QRectF> needed[] = {
        {"title", rect(find<QQuickItem>(view, "playerTitle"))},
        {"close button", rect(find<QQuickItem>(view, "closePlayerButton"))},
        {"window buttons", rect(find<QQuickItem>(window().contentItem(), "windowButtons"))},
        {"transport", rect(find<QQuickItem>(view, "transportPanel"))},
    };
    ASSERT_NE(card, nullptr);
    ASSERT_NE(stats, nullptr);
    EXPECT_TRUE(card->isVisible());
    const QRectF window(0, 0, 480, 270);
    EXPECT_TRUE(window.contains(rect(card)))
        << rect(card).x() << " " << rect(card).y() << " " << rect(card).width() << " " << rect(card).height();
    for (const auto& [name, area] : needed) {
        EXPECT_FALSE(area.isEmpty()) << name;
        EXPECT_FALSE(rect(card).intersects(area)) << "the up-next card covers the " << name;
        if (stats->opacity() > 0) {
            EXPECT_FALSE(rect(stats).intersects(area)) << "the statistics cover the " << name;
        }
    }
    if (stats->opacity() > 0) {
        EXPECT_FALSE(rect(stats).intersects(rect(card)));
    }
    // A heads-up message centred under the title goes below the top bar.
    controller().session()->setVolume(0.7, true);
    settle();
    // A repeater's delegates are items of the view, not children of it.
    const std::function<QQuickItem*(QQuickItem*)> item = [&](QQuickItem* at) -> QQuickItem* {
        if (at->objectName() == u"hud") return at;
        for (QQuickItem* child : at->childItems()) {
            if (QQuickItem* found = item(child)) return found;
        }
        return nullptr;
    };
    QQuickItem* hud = item(view);
    ASSERT_NE(hud, nullptr);
    for (const auto& [name, area] : needed) {
        EXPECT_FALSE(rect(hud).intersects(area)) << "the heads-up message covers the " << name;
    }

    // Once the controls hide, the whole card has room and the statistics come back beside it.
    scheduler->advance(std::chrono::milliseconds(2500));
    settle();
    ASSERT_FALSE(controller().session()->controlsVisible());
    EXPECT_FALSE(card->property("compact").toBool());
    EXPECT_TRUE(window.contains(rect(card)));
}

// Space and Return press the control the keyboard focused; without one, Space pauses. A click on
// the video takes the focus back.
TEST_F(PlayerPresenterTest, AFocusedControlTakesSpaceAndReturnAndAClickOnTheVideoGivesSpaceBack) {
    present(QStringLiteral("One"));
    play(*engines.at(0), 10);
    engines.at(0)->clearCommands();
    QQuickItem* view = controller().rootView();
    auto* mute = find<QQuickItem>(view, "muteButton");
    auto* layer = view->findChild<PlayerInputLayer*>();
    ASSERT_NE(mute, nullptr);
    ASSERT_NE(layer, nullptr);
    layer->setScheduler(scheduler);
    mute->forceActiveFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    EXPECT_TRUE(controller().session()->isMuted());
    key(Qt::Key_Return);
    EXPECT_FALSE(controller().session()->isMuted());
    EXPECT_THAT(engines.at(0)->commands(), Not(Contains("togglePause")));

    QTest::mouseClick(&window(), Qt::LeftButton, Qt::NoModifier, QPoint(window().width() / 2, 120));
    settle();
    EXPECT_FALSE(mute->hasActiveFocus());
    key(Qt::Key_Space);
    EXPECT_THAT(engines.at(0)->commands(), Contains("togglePause"));
}

class PlayerPresenterNowPlayingTest : public PlayerPresenterTest {
protected:
    void SetUp() override {
        if (!test::PrivateSessionBus::available() || !QFile::exists(QStringLiteral("/usr/bin/playerctl")))
            GTEST_SKIP() << "dbus-daemon or playerctl is not installed";
        bus = std::make_unique<test::PrivateSessionBus>();
        service = std::make_unique<MprisService>(bus->connect(QStringLiteral("mpris")));
        ASSERT_TRUE(service->isRegistered());
        nowPlaying = service.get();
    }
    void TearDown() override {
        PlayerPresenterTest::TearDown();
        service.reset();
    }
    QString playerctl(const QStringList& arguments) {
        return bus
            ->run(QStringLiteral("/usr/bin/playerctl"),
                  QStringList{QStringLiteral("-p"), QStringLiteral("pellora")} + arguments)
            .output;
    }

    std::unique_ptr<test::PrivateSessionBus> bus;
    std::unique_ptr<MprisService> service;
};

TEST_F(PlayerPresenterNowPlayingTest, ASwappedInSessionKeepsTheMediaControls) {
    present(QStringLiteral("One"));
    play(*engines.at(0), 42);
    EXPECT_EQ(playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:title")}), u"One");
    EXPECT_EQ(playerctl({QStringLiteral("status")}), u"Playing");

    present(QStringLiteral("Two"));
    play(*engines.at(1), 77);
    engines.at(0)->clearCommands();
    engines.at(1)->clearCommands();
    // Closing the replaced session came after the new one had claimed the controls.
    EXPECT_EQ(playerctl({QStringLiteral("metadata"), QStringLiteral("--format"),
                         QStringLiteral("{{xesam:title}}|{{mpris:length}}")}),
              u"Two|1500000000");
    EXPECT_EQ(playerctl({QStringLiteral("status")}), u"Playing");
    EXPECT_NEAR(playerctl({QStringLiteral("position")}).toDouble(), 77, 0.01);

    playerctl({QStringLiteral("play-pause")});
    ASSERT_TRUE(test::pumpUntil([&] { return !engines.at(1)->commands().empty(); }));
    EXPECT_THAT(engines.at(1)->commands(), ElementsAre("togglePause"));
    EXPECT_THAT(engines.at(0)->commands(), IsEmpty());
    send(*engines.at(1), PlaybackEvent{PlaybackEvent::State{PlaybackState::paused()}});
    EXPECT_EQ(playerctl({QStringLiteral("status")}), u"Paused");

    // Closing the window ends the publication.
    controller().closeWindow();
    settle();
    EXPECT_EQ(playerctl({QStringLiteral("status")}), u"Stopped");
}

}  // namespace
}  // namespace pellora::app
