// The queue, seed-goal and sleep steps, the battery rule and the user's pause and resume.
#include "engine/downloads/DownloadTestSupport.hpp"

namespace pellora::engine {
namespace {

using core::TorrentState;
using namespace test;

// Tests here mostly write a situation straight into the database, run one policy step and read the
// rows back, without telling the fake engine of the change.
class DownloadPolicies : public DownloadManagerFixture {
protected:
    // Results follow the order of the hashes passed in, so they can be compared with a list
    // written in that order.
    std::vector<TorrentState> states(const std::vector<std::string>& hashes) {
        std::vector<TorrentState> out;
        for (const auto& hash : hashes) out.push_back(row(hash).state);
        return out;
    }
};

TEST_F(DownloadPolicies, DownloadSlotsGoToTheOldestAndCheckingTakesOne) {
    storeRow(hashOf('a'), 0, TorrentState::queued);
    storeRow(hashOf('b'), 1, TorrentState::queued);
    storeRow(hashOf('c'), 2, TorrentState::queued);
    // The rows were added at minutes 0, 1 and 2. With two slots the oldest two start and the third
    // stays queued.
    auto manager = makeManager({.maximumActiveDownloads = 2});
    await(manager->start());
    EXPECT_EQ(states({hashOf('a'), hashOf('b'), hashOf('c')}),
              (std::vector{TorrentState::downloading, TorrentState::downloading, TorrentState::queued}));

    // A torrent being checked counts as downloading: the slot it holds stays taken.
    auto checking = row(hashOf('a'));
    checking.state = TorrentState::checking;
    updateRow(checking);
    auto done = row(hashOf('b'));
    done.state = TorrentState::finished;
    done.progress = 1;
    updateRow(done);
    // Now 'a' holds one slot while being checked and 'b' has given its slot back by finishing, so
    // exactly one of the two is free and 'c' gets it.
    await(manager->refreshPolicies(start));
    EXPECT_EQ(states({hashOf('a'), hashOf('b'), hashOf('c')}),
              (std::vector{TorrentState::checking, TorrentState::finished, TorrentState::downloading}));
}

TEST_F(DownloadPolicies, ExtraSeedsPauseTheNewestAndAZeroLimitSeedsNothing) {
    // A progress of 1.0 makes these queued rows candidates for seeding, not downloading. The
    // minute rises with the letter, so 'c' is the newest. The cast is needed because 'a' + i is an
    // int.
    for (int i = 0; i < 3; ++i) storeRow(hashOf(static_cast<char>('a' + i)), i, TorrentState::queued, 1.0);
    auto manager = makeManager({.maximumActiveSeeds = 2});
    await(manager->start());
    EXPECT_EQ(states({hashOf('a'), hashOf('b'), hashOf('c')}),
              (std::vector{TorrentState::seeding, TorrentState::seeding, TorrentState::queued}));

    // configure applies the new limits itself: the rows change without a call to refreshPolicies.
    await(manager->configure({.maximumActiveSeeds = 3}));
    EXPECT_EQ(row(hashOf('c')).state, TorrentState::seeding);
    // Exactly at the limit nothing is paused; below it the most recently added seed is.
    await(manager->configure({.maximumActiveSeeds = 2}));
    EXPECT_EQ(states({hashOf('a'), hashOf('b'), hashOf('c')}),
              (std::vector{TorrentState::seeding, TorrentState::seeding, TorrentState::paused}));
    // This flag sets a pause made by the queue apart from one made by the user, so the queue may
    // undo it later.
    EXPECT_TRUE(row(hashOf('c')).pausedByQueue);

    await(manager->configure({.maximumActiveSeeds = 0}));
    EXPECT_EQ(states({hashOf('a'), hashOf('b'), hashOf('c')}),
              (std::vector{TorrentState::paused, TorrentState::paused, TorrentState::paused}));
    // Incomplete rows still download with no seed slot at all.
    storeRow(hashOf('e'), 4, TorrentState::queued, 0.5);
    // The row was written behind the manager's back, so a refresh is needed before the queue sees
    // it.
    await(manager->refreshPolicies(start));
    EXPECT_EQ(row(hashOf('e')).state, TorrentState::downloading);
    // A freed slot resumes the oldest seed the queue paused.
    await(manager->configure({.maximumActiveSeeds = 1}));
    // Three seeds were paused and one slot is free, so 'a', the oldest, takes it. The download of
    // 'e' does not use up a seed slot.
    EXPECT_EQ(states({hashOf('a'), hashOf('b'), hashOf('c')}),
              (std::vector{TorrentState::seeding, TorrentState::paused, TorrentState::paused}));
}

TEST_F(DownloadPolicies, OnBatteryQueuedRowsWaitAndRunningOnesPause) {
    storeRow(hashOf('a'), 0, TorrentState::queued);
    auto power = std::make_shared<FakePowerSource>(true);
    auto manager = makeManager({.pauseOnBattery = true}, power);
    await(manager->start());
    EXPECT_EQ(row(hashOf('a')).state, TorrentState::paused);
    EXPECT_TRUE(row(hashOf('a')).pausedForBattery);
    // The row was paused before it was ever loaded, so the engine holds nothing.
    EXPECT_TRUE(engine->heldTorrents().empty());
    // last() is an optional, so this also fails if the manager never set the assertion at all.
    EXPECT_EQ(sleep->last(), false);

    // Leaving the battery starts the row in the same call, with no refresh in between.
    await(manager->setOnBattery(false));
    EXPECT_EQ(row(hashOf('a')).state, TorrentState::downloading);
    EXPECT_FALSE(row(hashOf('a')).pausedForBattery);
    EXPECT_EQ(sleep->last(), true);

    // The monitor's own change pauses what runs.
    auto handler = power->handler();
    // The handler is the one the manager passed to the power source at start. Calling an empty one
    // would throw, hence the ASSERT.
    ASSERT_TRUE(handler);
    await(handler(true));
    EXPECT_EQ(row(hashOf('a')).state, TorrentState::paused);
    EXPECT_TRUE(row(hashOf('a')).pausedForBattery);
    EXPECT_EQ(sleep->last(), false);

    // Resuming by hand on battery leaves the row waiting for mains power.
    await(manager->pauseByUser(idOf(hashOf('a'))));
    await(manager->resumeByUser(idOf(hashOf('a'))));
    // The user's pause is lifted, so the state goes from paused to queued, but the battery flag
    // still keeps the row from starting.
    EXPECT_EQ(row(hashOf('a')).state, TorrentState::queued);
    EXPECT_TRUE(row(hashOf('a')).pausedForBattery);
}

TEST_F(DownloadPolicies, APowerChangeDuringStartWinsOverTheFirstReading) {
    storeRow(hashOf('a'), 0, TorrentState::queued);
    auto power = std::make_shared<FakePowerSource>(false);
    // The fake reports battery power through the handler while start is still running, and then
    // returns its older reading of mains power. If the manager took the returned value last, the
    // row would start downloading.
    power->changeDuringStart(true);
    auto manager = makeManager({.pauseOnBattery = true}, power);
    await(manager->start());
    EXPECT_TRUE(row(hashOf('a')).pausedForBattery);
    EXPECT_EQ(row(hashOf('a')).state, TorrentState::paused);
}

TEST_F(DownloadPolicies, UserPausesAreKeptByEveryStep) {
    auto manager = makeManager();
    await(manager->start());
    await(manager->add(request(hashOf('a'))));
    // Drops the calls made by add, so the next check sees the pause alone.
    engine->takeCalls();
    await(manager->pauseByUser(idOf(hashOf('a'))));
    EXPECT_EQ(engine->takeCalls(), std::vector<std::string>{"pause " + hashOf('a')});
    EXPECT_EQ(sleep->last(), false);
    await(manager->pauseByUser(idOf(hashOf('9'))));  // no row: nothing happens

    auto paused = row(hashOf('a'));
    // The row is made to look like a seed far beyond its goal: 1,000,000 bytes uploaded for a size
    // of 1000 is a ratio of 1000 against 0.1. A refresh must still leave it paused and not mark it
    // finished.
    paused.progress = 1.0;
    paused.uploadedBytes = 1'000'000;
    paused.seedRatioGoal = 0.1;
    updateRow(paused);
    await(manager->refreshPolicies(start));
    EXPECT_EQ(row(hashOf('a')).state, TorrentState::paused);
    EXPECT_TRUE(row(hashOf('a')).pausedByUser);

    await(manager->resumeByUser(idOf(hashOf('a'))));
    // The row is complete by now, so resuming leads to seeding and not back to downloading.
    EXPECT_EQ(row(hashOf('a')).state, TorrentState::seeding);
    EXPECT_FALSE(row(hashOf('a')).pausedByUser);
}

TEST_F(DownloadPolicies, SeedGoalsEndSeedingAtTheirBoundaries) {
    auto manager = makeManager();
    await(manager->start());
    // One seed with its goals and how far it has come; an empty goal means that there is no such
    // limit.
    struct Case {
        std::optional<double> ratio;
        std::int64_t uploaded;
        std::optional<std::int64_t> minutes;
        std::chrono::seconds sinceCompletion;
        bool finished;
    };
    // Rows have a size of 1000, so a ratio of 2.0 is reached at 2000 bytes and not at 1999; 60
    // minutes are reached at 3600 seconds and not at 3599. The fifth case shows that one goal is
    // enough, as its ratio is still 0. The last has no goal and goes on seeding.
    const std::vector<Case> cases = {
        {2.0, 1999, std::nullopt, 0s, false},
        {2.0, 2000, std::nullopt, 0s, true},
        {std::nullopt, 0, 60, 3599s, false},
        {std::nullopt, 0, 60, 3600s, true},
        {2.0, 0, 60, 3600s, true},
        {std::nullopt, 5000, std::nullopt, 99999s, false},
    };
    char letter = 'a';
    const base::Date now = start + std::chrono::hours(5);
    for (const auto& c : cases) {
        const std::string hash = hashOf(letter++);
        auto seed = storeRow(hash, letter, TorrentState::queued, 1.0);
        // The seed is started before it gets its goals, so the later refresh is the one that
        // judges them. The row is read again afterwards because the manager has changed its state.
        await(manager->refreshPolicies(start));
        seed = row(hash);
        ASSERT_EQ(seed.state, TorrentState::seeding);
        seed.seedRatioGoal = c.ratio;
        seed.seedTimeGoalMinutes = c.minutes;
        seed.uploadedBytes = c.uploaded;
        // Counted back from the time passed to the refresh, so the seeding time is exact to the
        // second.
        seed.completedAt = now - c.sinceCompletion;
        updateRow(seed);
        engine->takeCalls();
        await(manager->refreshPolicies(now));
        EXPECT_EQ(row(hash).state, c.finished ? TorrentState::finished : TorrentState::seeding) << hash;
        if (c.finished) {
            EXPECT_EQ(engine->takeCalls().front(), "pause " + hash);
        }
        // Retire it, so the next case has a seed slot.
        seed = row(hash);
        seed.state = TorrentState::error;
        updateRow(seed);
    }
}

TEST_F(DownloadPolicies, AReachedGoalRemovesOnlyAnImportedTorrent) {
    auto manager = makeManager({.removeAfterSeedGoal = true});
    await(manager->start());
    const std::string hash = hashOf('a');
    storeRow(hash, 0, TorrentState::queued, 1.0);
    await(manager->refreshPolicies(start));
    auto seed = row(hash);
    seed.uploadedBytes = 5000;
    seed.seedRatioGoal = 2.0;
    updateRow(seed);
    // 5000 bytes for a size of 1000 is a ratio of 5, beyond the goal of 2. The torrent ends as
    // finished but is kept, because importedAt is still empty.
    await(manager->refreshPolicies(start));
    EXPECT_EQ(row(hash).state, TorrentState::finished);

    seed = row(hash);
    seed.importedAt = start;
    updateRow(seed);
    engine->takeCalls();
    // The goal is judged again for a row already finished, so a late import still leads to
    // removal. The engine is told to pause once more before it removes the torrent.
    await(manager->refreshPolicies(start));
    EXPECT_FALSE(await(torrents->torrent(idOf(hash))));
    EXPECT_EQ(engine->takeCalls(), (std::vector<std::string>{"pause " + hash, "remove " + hash}));
}

}  // namespace
}  // namespace pellora::engine
