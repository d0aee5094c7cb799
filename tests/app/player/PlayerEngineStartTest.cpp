// A player session whose engine is made on a thread of its own, as the application's is: the
// engine crosses to the main thread with what was done to it there, and what was asked of the
// session meanwhile follows it. Run under ThreadSanitizer too.
#include <future>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <asio/post.hpp>

#include "app/player/DisplaySleepAssertion.hpp"
#include "app/player/PlayerSession.hpp"
#include "app/player/ScriptedPlayerEngine.hpp"
#include "base/SettingKeys.hpp"
#include "base/async/WorkerPool.hpp"
#include "player/mpv/MPVPlaybackEngine.hpp"
#include "support/TempDir.hpp"
#include "ui/MainExecutor.hpp"

namespace pellora::app {
namespace {

using ::testing::ElementsAre;

class PlayerEngineStartTest : public ::testing::Test {
protected:
    PlayerEnvironment environment() {
        return {
            .makeEngine = [this]() -> std::shared_ptr<player::PlaybackEngine> {
                opened.wait();
                return engine;
            },
            .engineExecutor = maker.executor(),
            .scheduler = std::make_shared<ui::VirtualScheduler>(),
            .preferences = preferences,
            .nowPlaying = nullptr,
            .makeSleepAssertion =
                [] { return std::make_unique<DisplaySleepAssertion>(QDBusConnection(QStringLiteral("no-bus"))); },
            .screenReaderActive = [] { return false; },
        };
    }

    // The maker runs one job at a time: once this one has run, the engine is on its way.
    void waitForTheMaker() {
        std::promise<void> done;
        asio::post(maker.executor(), [&done] { done.set_value(); });
        done.get_future().wait();
        ui::MainContext::drain();
    }

    static PlayerRequest request() {
        PlayerRequest r;
        r.title = QStringLiteral("Harbor Lights");
        r.source = PlayerSource::url(player::fileURL("/media/harbor.mkv"));
        return r;
    }

    test::TempDir dir;
    std::shared_ptr<base::Preferences> preferences = std::make_shared<base::Preferences>(dir / "preferences.json");
    std::shared_ptr<ScriptedPlayerEngine> engine = std::make_shared<ScriptedPlayerEngine>();
    // The engine is made once the gate is open.
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    base::WorkerPool maker{"test.mpvinit", 1};
};

TEST_F(PlayerEngineStartTest, TheEngineArrivesLoadedWithWhatWasAskedMeanwhileAfterIt) {
    preferences->set(base::SettingKeys::playerVolume, 0.4);
    auto session = PlayerSession::create(request(), environment());
    session->setMuted(true, false);
    gate.set_value();
    waitForTheMaker();
    ASSERT_TRUE(session->hasEngine());
    EXPECT_FALSE(session->isStartingEngine());
    // Made, raised, given the saved volume and loaded there; what was asked meanwhile follows here.
    EXPECT_THAT(engine->commands(), ElementsAre("subsRaised", "volume 0.4", "load file:///media/harbor.mkv", "mute"));
    session->close(false);
    EXPECT_EQ(engine->commands().back(), "shutdown");
}

TEST_F(PlayerEngineStartTest, ASessionClosedWhileItsEngineIsMadeShutsItDownUnused) {
    auto session = PlayerSession::create(request(), environment());
    session->close(true);
    gate.set_value();
    waitForTheMaker();
    EXPECT_FALSE(session->hasEngine());
    EXPECT_THAT(engine->commands(), ElementsAre("shutdown"));
}

}  // namespace
}  // namespace pellora::app
