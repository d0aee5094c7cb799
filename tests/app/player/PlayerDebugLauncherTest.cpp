// The command-line player harness: its argument reader, the media of --play, and the request its
// options make, played into a session over a scripted engine for the simulated preparations.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>

#include "app/player/DisplaySleepAssertion.hpp"
#include "app/player/PlayerDebugLauncher.hpp"
#include "app/player/PlayerSession.hpp"
#include "app/player/ScriptedPlayerEngine.hpp"
#include "player/mpv/MPVPlaybackEngine.hpp"
#include "ui/MainExecutor.hpp"

namespace pellora::app {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Puts a program path in slot 0, as in a real argument list, so a test names just the options and
// the reader never takes the first option for the program.
QStringList args(std::initializer_list<const char*> items) {
    QStringList list{QStringLiteral("/usr/bin/pellora")};
    for (const char* item : items) list.append(QString::fromUtf8(item));
    return list;
}

// A joined value wins even when it comes later: "--player-title Night --player-title=Day" reads
// Day. An option with nothing after the equals sign is present but empty, which differs from
// absent. The separate form takes whatever follows, even another option, and an option in last
// place has no value.
TEST(PlayerDebugLauncher, ReadsJoinedValuesFirstThenTheNextArgument) {
    struct Case {
        QStringList arguments;
        const char* name;
        std::optional<QString> value;
    };
    const Case cases[] = {
        {args({"--player-title", "Night", "--player-title=Day"}), "--player-title", QStringLiteral("Day")},
        {args({"--player-title="}), "--player-title", QString()},
        {args({"--player-sim", "--play"}), "--player-sim", QStringLiteral("--play")},
        {args({"--play", "a.mp4", "--player-start"}), "--player-start", std::nullopt},
        {args({"--play", "a.mp4"}), "--player-title", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlayerDebugLauncher::argument(c.arguments, QString::fromUtf8(c.name)), c.value)
            << c.arguments.join(u' ').toStdString();
    }
}

TEST(PlayerDebugLauncher, PlaysNetworkAddressesAsTheyStandAndEverythingElseAsAPath) {
    const std::string home = QDir::homePath().toStdString();
    const auto joined = PlayerDebugLauncher::launchURL(args({"--play=~/Clips/harbor lights.mp4"}));
    const auto separate = PlayerDebugLauncher::launchURL(args({"--play", "~/Clips/harbor lights.mp4"}));
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined, separate);
    // The expected address goes through player::fileURL as well, so the space is escaped the same
    // way on both sides and the check is about the tilde becoming the home directory.
    EXPECT_EQ(joined->toString(), player::fileURL(home + "/Clips/harbor lights.mp4").toString());

    const auto stream = PlayerDebugLauncher::launchURL(args({"--play", "http://127.0.0.1:8090/AbC/harbor.mkv"}));
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->toString(), "http://127.0.0.1:8090/AbC/harbor.mkv");

    // A file URL written out is taken as a (relative) path like any other text.
    const auto written = PlayerDebugLauncher::launchURL(args({"--play", "file:///tmp/a.mp4"}));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->lowercaseScheme(), "file");
    // What comes before the match depends on the working directory, so the end alone is compared.
    // The three slashes of the written URL have collapsed to one.
    EXPECT_TRUE(written->decodedPath().ends_with("/file:/tmp/a.mp4")) << written->decodedPath();

    EXPECT_FALSE(PlayerDebugLauncher::launchURL(args({"--player-title", "x"})));
    EXPECT_FALSE(PlayerDebugLauncher::launchURL(args({"--play"})));
}

// Turns arguments into a request and plays it without real time or a real engine, recording the
// launcher's log lines and quit calls. Engine and scheduler live as long as the fixture, so
// several sessions in one test share a single command list.
class PlayerDebugLauncherRequestTest : public ::testing::Test {
protected:
    // The hooks are set before the request is made. The media is fixed here, so a --play among the
    // arguments does not choose the file. A second call replaces the launcher, while lines and
    // quits keep what they have gathered.
    PlayerRequest request(const QStringList& arguments) {
        launcher = std::make_unique<PlayerDebugLauncher>(arguments);
        launcher->log = [this](const QString& line) { lines.append(line); };
        launcher->quit = [this] { ++quits; };
        return launcher->request(player::fileURL("/media/clip.mp4"));
    }

    // The D-Bus connection name was never opened, which gives a disconnected connection, so
    // playing here asks nothing of the desktop about sleep.
    std::shared_ptr<PlayerSession> play(PlayerRequest r) {
        PlayerEnvironment environment{
            .makeEngine = [this]() -> std::shared_ptr<player::PlaybackEngine> { return engine; },
            .scheduler = scheduler,
            .preferences = nullptr,
            .nowPlaying = nullptr,
            .makeSleepAssertion =
                [] { return std::make_unique<DisplaySleepAssertion>(QDBusConnection(QStringLiteral("no-bus"))); },
            .screenReaderActive = [] { return false; },
        };
        auto session = PlayerSession::create(std::move(r), std::move(environment));
        // Starting a session passes work between the main queue and the scheduler. Each round
        // empties the first and then runs what is due on the second, so a step posted by a timer
        // is reached in the next round.
        for (int i = 0; i < 5; ++i) {
            ui::MainContext::drain();
            scheduler->runDue();
        }
        return session;
    }

    std::vector<std::string> loads() const {
        std::vector<std::string> found;
        for (const auto& command : engine->commands()) {
            if (command.starts_with("load ")) found.push_back(command);
        }
        return found;
    }

    std::unique_ptr<PlayerDebugLauncher> launcher;
    std::shared_ptr<ScriptedPlayerEngine> engine = std::make_shared<ScriptedPlayerEngine>();
    std::shared_ptr<ui::VirtualScheduler> scheduler = std::make_shared<ui::VirtualScheduler>();
    QStringList lines;
    int quits = 0;
};

TEST_F(PlayerDebugLauncherRequestTest, WithoutOptionsTheClipPlaysUnderTheSampleTitle) {
    // A start with a leading space is not read as a number, so the position stays at 0 instead of
    // becoming 5.
    auto r = request(args({"--play", "/media/clip.mp4", "--player-start", " 5"}));
    EXPECT_EQ(r.title, u"Harbor Lights");
    EXPECT_EQ(r.subtitle, QString());
    EXPECT_EQ(r.startPosition, 0);
    EXPECT_FALSE(r.statusUpdates);
    EXPECT_TRUE(r.episodes.empty());
    EXPECT_FALSE(r.currentEpisodeID);
    ASSERT_TRUE(r.artwork);
    EXPECT_EQ(r.artwork->placeholder(),
              (ui::PlaceholderArt{.hue = 0.58, .symbol = QStringLiteral("sailboat.fill"), .variant = 2}));
    EXPECT_FALSE(r.onPositionChange);
    EXPECT_FALSE(r.onRetry);

    auto session = play(std::move(r));
    EXPECT_THAT(loads(), ElementsAre("load file:///media/clip.mp4"));
    // Closing with true is what reaches the launcher's quit hook, once. The tests that merely tidy
    // up pass false.
    session->close(true);
    EXPECT_EQ(quits, 1);
}

TEST_F(PlayerDebugLauncherRequestTest, SampleEpisodesStartAtTheFirstAndTheNextIsOnlyLogged) {
    auto r =
        request(args({"--play", "/media/clip.mp4", "--player-episodes", "--player-start=95.5", "--player-title="}));
    // An explicitly empty title is kept; the sample title stands in just when the option is
    // absent.
    EXPECT_EQ(r.title, QString());
    EXPECT_EQ(r.subtitle, u"S1 · E1 · Low Tide");
    EXPECT_EQ(r.startPosition, 95.5);
    ASSERT_EQ(r.episodes.size(), 6u);
    EXPECT_EQ(r.currentEpisodeID, u"e1");
    for (std::size_t i = 0; i < r.episodes.size(); ++i) {
        const auto& e = r.episodes[i];
        EXPECT_EQ(e.id, QStringLiteral("e%1").arg(i + 1));
        EXPECT_EQ(e.subtitle, QStringLiteral("S1 · E%1").arg(i + 1));
        EXPECT_EQ(e.bufferedFraction, i == 1 ? std::optional<double>(0.8) : std::nullopt);
        ASSERT_TRUE(e.artwork);
        // The hue grows by 0.13 an episode: 0.18 for e1 and 0.83 for e6. The tolerance allows for
        // rounding in the floating-point sum.
        EXPECT_NEAR(e.artwork->placeholder().hue, (i + 1) * 0.13 + 0.05, 1e-12);
    }
    EXPECT_EQ(r.episodes[5].title, u"Homecoming");

    auto session = play(std::move(r));
    session->playNextNow();
    // Finishing is logged before the next episode is named, and moving on must not quit, so quits
    // is checked before the session is closed.
    EXPECT_THAT(lines, ElementsAre(QStringLiteral("[player-debug] finished"),
                                   QStringLiteral("[player-debug] next episode: e2")));
    EXPECT_EQ(quits, 0);
    session->close(false);
}

// The blocks share one engine whose commands add up. The two that expect no load therefore come
// before the stalled one, which does load.
TEST_F(PlayerDebugLauncherRequestTest, SimulatedPreparationsShowTheirStatusAndOnlyStalledPlays) {
    {
        auto session = play(request(args({"--player-sim", "failed"})));
        EXPECT_EQ(session->failureMessage(),
                  u"We couldn't find a healthy source for this episode. Try again, or pick another version.");
        EXPECT_THAT(loads(), IsEmpty());
        session->close(false);
    }
    {
        auto session = play(request(args({"--player-sim=buffering"})));
        EXPECT_EQ(session->pipelineStatus(), ui::PlayerBufferingStatus::buffering(12));
        EXPECT_FALSE(session->failureMessage());
        EXPECT_THAT(loads(), IsEmpty());
        // Closing cancels the hour-long preparation without a failure to show.
        session->close(false);
        // The cancelled preparation unwinds on the main queue after close has returned. Without
        // these drains the check below could pass before a wrongly reported failure had arrived.
        for (int i = 0; i < 5; ++i) ui::MainContext::drain();
        EXPECT_FALSE(session->failureMessage());
    }
    {
        auto session = play(request(args({"--player-sim", "stalled"})));
        // The stalled status stays up although the source has been delivered and loaded, unlike
        // buffering, where the load is still held back.
        EXPECT_EQ(session->pipelineStatus(),
                  ui::PlayerBufferingStatus::stalled(QStringLiteral("Connection is slow. Still trying…")));
        EXPECT_THAT(loads(), ElementsAre("load file:///media/clip.mp4"));
        session->close(false);
    }
    {
        // An unknown simulation name falls back to an ordinary request, with a source that is
        // ready at once and no status updates.
        auto r = request(args({"--player-sim", "warp"}));
        EXPECT_FALSE(r.statusUpdates);
        EXPECT_TRUE(r.source.immediate());
    }
}

}  // namespace
}  // namespace pellora::app
