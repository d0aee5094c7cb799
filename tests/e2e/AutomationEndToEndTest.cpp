// The release automation end to end over the demo swarm: a monitored episode of the installed demo
// series is searched through its fixture indexer, judged, grabbed and handed to a download manager
// over a real torrent session, which downloads it from the loopback seeder. The engine host builds
// the manager and the automation as it does for the application.
#include <algorithm>
#include <future>

#include <gtest/gtest.h>

#include "core/decisions/WantedQuery.hpp"
#include "core/records/SqlHealthIssueRepository.hpp"
#include "core/records/SqlTorrentRepository.hpp"
#include "e2e/DemoPlayRig.hpp"
#include "engine/automation/ReleaseAutomation.hpp"
#include "engine/downloads/DownloadManager.hpp"
#include "engine/host/EngineHost.hpp"

namespace pellora::engine {
namespace {

using e2e::DemoPlayRig;
using namespace std::chrono_literals;

// The steps run in the order the data takes: pick a target from the wanted query, start the
// manager, build the automation on it, run one search, then check the grab row, the torrent row
// and the finished download. Each stage reads an identifier left by the one before, so the fatal
// assertions stop the test before a missing value is dereferenced.
TEST(AutomationEndToEnd, AMonitoredEpisodeIsFoundJudgedGrabbedAndDownloaded) {
    DemoPlayRig rig(false);
    // The query and the search share this one date, so a run across midnight can't judge them
    // against different days.
    const base::Date now = base::currentDate();

    const auto wanted = core::WantedQuery::missing(rig.installed.series, rig.episodes, {}, false, now);
    const auto first = std::find_if(wanted.begin(), wanted.end(), [](const core::WantedTarget& target) {
        // A target may carry no episode, so that is tested before the season and episode numbers
        // are read.
        return target.episode && target.episode->seasonNumber == 1 && target.episode->episodeNumber == 1;
    });
    ASSERT_NE(first, wanted.end()) << "the demo series' first episode is not wanted";
    const AutomationTarget target{
        .wanted = *first, .profile = core::QualityProfilePresets::balanced(), .savePath = rig.folder() / "automation"};

    // The test keeps these pointers so that it can read back what the manager and the automation
    // wrote; blocklist and health go to both of them.
    auto torrents = std::make_shared<core::SqlTorrentRepository>(rig.database);
    auto grabs = std::make_shared<core::SqlGrabRepository>(rig.database);
    auto blocklist = std::make_shared<core::SqlBlocklistRepository>(rig.database);
    auto health = std::make_shared<core::SqlHealthIssueRepository>(rig.database);

    // The handler holds shared ownership of the promise and the flag, so both stay valid if a
    // failed assertion leaves the test while the manager can still deliver events.
    auto finished = std::make_shared<std::promise<void>>();
    auto finishedOnce = std::make_shared<std::once_flag>();
    const auto onEvent = [finished, finishedOnce](const torrent::TorrentEvent& event) {
        if (std::holds_alternative<torrent::events::Finished>(event)) {
            // A second set_value on a promise throws, so only the first Finished event may reach
            // it.
            std::call_once(*finishedOnce, [&finished] { finished->set_value(); });
        }
    };
    // The manager starts with the handler already in place and before the search, so even a very
    // quick download can't finish unseen.
    const std::shared_ptr<DownloadManager> manager =
        rig.await(rig.host().startDownloads(rig.downloader(), DownloadManagerParts{.torrents = torrents,
                                                                                   .health = health,
                                                                                   .blocklist = blocklist,
                                                                                   .followSystemPower = false,
                                                                                   .resumeDataInterval = 0s,
                                                                                   .eventHandled = onEvent}));

    // The coroutine reads `target` through the lambda object, so that object has to outlive each
    // call's coroutine; capturing by value keeps the target itself independent of this scope.
    const auto targets = [target]() -> asio::awaitable<std::vector<AutomationTarget>> {
        co_return std::vector{target};
    };
    const auto automation = rig.host().buildAutomation(
        manager, AutomationParts{.targets = targets,
                                 .grabs = grabs,
                                 .blocklist = blocklist,
                                 .history = std::make_shared<core::SqlHistoryRepository>(rig.database),
                                 .health = health});

    // Waiting for the whole search here means the counts and the rows below are read after it has
    // returned.
    const AutomationRunResult result = rig.await(automation->searchNow(target, now));
    EXPECT_EQ(result.searched, 1);
    EXPECT_EQ(result.grabbed, 1);
    EXPECT_EQ(result.indexerFailures, 0);

    const auto rows = rig.await(grabs->grabs(rig.installed.series.id, 10));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].outcome, core::Grab::Outcome::grabbed);
    EXPECT_EQ(rows[0].origin, core::Grab::Origin::search);
    EXPECT_EQ(rows[0].releaseTitle, "Pellora.Test.Pattern.S01E01.720p.WEB-DL.H264-DEMO");
    ASSERT_TRUE(rows[0].infoHash);

    // The info hash links the two tables: the grab row names the torrent, and the torrent row
    // points back through `grabId`.
    const auto row = rig.await(torrents->torrent({*rows[0].infoHash}));
    ASSERT_TRUE(row) << "the grabbed release is not a managed download";
    EXPECT_EQ(row->grabId, rows[0].id);
    EXPECT_EQ(std::filesystem::path(row->savePath), rig.folder() / "automation");

    // The manager downloads the episode from the demo seeder.
    ASSERT_EQ(finished->get_future().wait_for(std::chrono::seconds(120)), std::future_status::ready);
    // The row is loaded again because the earlier copy was taken before the wait. This relies on
    // the progress being stored by the time the handler is called.
    const auto done = rig.await(torrents->torrent({*rows[0].infoHash}));
    ASSERT_TRUE(done);
    EXPECT_DOUBLE_EQ(done->progress, 1.0);
}

}  // namespace
}  // namespace pellora::engine
