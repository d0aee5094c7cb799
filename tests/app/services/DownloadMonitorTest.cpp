/*
 * Tests how DownloadMonitor turns torrent status into stored rows, samples and progress updates.
 * The fixture joins an on-disk database in a temporary folder with a fake session and a clock that
 * tests move by hand. A typical test registers an entry, which writes a row, then sets a status on
 * the fake session, asks the monitor for samples and reads the row back. Registration has to come
 * before sampling, since a torrent nobody registered yields no sample. Progress updates reach
 * further: without a session they are built from the stored rows.
 */
#include <chrono>
#include <memory>

#include <asio/thread_pool.hpp>

#include <gtest/gtest.h>

#include "app/services/DownloadMonitor.hpp"
#include "core/library/SqlLibraryRepository.hpp"
#include "core/records/AppDatabase.hpp"
#include "core/records/SqlTorrentRepository.hpp"
#include "support/FakeTorrentSession.hpp"
#include "support/ServicesTestSupport.hpp"
#include "support/TempDir.hpp"

using namespace pellora;
using namespace std::chrono_literals;
using app::DownloadMonitor;
using pellora::test::runOnMain;

namespace {

// Forty lower-case hex digits, the length of a SHA-1 info hash. The case matters because tests
// compare these strings as text with hex() and with update ids.
const std::string kHash = "0123456789abcdef0123456789abcdef01234567";
const std::string kOtherHash = "89abcdef0123456789abcdef0123456789abcdef";

// The state is downloading whatever the progress, so a row that ends up finished got that from the
// monitor's reading of progress and not from the session's state. The byte counts matter only to
// tests that check the time left.
torrent::TorrentStatus downloading(double progress, int rate = 0, std::int64_t wanted = 0, std::int64_t done = 0) {
    torrent::TorrentStatus status;
    status.state = torrent::TorrentState::downloading;
    status.progress = progress;
    status.downloadRate = rate;
    status.totalWanted = wanted;
    status.totalWantedDone = done;
    return status;
}

// The monitor's callbacks capture this fixture, so assigning to now or withSession in a test takes
// effect on the monitor's next call without building it again.
class DownloadMonitorTest : public ::testing::Test {
protected:
    DownloadMonitorTest()
        : database(core::AppDatabase::onDisk(folder / "pellora.sqlite")),
          torrents(std::make_shared<core::SqlTorrentRepository>(database)),
          session(pellora::test::FakeTorrentSession::create()) {
        // Created in the body, once all other members are initialised, because both lambdas read
        // members through this.
        monitor = DownloadMonitor::create(
            pool.get_executor(),
            [this] { return withSession ? std::shared_ptr<torrent::TorrentSession>(session) : nullptr; }, torrents,
            [this] { return now; });
        // Torrent rows belong to a library title.
        runOnMain(core::SqlLibraryRepository(database).add(core::Title::make({.id = titleID,
                                                                              .kind = core::TitleKind::series,
                                                                              .title = "Pellora Test Pattern",
                                                                              .addedAt = now,
                                                                              .createdAt = now,
                                                                              .updatedAt = now}),
                                                           {}));
    }
    // The order matters: the fixture's reference to the monitor goes first, then join() waits for
    // work still on the pool. Without the wait, a running handler could read now, session or the
    // database after those members were destroyed.
    ~DownloadMonitorTest() override {
        monitor.reset();
        pool.join();
    }

    // All entries share the fixture's titleID, so two registered torrents report under the same
    // title. Without progressIDs an entry has no episode ids to report under.
    DownloadMonitor::Entry entry(const std::string& hash, std::vector<std::string> progressIDs = {}) const {
        DownloadMonitor::Entry value;
        value.id = base::InfoHash::from(hash);
        value.titleID = titleID;
        value.label = "Pellora Test Pattern · S1 · E1";
        value.releaseName = "Pellora.Test.Pattern.S01E01.720p.WEB-DL.H264-DEMO";
        value.progressIDs = std::move(progressIDs);
        value.startedAt = now;
        return value;
    }

    // Throws when the row is missing, so the test fails with the hash in the message instead of
    // dereferencing an empty optional.
    core::Torrent row(const std::string& hash) {
        auto stored = runOnMain(torrents->torrent(base::InfoHash::from(hash)));
        if (!stored) throw std::runtime_error("no torrent row " + hash);
        return *stored;
    }

    // Declared before the database, so the folder exists when the database file is opened in it
    // and is destroyed after the database.
    pellora::test::TempDir folder;
    asio::thread_pool pool{2};
    core::AppDatabase database;
    std::shared_ptr<core::SqlTorrentRepository> torrents;
    std::shared_ptr<pellora::test::FakeTorrentSession> session;
    bool withSession = true;
    // The monitor's clock. It stands still unless a test assigns to it, which makes the throttle
    // limits exact to the millisecond.
    base::Date now = base::currentDate();
    base::Uuid titleID = base::Uuid::random();
    std::shared_ptr<DownloadMonitor> monitor;
};

}  // namespace

// With no earlier row, registration creates one from the entry: the name is the release name, not
// the label, and the save path is the second argument. The row has no grabId, which sets it apart
// from the managed download in the next test.
TEST_F(DownloadMonitorTest, RegisteringWritesAStreamingRow) {
    runOnMain(monitor->registerEntry(entry(kHash), "/downloads"));
    const core::Torrent stored = row(kHash);
    EXPECT_EQ(stored.name, "Pellora.Test.Pattern.S01E01.720p.WEB-DL.H264-DEMO");
    EXPECT_EQ(stored.state, core::TorrentState::downloading);
    EXPECT_EQ(stored.savePath, "/downloads");
    EXPECT_EQ(stored.titleId, titleID);
    EXPECT_TRUE(stored.isStreaming);
    EXPECT_TRUE(stored.keepAfterStream);
    EXPECT_EQ(stored.progress, 0);
    EXPECT_FALSE(stored.grabId);
    EXPECT_EQ(runOnMain(monitor->activeEntries()).size(), 1u);
}

// When a row already exists, registration fills only the gaps, here the empty name and the unset
// title. State, path, progress, ratio goal, grab and dates must survive, or streaming a managed
// torrent would undo its import and seeding record.
TEST_F(DownloadMonitorTest, RegisteringAManagedDownloadKeepsItsRow) {
    core::Torrent managed;
    managed.infoHash = base::InfoHash::from(kHash);
    // Left empty so that the release name has a gap to fill.
    managed.name = "";
    managed.state = core::TorrentState::seeding;
    managed.savePath = "/library-downloads";
    managed.progress = 1.0;
    managed.isStreaming = false;
    managed.uploadedBytes = 123456;
    managed.seedRatioGoal = 2.0;
    managed.grabId = base::Uuid::random();
    managed.completedAt = now;
    managed.importedAt = now;
    managed.addedAt = managed.createdAt = managed.updatedAt = now;
    runOnMain(torrents->upsert(managed));

    runOnMain(monitor->registerEntry(entry(kHash), "/downloads"));

    const core::Torrent stored = row(kHash);
    EXPECT_EQ(stored.name, "Pellora.Test.Pattern.S01E01.720p.WEB-DL.H264-DEMO");
    EXPECT_EQ(stored.titleId, titleID);
    EXPECT_EQ(stored.state, core::TorrentState::seeding);
    EXPECT_EQ(stored.savePath, "/library-downloads");
    EXPECT_EQ(stored.progress, 1.0);
    EXPECT_FALSE(stored.isStreaming);
    EXPECT_EQ(stored.uploadedBytes, 123456);
    EXPECT_EQ(stored.seedRatioGoal, 2.0);
    EXPECT_EQ(stored.grabId, managed.grabId);
    EXPECT_TRUE(stored.completedAt);
    EXPECT_TRUE(stored.importedAt);
}

// A sample is returned at each step, but the row changes only when more than five seconds have
// passed since the last write. Registration does not start that window, as the sample at 0 ms is
// written.
TEST_F(DownloadMonitorTest, RowWritesAreThrottledToOneInMoreThanFiveSeconds) {
    runOnMain(monitor->registerEntry(entry(kHash), "/downloads"));
    const base::Date start = now;
    struct Step {
        std::chrono::milliseconds after;
        double progress;
        double stored;
    };
    // The window runs from the last write, not on a fixed grid: after the write at 5001 ms, 10001
    // ms is exactly 5000 ms later and is skipped, while 10002 ms is 5001 ms later and is written.
    // Skipped samples do not extend it.
    for (const Step& step :
         {Step{0ms, 0.1, 0.1}, Step{2000ms, 0.2, 0.1}, Step{4000ms, 0.3, 0.1}, Step{5000ms, 0.4, 0.1},
          Step{5001ms, 0.5, 0.5}, Step{10001ms, 0.6, 0.5}, Step{10002ms, 0.7, 0.7}}) {
        now = start + step.after;
        session->setStatus(torrent::TorrentID::from(kHash), downloading(step.progress));
        EXPECT_EQ(runOnMain(monitor->samples()).size(), 1u);
        EXPECT_DOUBLE_EQ(row(kHash).progress, step.stored) << "at " << step.after.count() << " ms";
    }
}

// Progress of 0.999 already counts as complete. The row keeps that exact figure and is not rounded
// up to 1.
TEST_F(DownloadMonitorTest, AlmostCompleteTorrentGetsItsFinalWriteAndIsNoLongerTracked) {
    runOnMain(monitor->registerEntry(entry(kHash), "/downloads"));
    session->setStatus(torrent::TorrentID::from(kHash), downloading(0.2));
    runOnMain(monitor->samples());
    now += 1s;  // within the throttle: a finished torrent is written anyway
    session->setStatus(torrent::TorrentID::from(kHash), downloading(0.999));
    EXPECT_EQ(runOnMain(monitor->samples()).size(), 1u);

    const core::Torrent stored = row(kHash);
    EXPECT_EQ(stored.state, core::TorrentState::finished);
    EXPECT_DOUBLE_EQ(stored.progress, 0.999);
    EXPECT_TRUE(stored.completedAt);
    EXPECT_TRUE(runOnMain(monitor->activeEntries()).empty());
    // The count must not move afterwards: neither samples() nor progressUpdates() may ask the
    // session about a torrent that is no longer tracked.
    const int reads = session->statusReads();
    EXPECT_TRUE(runOnMain(monitor->samples()).empty());
    EXPECT_TRUE(runOnMain(monitor->progressUpdates()).empty());
    EXPECT_EQ(session->statusReads(), reads);
}

// The two hashes fail differently: kHash was never given a status, so the session does not know
// it, while kOtherHash is known but its status read fails. Only the first is dropped.
TEST_F(DownloadMonitorTest, ATorrentTheSessionLostIsDroppedWithoutAWrite) {
    runOnMain(monitor->registerEntry(entry(kHash), "/downloads"));
    runOnMain(monitor->registerEntry(entry(kOtherHash), "/downloads"));
    session->failStatus(torrent::TorrentID::from(kOtherHash));
    EXPECT_TRUE(runOnMain(monitor->samples()).empty());
    const auto remaining = runOnMain(monitor->activeEntries());
    ASSERT_EQ(remaining.size(), 1u);  // another failure only skips the pass
    EXPECT_EQ(remaining[0].id.hex(), kOtherHash);
    // The dropped torrent keeps the row that registration wrote, still downloading at 0.
    EXPECT_EQ(row(kHash).progress, 0);
    EXPECT_EQ(row(kHash).state, core::TorrentState::downloading);
}

TEST(DownloadMonitorProgress, TimeLeftNeedsMoreThanAThousandBytesASecond) {
    struct Case {
        int rate;
        std::int64_t wanted, done;
        std::optional<double> eta;
    };
    // The limit is strict: 1000 gives no estimate, 1001 gives 5000 / 1001, about 5 seconds. With
    // 300 of 100 bytes done the remainder would be negative, and the estimate is held at 0. The
    // rate itself is reported in each case, even when there is no estimate.
    for (const Case& c : {Case{1000, 5000, 0, std::nullopt}, Case{1001, 5000, 0, 5000.0 / 1001},
                          Case{2000, 100, 300, 0.0}, Case{0, 100, 0, std::nullopt}}) {
        const ui::ProgressUpdate update =
            DownloadMonitor::progressUpdate(kHash, downloading(0.5, c.rate, c.wanted, c.done));
        EXPECT_EQ(update.id, QString::fromStdString(kHash));
        EXPECT_EQ(update.fraction, 0.5);
        EXPECT_EQ(update.bytesPerSecond, static_cast<double>(c.rate));
        EXPECT_EQ(update.etaSeconds, c.eta) << "at " << c.rate << " B/s";
    }
}

// One torrent yields an update for its hash, one for its title and one for each progress id, all
// with the same figures.
TEST_F(DownloadMonitorTest, AStreamReportsUnderItsHashItsTitleAndItsEpisodes) {
    const std::string episodeID = titleID.upperText() + "-s1e1";
    runOnMain(monitor->registerEntry(entry(kHash, {episodeID}), "/downloads"));
    runOnMain(monitor->registerEntry(entry(kOtherHash), "/downloads"));
    session->setStatus(torrent::TorrentID::from(kHash), downloading(0.25, 4000, 8000, 2000));
    session->setStatus(torrent::TorrentID::from(kOtherHash), downloading(0.5, 500));

    const auto updates = runOnMain(monitor->progressUpdates());
    // Three updates for kHash (hash, title, episode) and two for kOtherHash (hash, title).
    ASSERT_EQ(updates.size(), 5u);
    std::map<QString, int> perID;
    for (const auto& update : updates) ++perID[update.id];
    EXPECT_EQ(perID[QString::fromStdString(titleID.upperText())], 2);
    EXPECT_EQ(perID[QString::fromStdString(kHash)], 1);
    EXPECT_EQ(perID[QString::fromStdString(episodeID)], 1);
    // Title updates are left out because the two torrents report different figures under that id.
    // The time left is (8000 - 2000) / 4000 = 1.5 seconds.
    for (const auto& update : updates) {
        if (update.id == QString::fromStdString(episodeID) || update.id == QString::fromStdString(kHash)) {
            EXPECT_EQ(update.fraction, 0.25);
            EXPECT_EQ(update.etaSeconds, 1.5);
            EXPECT_EQ(update.bytesPerSecond, 4000.0);
        }
    }
}

// Nothing is registered here, so the update can come only from the stored rows. Rate and time left
// stay empty rather than zero, as there is no live status to take them from.
TEST_F(DownloadMonitorTest, WithoutASessionStoredDownloadsReportTheirStoredProgress) {
    withSession = false;
    core::Torrent paused;
    paused.infoHash = base::InfoHash::from(kHash);
    paused.name = "Paused";
    paused.state = core::TorrentState::paused;
    paused.progress = 0.4;
    paused.addedAt = paused.createdAt = paused.updatedAt = now;
    runOnMain(torrents->upsert(paused));
    // A copy that differs only in hash and state, so its absence from the updates is due to the
    // seeding state.
    core::Torrent seeding = paused;
    seeding.infoHash = base::InfoHash::from(kOtherHash);
    seeding.state = core::TorrentState::seeding;
    runOnMain(torrents->upsert(seeding));

    EXPECT_TRUE(runOnMain(monitor->samples()).empty());
    const auto updates = runOnMain(monitor->progressUpdates());
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].id, QString::fromStdString(kHash));
    EXPECT_EQ(updates[0].fraction, 0.4);
    EXPECT_FALSE(updates[0].etaSeconds);
    EXPECT_FALSE(updates[0].bytesPerSecond);
}
