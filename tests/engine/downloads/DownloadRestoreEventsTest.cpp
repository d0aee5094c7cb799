// Restoring stored torrents at start, loading failures, resume data, stopping, and the reactions
// to the session's events.
#include <fstream>
#include <thread>

#include "engine/downloads/DownloadTestSupport.hpp"

namespace pellora::engine {
namespace {

using core::TorrentState;
using torrent::FileIndex;
using torrent::PieceIndex;
using namespace test;
namespace ev = torrent::events;

// Adds nothing to the base but a suite name. These tests make their own managers because rows must
// be in the database before start.
class DownloadRestore : public DownloadManagerFixture {};

TEST_F(DownloadRestore, StoredRowsComeBackPausedOrQueued) {
    // One stored row, the power reading at start, and what restoring should make of both. In
    // engineCall, %s stands for the hash.
    struct Case {
        char letter;
        TorrentState state;
        double progress;
        bool byUser;
        bool forBattery;
        bool onBattery;
        TorrentState after;
        std::string engineCall;  // empty: not loaded
    };
    // A user's pause survives, and the torrent is loaded paused. A battery pause lasts only if the
    // machine is still on battery: 'b' stays paused, 'c' goes on. A finished row seeds again. Row
    // 'f' shows that, with this configuration, being on battery does not pause a running download.
    const std::vector<Case> cases = {
        {'a', TorrentState::paused, 0.3, true, false, false, TorrentState::paused, "add magnet %s paused"},
        {'b', TorrentState::paused, 0.3, false, true, true, TorrentState::paused, "add magnet %s paused"},
        {'c', TorrentState::paused, 0.3, false, true, false, TorrentState::downloading, "add magnet %s"},
        {'d', TorrentState::seeding, 1.0, false, false, false, TorrentState::seeding, "add magnet %s"},
        {'e', TorrentState::finished, 1.0, false, false, false, TorrentState::seeding, "add magnet %s"},
        {'f', TorrentState::downloading, 0.5, false, false, true, TorrentState::downloading, "add magnet %s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letter);
        const std::string hash = hashOf(c.letter);
        auto stored = storeRow(hash, 0, c.state, c.progress);
        stored.pausedByUser = c.byUser;
        stored.pausedForBattery = c.forBattery;
        updateRow(stored);
        auto power = std::make_shared<FakePowerSource>(c.onBattery);
        auto manager = makeManager({}, power);
        // Drops the calls left by the stop of the case before.
        engine->takeCalls();
        await(manager->start());
        const auto restored = row(hash);
        EXPECT_EQ(restored.state, c.after);
        EXPECT_EQ(restored.pausedByUser, c.byUser);
        EXPECT_EQ(restored.pausedForBattery, c.forBattery && c.onBattery);
        std::string call = c.engineCall;
        call.replace(call.find("%s"), 2, hash);
        const auto calls = engine->takeCalls();
        // The wanted call is searched for in the list, since start may make other calls as well.
        EXPECT_NE(std::find(calls.begin(), calls.end(), call), calls.end());
        await(manager->stop());
        // Without this the next case's manager would restore this row too.
        await(torrents->remove(idOf(hash)));
    }
}

TEST_F(DownloadRestore, ARowWithoutPayloadIsLeftAndOneThatCannotLoadFailsAlone) {
    // The last argument leaves the row without a payload, so there is nothing to load it from.
    storeRow(hashOf('a'), 0, TorrentState::downloading, 0.2, std::nullopt);
    // A magnet payload that is not UTF-8 text cannot be added, the user paused it: restore fails.
    auto paused = storeRow(hashOf('b'), 1, TorrentState::paused, 0.2, std::nullopt);
    paused.pausedByUser = true;
    updateRow(paused);
    await(torrents->savePayload(idOf(hashOf('b')),
                                {core::TorrentPayload::Kind::magnet, {std::byte{0xff}, std::byte{0xfe}}}));
    // The queue finds the next one has no loadable torrent either; the one after it still starts.
    storeRow(hashOf('c'), 2, TorrentState::queued);
    // This failure comes from the engine, unlike that of 'b', whose stored payload is itself
    // unusable.
    engine->failAddsOf(hashOf('c'));
    storeRow(hashOf('d'), 3, TorrentState::queued);

    // The row without a payload still counts as downloading and takes one of the two slots.
    auto manager = makeManager({.maximumActiveDownloads = 2});
    // Row 'a' takes one slot and the paused 'b' takes none. 'c' is tried for the second slot,
    // fails and gives it back, so 'd' can start. If a failed row kept its slot, 'd' would stay
    // queued.
    await(manager->start());

    EXPECT_EQ(row(hashOf('a')).state, TorrentState::downloading);
    const auto restoreIssue = openIssue(downloadIssue::downloadRestoreFailed, hashOf('b'));
    ASSERT_TRUE(restoreIssue);
    // The name is the one storeRow builds: "Row." and the first two characters of the hash.
    EXPECT_EQ(restoreIssue->message, "Couldn't restore Row.bb: unsupportedPayload");
    EXPECT_EQ(row(hashOf('c')).state, TorrentState::error);
    const auto failed = openIssue(downloadIssue::downloadFailed, hashOf('c'));
    ASSERT_TRUE(failed);
    // The issue carries an action for trying again, while the row itself stays in the error state.
    EXPECT_EQ(failed->fixAction, "retryDownload");
    EXPECT_EQ(row(hashOf('d')).state, TorrentState::downloading);
}

TEST_F(DownloadRestore, StopStoresResumeDataOfLoadedTorrentsInOrder) {
    storeRow(hashOf('a'), 0, TorrentState::queued);
    storeRow(hashOf('b'), 1, TorrentState::queued);
    storeRow(hashOf('c'), 2, TorrentState::queued);  // waits: not loaded
    engine->failResumeDataOf(hashOf('b'));
    auto power = std::make_shared<FakePowerSource>(false);
    auto manager = makeManager({.maximumActiveDownloads = 2}, power);
    await(manager->start());
    engine->takeCalls();

    await(manager->stop());

    // One call covers the two loaded torrents; 'c' never got a slot, so it is not part of the
    // request.
    EXPECT_EQ(engine->takeCalls(), std::vector<std::string>{"saveResumeData 2"});
    EXPECT_EQ(await(torrents->payload(idOf(hashOf('a'))))->kind, core::TorrentPayload::Kind::resume);
    // A failed save leaves the old payload in place, so 'b' can still be loaded from its magnet at
    // the next start.
    EXPECT_EQ(await(torrents->payload(idOf(hashOf('b'))))->kind, core::TorrentPayload::Kind::magnet);
    EXPECT_EQ(await(torrents->payload(idOf(hashOf('c'))))->kind, core::TorrentPayload::Kind::magnet);
    const auto issue = openIssue(downloadIssue::resumeDataFailed, hashOf('b'));
    ASSERT_TRUE(issue);
    EXPECT_EQ(issue->severity, core::HealthIssue::Severity::warning);
    EXPECT_EQ(issue->message, "Couldn't save resume data for Row.bb: the disk is full");
    // Stopping also ends the power monitoring, once, and lets the machine sleep again.
    EXPECT_EQ(power->stops(), 1);
    EXPECT_EQ(sleep->last(), false);

    // Stopped: the queue does nothing, and a restart comes back from the resume data.
    await(manager->resumeByUser(idOf(hashOf('c'))));
    EXPECT_EQ(row(hashOf('c')).state, TorrentState::queued);
    // A new manager over the same database and fake engine stands for the next run of the program.
    auto restarted = makeManager({.maximumActiveDownloads = 2});
    await(restarted->start());
    const auto calls = engine->takeCalls();
    // The call says "add resume" where the first run loaded the same row with "add magnet".
    EXPECT_NE(std::find(calls.begin(), calls.end(), "add resume " + hashOf('a')), calls.end());
}

TEST_F(DownloadRestore, PeriodicResumeDataIsAskedForAndStoredFromItsEvents) {
    storeRow(hashOf('a'), 0, TorrentState::queued);
    auto manager = makeManager();
    await(manager->start());
    engine->takeCalls();
    // The periodic save parks on the clock once start has spawned it.
    while (clock->sleeperCount() == 0) std::this_thread::yield();
    // Read before the clock moves: the event could otherwise be handled first, and the target
    // would then be one too high.
    const std::uint64_t handled = handledCount();
    // Exactly the resumeDataInterval that the fixture gives to the manager.
    clock->advance(300s);
    // One torrent is loaded, so one event is expected. The payload is read only after the hook has
    // reported it as handled.
    waitUntilHandled(handled + 1);
    EXPECT_EQ(engine->takeCalls().front(), "requestResumeData 1");
    EXPECT_EQ(await(torrents->payload(idOf(hashOf('a'))))->kind, core::TorrentPayload::Kind::resume);
}

TEST_F(DownloadRestore, StallsAndRootFolders) {
    auto manager = makeManager();
    // The hash is given in capitals and the issue is found under the lower-case form, so both
    // spellings mean the same torrent. The manager was not started; these calls work without it.
    await(manager->reportStalled(idOf(std::string(40, 'A')), "No peers for 10 minutes."));
    EXPECT_TRUE(openIssue(downloadIssue::downloadStalled, hashOf('a')));
    await(manager->resolveStalled(idOf(hashOf('a'))));
    EXPECT_FALSE(openIssue(downloadIssue::downloadStalled, hashOf('a')));

    const auto file = folder.path() / "plain-file";
    // The path exists but is a file, so a check for mere existence would wrongly pass. The
    // temporary stream closes the file at the end of the statement.
    std::ofstream(file) << "x";
    EXPECT_FALSE(await(manager->validateRootFolder(file, std::string("root-1"))));
    const auto issue = openIssue(downloadIssue::missingRootFolder, "root-1");
    ASSERT_TRUE(issue);
    EXPECT_EQ(issue->message, "The download folder is missing: " + file.string());
    // A check that succeeds also closes the issue opened earlier for the same root id.
    EXPECT_TRUE(await(manager->validateRootFolder(folder.path(), std::string("root-1"))));
    EXPECT_FALSE(openIssue(downloadIssue::missingRootFolder, "root-1"));
}

// Starts each test with a running manager and one torrent already added. The hash is set when the
// fixture is constructed, so it is ready when SetUp uses it, although it is declared after the
// manager.
class DownloadEvents : public DownloadManagerFixture {
protected:
    void SetUp() override {
        manager = makeManager();
        await(manager->start());
        await(manager->add(request(hash)));
        // Clears the calls made by start and add, so a test sees just what its own events cause.
        engine->takeCalls();
    }
    std::shared_ptr<DownloadManager> manager;
    const std::string hash = hashOf('a');
};

TEST_F(DownloadEvents, StatusEventsSyncTheRowAndUploadsNeverGoDown) {
    // The event only triggers the update; progress and upload figures are read from the engine's
    // status, so that has to be set first.
    engine->setStatus(
        hash,
        {.state = torrent::TorrentState::downloading, .progress = 0.25, .payloadUploaded = 10, .allTimeUploaded = 700});
    deliver(ev::StateChanged{idOf(hash), torrent::TorrentState::downloading});
    EXPECT_DOUBLE_EQ(row(hash).progress, 0.25);
    // The all-time figure of 700 is stored, not the 10 bytes of payloadUploaded.
    EXPECT_EQ(row(hashOf('a')).uploadedBytes, 700);

    engine->setStatus(hash, {.state = torrent::TorrentState::seeding,
                             .isPaused = true,
                             .progress = 1.0,
                             .payloadUploaded = 5,
                             .allTimeUploaded = 0});
    deliver(ev::Paused{idOf(hash)});
    // The engine still reports seeding, but isPaused takes precedence over its state.
    EXPECT_EQ(row(hash).state, TorrentState::paused);
    // The engine now reports 0 and 5, both below the stored 700, and the higher value stays.
    EXPECT_EQ(row(hash).uploadedBytes, 700);

    for (const auto& [engineState, stored] : std::vector<std::pair<torrent::TorrentState, TorrentState>>{
             {torrent::TorrentState::checkingFiles, TorrentState::checking},
             {torrent::TorrentState::checkingResumeData, TorrentState::checking},
             {torrent::TorrentState::downloadingMetadata, TorrentState::downloading}}) {
        engine->setStatus(hash, {.state = engineState, .progress = 0.5});
        // Which event is sent does not matter here: it makes the manager read the status again,
        // and the engine's state is mapped to the stored one.
        deliver(ev::Checked{idOf(hash)});
        EXPECT_EQ(row(hash).state, stored);
    }
}

TEST_F(DownloadEvents, FinishedDownloadsGoToTheImporter) {
    const auto firstCompletion = start + 1min;
    setNow(firstCompletion);
    // One answer is used up for each Finished event below: first a plain refusal, then an
    // exception, then success.
    sink->script({ScriptedCompletionSink::Answer::refused, ScriptedCompletionSink::Answer::fails,
                  ScriptedCompletionSink::Answer::imported});
    deliver(ev::Finished{idOf(hash)});
    auto issue = openIssue(downloadIssue::importFailed, hash);
    ASSERT_TRUE(issue);
    // A refusal gives no reason, so it is a warning with a general text; the exception further
    // down is an error and carries its own message.
    EXPECT_EQ(issue->severity, core::HealthIssue::Severity::warning);
    EXPECT_EQ(issue->message, "Couldn't import the completed download Quiet.Harbor.2024.1080p.");
    // A failed import does not hold up the torrent, which goes on to seed.
    EXPECT_EQ(row(hash).state, TorrentState::seeding);
    EXPECT_EQ(row(hash).completedAt, firstCompletion);

    setNow(start + 2min);
    deliver(ev::Finished{idOf(hash)});
    issue = openIssue(downloadIssue::importFailed, hash);
    ASSERT_TRUE(issue);
    EXPECT_EQ(issue->severity, core::HealthIssue::Severity::error);
    EXPECT_EQ(issue->message, "Couldn't import Quiet.Harbor.2024.1080p: The library folder is read-only.");

    // Another Finished event runs the import again. Its success closes the issue and sets
    // importedAt to the current time, while completedAt keeps the time of the first event.
    deliver(ev::Finished{idOf(hash)});
    EXPECT_FALSE(openIssue(downloadIssue::importFailed, hash));
    EXPECT_EQ(row(hash).importedAt, start + 2min);
    EXPECT_EQ(row(hash).completedAt, firstCompletion);
    ASSERT_EQ(sink->completions().size(), 3u);
    // The row has been marked as imported since then, yet a completion made from it still equals
    // the first one handed over.
    EXPECT_EQ(sink->completions()[0], DownloadCompletion::from(row(hash)));
}

TEST_F(DownloadEvents, ErrorsAndHashFailuresBlocklistTheReleaseOnce) {
    deliver(ev::HashFailed{idOf(hash), PieceIndex{1}});
    deliver(ev::HashFailed{idOf(hash), PieceIndex{2}});
    auto issue = openIssue(downloadIssue::downloadHashFailed, hash);
    ASSERT_TRUE(issue);
    EXPECT_EQ(issue->message, "Torrent data failed its integrity check.");
    // Two bad pieces of one torrent give one blocklist entry, and the download goes on.
    EXPECT_EQ(await(blocklist->entries(title)).size(), 1u);
    EXPECT_EQ(row(hash).state, TorrentState::downloading);

    // The message holds a passkey in its URL. It must be taken out before the text is stored, so
    // both the row and the issue are searched for it below.
    deliver(ev::Error{idOf(hash), "tracker https://t.example/announce?passkey=s3cret said no"});
    EXPECT_EQ(engine->takeCalls().front(), "remove " + hash);
    const auto failed = row(hash);
    EXPECT_EQ(failed.state, TorrentState::error);
    // The torrent has left the engine, so its progress starts again from 0.
    EXPECT_EQ(failed.progress, 0);
    ASSERT_TRUE(failed.lastError);
    EXPECT_EQ(failed.lastError->find("s3cret"), std::string::npos);
    issue = openIssue(downloadIssue::downloadFailed, hash);
    ASSERT_TRUE(issue);
    EXPECT_EQ(issue->message.find("s3cret"), std::string::npos);
    // The release was already listed for its hash failures, and the error adds no second entry.
    EXPECT_EQ(await(blocklist->entries(title)).size(), 1u);

    // A torrent with no row (a stream's) still leaves the session and opens its issue.
    const std::string stream = hashOf('e');
    deliver(ev::Error{idOf(stream), "disk full"});
    EXPECT_TRUE(openIssue(downloadIssue::downloadFailed, stream));
    EXPECT_FALSE(await(torrents->torrent(idOf(stream))));
}

TEST_F(DownloadEvents, EventsWithoutReactionChangeNothing) {
    const auto before = row(hash);
    // deliver returns once the hook has counted all seven events, so the hook runs for events
    // without a reaction too, and the checks below cannot come too early.
    deliver({ev::MetadataReceived{idOf(hash)}, ev::PieceFinished{idOf(hash), PieceIndex{1}},
             ev::FileCompleted{idOf(hash), FileIndex{0}}, ev::FileError{idOf(hash), FileIndex{0}, "x"},
             ev::ResumeDataFailed{idOf(hash), "x"}, ev::Removed{idOf(hash)},
             ev::Listening{6881, "127.0.0.1", torrent::ListenKind::tcp}});
    // The whole row is compared, so a change to any field that takes part in the comparison would
    // show.
    EXPECT_EQ(row(hash), before);
    EXPECT_TRUE(engine->takeCalls().empty());
}

}  // namespace
}  // namespace pellora::engine
