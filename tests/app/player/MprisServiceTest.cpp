// The process's MPRIS service as a desktop client sees it: playerctl on a private session bus
// reads the status, metadata and position and sends play-pause, seeks and next; only the current
// owner's publications and release count.
#include <gtest/gtest.h>

#include <QFile>

#include "app/player/MprisService.hpp"
#include "support/PrivateSessionBus.hpp"

namespace pellora::app {
namespace {

using test::pumpUntil;

// State goes out and commands come in. A test claims the service with a set of callbacks,
// publishes under the owner that claim() returns, and asks playerctl, a separate program, what it
// sees. In the other direction playerctl calls the service, which passes the command to the
// callbacks of the current claim, and these append to a log. The claim has to come first because
// publish() and release() take its owner.
class MprisServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::PrivateSessionBus::available() || !QFile::exists(QStringLiteral("/usr/bin/playerctl")))
            GTEST_SKIP() << "dbus-daemon or playerctl is not installed";
        bus = std::make_unique<test::PrivateSessionBus>();
        service = std::make_unique<MprisService>(bus->connect(QStringLiteral("mpris")));
        ASSERT_TRUE(service->isRegistered());
    }
    // The service goes while the bus is still there. After a skipped SetUp() the pointer is null
    // and the reset does nothing.
    void TearDown() override { service.reset(); }

    QString playerctl(const QStringList& arguments) {
        auto result = bus->run(QStringLiteral("/usr/bin/playerctl"),
                               QStringList{QStringLiteral("-p"), QStringLiteral("pellora")} + arguments);
        return result.output;
    }
    // The callbacks hold the log by reference, so it must live as long as they can be called. A
    // next callback is given even where claim() is told there is no next episode. The position is
    // read from the fixture at each call.
    NowPlayingCommands commands(QStringList& log) {
        return {
            .play = [&log] { log.append(QStringLiteral("play")); },
            .pause = [&log] { log.append(QStringLiteral("pause")); },
            .togglePause = [&log] { log.append(QStringLiteral("toggle")); },
            .next = [&log] { log.append(QStringLiteral("next")); },
            .seekBy = [&log](double s) { log.append(QStringLiteral("seekBy ") + QString::number(s)); },
            .setPosition = [&log](double s) { log.append(QStringLiteral("setPosition ") + QString::number(s)); },
            .position = [this] { return position; },
        };
    }
    // The published position is 42 while the fixture's position is 42.5, so a test can tell which
    // of the two a client gets.
    static NowPlayingInfo playing(QString title) {
        return {.title = std::move(title),
                .artist = QStringLiteral("S1 · E1 · Low Tide"),
                .duration = 1500,
                .position = 42,
                .rate = 1,
                .status = NowPlayingInfo::Status::playing,
                .artUrl = {},
                .trackId = QStringLiteral("/org/pellora/track/one")};
    }

    std::unique_ptr<test::PrivateSessionBus> bus;
    std::unique_ptr<MprisService> service;
    double position = 42.5;
};

TEST_F(MprisServiceTest, ClientsReadStatusMetadataAndTheLivePosition) {
    QStringList log;
    const auto owner = service->claim(commands(log), true);
    EXPECT_EQ(playerctl({QStringLiteral("status")}), u"Stopped");  // nothing published yet
    service->publish(owner, playing(QStringLiteral("Harbor Lights")));
    EXPECT_EQ(playerctl({QStringLiteral("status")}), u"Playing");
    // MPRIS gives lengths in microseconds, so a duration of 1500 seconds reads as 1500 × 1,000,000
    // = 1500000000.
    EXPECT_EQ(playerctl({QStringLiteral("metadata"), QStringLiteral("--format"),
                         QStringLiteral("{{xesam:title}}|{{xesam:artist}}|{{mpris:length}}")}),
              u"Harbor Lights|S1 · E1 · Low Tide|1500000000");
    // The answer is 42.5 from the position callback, not the 42 that was published. The tolerance
    // leaves room for the value's trip through text.
    EXPECT_NEAR(playerctl({QStringLiteral("position")}).toDouble(), 42.5, 0.01);

    auto paused = playing(QStringLiteral("Harbor Lights"));
    paused.status = NowPlayingInfo::Status::paused;
    paused.rate = 0;
    // With the artist cleared, playerctl prints nothing for it, so the artist of the earlier
    // publication does not linger.
    paused.artist.clear();
    service->publish(owner, paused);
    EXPECT_EQ(playerctl({QStringLiteral("status")}), u"Paused");
    EXPECT_EQ(playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:artist")}), QString());
}

TEST_F(MprisServiceTest, RemoteCommandsReachTheOwnerAfterTheCallIsAnswered) {
    QStringList log;
    const auto owner = service->claim(commands(log), true);
    service->publish(owner, playing(QStringLiteral("Harbor Lights")));
    playerctl({QStringLiteral("play-pause")});
    playerctl({QStringLiteral("pause")});
    playerctl({QStringLiteral("play")});
    // "10+" is a relative move and arrives as seekBy 10, while the plain "120" is absolute and
    // arrives as setPosition 120.
    playerctl({QStringLiteral("position"), QStringLiteral("10+")});
    playerctl({QStringLiteral("position"), QStringLiteral("120")});
    playerctl({QStringLiteral("next")});
    // The callbacks may run after playerctl has exited, so the log is compared only once all six
    // entries are in. The comparison also checks that they keep the order in which they were sent.
    ASSERT_TRUE(pumpUntil([&] { return log.size() == 6; }));
    EXPECT_EQ(log,
              (QStringList{QStringLiteral("toggle"), QStringLiteral("pause"), QStringLiteral("play"),
                           QStringLiteral("seekBy 10"), QStringLiteral("setPosition 120"), QStringLiteral("next")}));
}

TEST_F(MprisServiceTest, NextIsOfferedOnlyWithANextEpisode) {
    QStringList log;
    const auto owner = service->claim(commands(log), false);
    service->publish(owner, playing(QStringLiteral("A Film")));
    // The next command goes first and play-pause second. Once the toggle is logged, a next that
    // had been let through would stand before it, so no fixed wait is needed.
    playerctl({QStringLiteral("next")});
    playerctl({QStringLiteral("play-pause")});
    ASSERT_TRUE(pumpUntil([&] { return !log.isEmpty(); }));
    EXPECT_EQ(log, QStringList{QStringLiteral("toggle")});
}

TEST_F(MprisServiceTest, ASwappedOutOwnerCannotClearOrCommandItsSuccessor) {
    QStringList first;
    QStringList second;
    const auto old = service->claim(commands(first), true);
    service->publish(old, playing(QStringLiteral("Episode One")));
    const auto current = service->claim(commands(second), true);
    service->publish(current, playing(QStringLiteral("Episode Two")));
    // Both calls use the old owner after the second claim. Had the release counted, the status
    // would be "Stopped"; had the publication counted, the title would be "Episode One".
    service->release(old);
    service->publish(old, playing(QStringLiteral("Episode One")));
    EXPECT_EQ(playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:title")}), u"Episode Two");
    EXPECT_EQ(playerctl({QStringLiteral("status")}), u"Playing");
    playerctl({QStringLiteral("play-pause")});
    ASSERT_TRUE(pumpUntil([&] { return !second.isEmpty(); }));
    EXPECT_TRUE(first.isEmpty());

    service->release(current);
    EXPECT_EQ(playerctl({QStringLiteral("status")}), u"Stopped");
    playerctl({QStringLiteral("play-pause")});
    // The condition never holds, so this pumps for the full 200ms and gives a stray command time
    // to arrive. The log keeps the single toggle from before the release.
    pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(second.size(), 1);
}

}  // namespace
}  // namespace pellora::app
