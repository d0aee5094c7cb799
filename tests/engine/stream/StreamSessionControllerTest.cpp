/*
 * Drives a stream session controller against a scripted torrent session and a clock that moves by
 * hand, with a real stream server behind it. A test sets up what the session knows, starts or
 * attaches a stream, then publishes session events or moves the clock and lets the single
 * io_context run until it is idle. It then reads the recorded statuses, the controller's state and
 * the calls the fake session noted. Because nothing runs between these steps, time limits and
 * throttling can be checked to the exact step. Session state that decides ownership, such as an
 * existing status for the torrent, has to be set before the start.
 */
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <asio/io_context.hpp>

#include "base/async/Cancellation.hpp"
#include "base/async/ManualClock.hpp"
#include "base/async/Task.hpp"
#include "core/streaming/StreamServer.hpp"
#include "engine/stream/FixedBufferReadinessPolicy.hpp"
#include "engine/stream/StreamControllerError.hpp"
#include "engine/stream/StreamSessionController.hpp"
#include "support/FakeTorrentSession.hpp"
#include "support/RunToEnd.hpp"
#include "support/TempDir.hpp"
#include "support/TestConstants.hpp"

namespace pellora::engine {
namespace {

using namespace std::chrono_literals;
using pellora::test::drain;
using pellora::test::FakeTorrentSession;
using torrent::FileIndex;
using torrent::PieceIndex;
using torrent::TorrentID;
namespace ev = torrent::events;

// Runs the operation on the test's context until everything is idle; its value, or its failure.
template <class T>
T run(asio::io_context& context, asio::awaitable<T> operation) {
    // A void operation is wrapped in a coroutine that returns a bool, so that runToEnd has a value
    // to hand back; the bool is then dropped. The operation is passed as a parameter and moved
    // into the wrapper's frame, where it lives until it has finished.
    if constexpr (std::is_void_v<T>) {
        pellora::test::runToEnd(context, [](asio::awaitable<void> op) -> asio::awaitable<bool> {
            co_await std::move(op);
            co_return true;
        }(std::move(operation)));
    } else {
        return pellora::test::runToEnd(context, std::move(operation));
    }
}

using test::kMiB;
const TorrentID kTorrent = TorrentID::from("0123456789abcdef0123456789abcdef01234567");
const TorrentID kOther = TorrentID::from("fedcba9876543210fedcba9876543210fedcba98");
// Reads kTorrent while it is being initialised itself, so it has to stay below it: objects of one
// translation unit are initialised in the order they are written.
const std::string kMagnet = "magnet:?xt=urn:btih:" + kTorrent.hex() + "&dn=Movie";

StreamControllerConfiguration applicationConfiguration(const std::filesystem::path& folder) {
    return StreamControllerConfiguration::standard(folder);
}

// A movie: a 20 kMiB main file (pieces 0 to 19), a sample and a text file, in 1 kMiB pieces.
torrent::TorrentMetadata movieMetadata() {
    torrent::TorrentMetadata m;
    m.name = "Movie (2020)";
    m.pieceLength = static_cast<int>(kMiB);
    m.files = {{FileIndex{0}, "Movie (2020)/Movie.2020.1080p.mkv", 20 * kMiB, 0, 4},
               {FileIndex{1}, "Movie (2020)/Movie.2020.sample.mkv", kMiB, 20 * kMiB, 4},
               {FileIndex{2}, "Movie (2020)/info.txt", 1000, 21 * kMiB, 4}};
    m.totalSize = 21 * kMiB + 1000;
    // 21 full pieces and 1000 bytes more make 22: the movie has pieces 0 to 19, the sample piece
    // 20 and the text file piece 21. No piece is shared between files.
    m.pieceCount = 22;
    return m;
}

// A season pack: two episode files, the third episode as archive volumes, in 1 kMiB pieces.
torrent::TorrentMetadata packMetadata() {
    torrent::TorrentMetadata m;
    m.name = "Show.S01";
    m.pieceLength = static_cast<int>(kMiB);
    const std::vector<std::pair<std::string, std::int64_t>> files = {{"Show.S01/Show.S01E01.1080p.mkv", 10 * kMiB},
                                                                     {"Show.S01/Show.S01E02.1080p.mkv", 10 * kMiB},
                                                                     {"Show.S01/Show.S01E03.1080p.rar", 5 * kMiB},
                                                                     {"Show.S01/Show.S01E03.1080p.r00", 5 * kMiB}};
    // Each file starts where the one before it ended, which gives pieces 0 to 9, 10 to 19, 20 to
    // 24 and 25 to 29.
    std::int64_t offset = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        m.files.push_back({FileIndex{static_cast<std::int64_t>(i)}, files[i].first, files[i].second, offset, 4});
        offset += files[i].second;
    }
    m.totalSize = offset;
    // Divides without a remainder because every size above is a whole number of pieces; a size
    // that is not would need rounding up.
    m.pieceCount = static_cast<int>(offset / kMiB);
    return m;
}

core::PackSeriesContext showContext() {
    std::vector<core::PackEpisode> episodes;
    // The show has eight episodes but the pack has files for three. That lets tests tell an
    // episode the pack lacks, such as 7, from one it holds in a form that cannot be streamed,
    // which is 3.
    for (int e = 1; e <= 8; ++e) episodes.push_back({{1, e}, e, std::nullopt, std::nullopt, true});
    return core::PackSeriesContext("Show", {}, episodes, {1});
}

// Holds one controller with its fake session, server and clock. A test calls make before it uses
// the controller, and may change the session first.
class StreamSessionControllerTest : public ::testing::Test {
protected:
    // Makes the fake ready for a movie start with no piece present. One test also calls this by
    // hand, after it has replaced the session.
    void SetUp() override {
        session->setAddedID(kTorrent);
        session->setMetadata(kTorrent, movieMetadata());
        session->setHavePieces(torrent::PieceBitfield(22, {}));
    }

    void TearDown() override {
        // A test may have stopped the controller already; a second stop does nothing. The stop
        // runs here because its coroutines need the context, which is still alive at this point.
        if (controller) run(context, controller->stop({.removeTorrent = false, .deleteFiles = false}));
        run(context, server->stop());
    }

    // Can be called again in one test and then replaces the controller. Statuses recorded earlier
    // stay in the vector, so a test that compares the whole list clears it itself.
    std::shared_ptr<StreamSessionController> make(std::shared_ptr<DownloadRateMemory> rates = nullptr) {
        StreamControllerConfiguration configuration = applicationConfiguration(folder.path());
        if (rates) configuration.rateMemory = std::move(rates);
        controller = StreamSessionController::create(context.get_executor(), session, server, configuration, clock);
        // Subscribing before any start makes the recorded list begin with the first status.
        recordStatuses();
        return controller;
    }

    // The reader task takes the queue by value, so the subscription lasts as long as the task, and
    // appends to the fixture's vector by reference. It ends when the controller closes the stream,
    // which the stop tests check through statusReader.
    void recordStatuses() {
        statusReader = base::spawnTask(
            context.get_executor(),
            [](base::AsyncQueue<StreamStatus> queue, std::vector<StreamStatus>& out) -> asio::awaitable<void> {
                while (auto status = co_await queue.next()) out.push_back(*status);
            }(controller->statusUpdates(), statuses));
    }

    // Only builds the operation, which begins when it is awaited. Tests can therefore pass it to
    // run and wait for its end, or to spawnTask and act while it is pending.
    asio::awaitable<StreamHandle> startMovie() {
        return controller->start(TorrentSource::magnet(kMagnet), {.content = StreamContent::movie("Movie"),
                                                                  .mode = core::StreamMode::streamFromStart()});
    }

    StreamHandle started() { return run(context, startMovie()); }

    // Draining after the event lets the controller finish its reaction before the test goes on, so
    // each piece is handled at the clock's current time.
    void piece(int index) {
        session->publish(ev::PieceFinished{kTorrent, PieceIndex{index}});
        drain(context);
    }
    // Moving the clock makes sleepers due, and draining lets them run. Several short steps are
    // therefore not the same as one long one: a sleeper can go back to sleep between them.
    void advance(base::Clock::Duration step) {
        clock->advance(step);
        drain(context);
    }
    std::optional<StreamStatus> current() { return run(context, controller->currentStatus()); }
    std::size_t registrations() { return run(context, server->registrationCount()); }

    // Declared first and so destroyed last, after the server, the controller and the tasks that
    // were given its executor.
    asio::io_context context;
    std::shared_ptr<base::ManualClock> clock = std::make_shared<base::ManualClock>();
    // Uses the clock above it, which works because members are initialised in the order they are
    // declared.
    std::shared_ptr<FakeTorrentSession> session = FakeTorrentSession::create(clock);
    std::shared_ptr<core::StreamServer> server = core::StreamServer::create(context.get_executor());
    pellora::test::TempDir folder;
    std::shared_ptr<StreamSessionController> controller;
    std::vector<StreamStatus> statuses;
    base::Task<void> statusReader;
};

TEST_F(StreamSessionControllerTest, StartsAMovieOnItsLargestVideoFile) {
    make();
    StreamHandle handle = started();

    EXPECT_EQ(handle.torrent, kTorrent);
    EXPECT_EQ(handle.fileIndex, torrent::FileIndex{0});
    EXPECT_EQ(handle.episodes, std::vector<core::EpisodeRef>{StreamContent::movieEpisode});
    EXPECT_FALSE(handle.mapping.has_value());
    EXPECT_EQ(*handle.url.host, "127.0.0.1");
    EXPECT_TRUE(handle.url.path.ends_with("/Movie.2020.1080p.mkv")) << handle.url.path;
    EXPECT_EQ(registrations(), 1u);

    ASSERT_EQ(session->adds().size(), 1u);
    EXPECT_EQ(session->adds()[0].source, kMagnet);
    EXPECT_EQ(session->adds()[0].savePath, folder.path().string());
    // The hold gives the controller time to set priorities and deadlines before any data is
    // requested. It is released by the single startDownload call checked below.
    EXPECT_EQ(session->adds()[0].options, (torrent::AddOptions{.holdDownload = true, .sequential = true}));
    // The main file at top (6 after the shift by one), the others skipped.
    ASSERT_EQ(session->filePriorities().size(), 1u);
    EXPECT_EQ(session->filePriorities()[0][0], 6);
    EXPECT_EQ(session->filePriorities()[0][2], 0);
    EXPECT_EQ(session->startDownloads(), 1);
    // The deadlines of the tail's end were set while the torrent was still held: the torrent it
    // added downloads in order, so until the stream is ready nothing else needs one, and the rest
    // of the tail waits for the end.
    EXPECT_EQ(session->deadlineBatchesAtStartDownload(), 1u);
    const auto batches = session->deadlineBatches();
    ASSERT_FALSE(batches.empty());
    std::set<std::int64_t> firstPieces;
    for (const auto& [piece, deadline] : batches[0]) firstPieces.insert(piece);
    EXPECT_EQ(firstPieces, (std::set<std::int64_t>{19}));
    EXPECT_EQ(session->settings(), (std::vector<std::pair<std::string, std::int64_t>>{
                                       {"tick_interval", 100}, {"initial_picker_threshold", 0}}));
    EXPECT_EQ(statuses, (std::vector<StreamStatus>{StreamStatus::fetchingMetadata(), StreamStatus::findingPeers()}));

    // The handle's own subscription starts with the latest status.
    auto first = run(context, handle.status.next());
    EXPECT_EQ(first, StreamStatus::findingPeers());

    // A second start on a running stream is refused without touching it: the status list keeps its
    // two entries.
    EXPECT_THROW(run(context, startMovie()), StreamControllerError);
    EXPECT_EQ(statuses.size(), 2u);
}

TEST_F(StreamSessionControllerTest, ATorrentTheSessionHeldAlreadyGetsTheHeadsDeadlinesWithTheTails) {
    // It may not download in order, so the head cannot be left to the library.
    session->setStatus(kTorrent, torrent::TorrentStatus{});
    make();
    started();
    EXPECT_TRUE(session->adds().empty());
    const auto batches = session->deadlineBatches();
    ASSERT_FALSE(batches.empty());
    std::set<std::int64_t> firstPieces;
    for (const auto& [piece, deadline] : batches[0]) firstPieces.insert(piece);
    // With no rate known the first budget is 8 MiB: the head and tail, and the window's start.
    EXPECT_EQ(firstPieces, (std::set<std::int64_t>{0, 1, 2, 3, 4, 5, 18, 19}));
}

TEST_F(StreamSessionControllerTest, BecomesReadyWithHeadTailAndCushionAndThrottlesBuffering) {
    make();
    started();
    piece(0);  // buffering, published
    advance(50ms);
    piece(1);  // buffering 50 ms later: dropped
    advance(100ms);
    piece(2);  // 150 ms after the first: published
    // These arrive at the same clock time as piece 2. Pieces 0 to 5 then cover the bytes needed at
    // the front, yet with piece 19 missing the tail is incomplete and the stream must not be
    // ready.
    for (int p : {3, 4, 5, 18}) piece(p);
    EXPECT_FALSE(run(context, controller->isReadyToPlay()));
    piece(19);  // the tail completes: ready at once, not throttled
    EXPECT_TRUE(run(context, controller->isReadyToPlay()));

    // No duration is known, so 6600 s are assumed. One piece of twenty then lasts 6600 / 20 = 330
    // s, and three last 990 s.
    const double bitrate = 20.0 * kMiB / 6600;
    ASSERT_GE(statuses.size(), 5u);
    EXPECT_EQ(statuses[2], StreamStatus::buffering(kMiB / bitrate, kMiB));
    // Reports three pieces although piece 1 was not announced: the throttle drops the message, not
    // the progress.
    EXPECT_EQ(statuses[3], StreamStatus::buffering(3 * kMiB / bitrate, 3 * kMiB));
    EXPECT_EQ(statuses.back(), StreamStatus::ready());
    // Waiting on a stream that is already ready returns without further events.
    run(context, controller->waitUntilReady());
}

TEST_F(StreamSessionControllerTest, PlayheadAndThroughputDriveTheDeadlines) {
    make();
    // There is no deadline state before a start, and asking for it is not an error.
    EXPECT_FALSE(run(context, controller->deadlineState()));
    started();
    auto state = run(context, controller->deadlineState());
    ASSERT_TRUE(state);
    EXPECT_EQ(state->replans, 1);
    EXPECT_EQ(state->deadlines.size(), 1u);  // the tail's end first

    // A reader past the head: the window ahead of it, within the first budget of 8 MiB (no rate
    // known yet), beside the tail's end.
    run(context, controller->playheadMoved(5 * kMiB));
    state = run(context, controller->deadlineState());
    // Eight pieces from 5 to 12 and piece 19 make nine.
    EXPECT_EQ(state->deadlines.size(), 9u);

    // Twenty pieces a second lift the budget to the 32 MiB window: the whole rest of the file fits.
    torrent::TorrentStatus status;
    status.downloadRate = static_cast<int>(20 * kMiB);
    session->setStatus(kTorrent, status);
    // The new rate alone changes nothing; the finished piece is the event after which the plan
    // uses it.
    piece(0);
    state = run(context, controller->deadlineState());
    // Two seconds at 20 MiB a second would be 40 MiB, which the window cuts to 32. From piece 5
    // just fifteen pieces are left, 5 to 19, and the tail's end is among them.
    EXPECT_EQ(state->deadlines.size(), 15u);
    EXPECT_FALSE(state->deadlines.contains(torrent::PieceIndex{0}));

    // Reported offsets are clamped to the file: one before its start becomes 0, and one past its
    // end becomes the length of 20 kMiB.
    for (const auto& [offset, expected] :
         std::vector<std::pair<std::int64_t, std::int64_t>>{{5 * kMiB, 5 * kMiB}, {-5, 0}, {100 * kMiB, 20 * kMiB}}) {
        run(context, controller->playheadMoved(offset));
        EXPECT_EQ(run(context, controller->deadlineState())->playhead, expected) << offset;
    }
}

TEST_F(StreamSessionControllerTest, FirstBudgetFollowsTheRateTheLastStreamMeasured) {
    // Remembered bytes a second, and the deadlines of 1 MiB pieces a reader past the head gets
    // before any rate is measured: the tail's last piece and the window within 2 s of the rate,
    // between 1 MiB (4 pieces, the fewest) and 8 MiB.
    for (const auto& [remembered, expected] :
         std::vector<std::pair<double, std::size_t>>{{100000, 5}, {3 * kMiB, 7}, {50 * kMiB, 9}}) {
        auto rates = std::make_shared<DownloadRateMemory>();
        rates->remember(remembered);
        make(rates);
        started();
        run(context, controller->playheadMoved(5 * kMiB));
        // Two seconds at 100000 B/s are far below 1 MiB, so the least of four pieces applies: 4 +
        // 1 = 5. At 3 MiB a second the budget is 6 MiB: 6 + 1 = 7. At 50 MiB a second it is cut to
        // 8 MiB: 8 + 1 = 9.
        EXPECT_EQ(run(context, controller->deadlineState())->deadlines.size(), expected) << remembered;
        // Has to come before the session is replaced, so that this controller ends on the session
        // it was started with.
        run(context, controller->stop({.removeTorrent = false, .deleteFiles = false}));
        // A session of its own for the next start, which adds the torrent itself again.
        session = FakeTorrentSession::create(clock);
        // The new fake knows nothing of the torrent yet, so its ID, metadata and pieces are set
        // again.
        SetUp();
    }

    // A stream leaves the rate it measured, and keeps its first budget until it has measured one.
    auto rates = std::make_shared<DownloadRateMemory>();
    make(rates);
    started();
    run(context, controller->playheadMoved(5 * kMiB));
    // One piece gives no time span to measure, so the memory stays empty and the plan keeps its 8
    // MiB.
    piece(0);
    EXPECT_EQ(run(context, controller->deadlineState())->deadlines.size(), 9u);
    EXPECT_FALSE(rates->last());
    // Moves the clock without draining; the next call to piece publishes and drains at the new
    // time.
    clock->advance(std::chrono::milliseconds(500));
    piece(1);
    clock->advance(std::chrono::seconds(1));
    piece(2);
    ASSERT_TRUE(rates->last());
    EXPECT_GT(*rates->last(), 0);
}

TEST_F(StreamSessionControllerTest, ReportsAStallAfterTwentySecondsWithoutProgress) {
    struct Case {
        int peers;
        StallReason reason;
    };
    // The peer count when the stall is noticed selects the reason. The two rounds share the
    // fixture, so each cleans up after itself at the end.
    for (const Case c : {Case{3, StallReason::slowDownload}, Case{0, StallReason::noPeers}}) {
        SCOPED_TRACE(c.peers);
        statuses.clear();
        make();
        started();
        torrent::TorrentStatus status;
        status.peerCount = c.peers;
        session->setStatus(kTorrent, status);
        piece(0);
        // Nine steps of 2 s reach 18 s, still inside the limit of 20 s. The tenth step below
        // reaches it exactly, and that already counts as a stall.
        for (int i = 0; i < 9; ++i) advance(2s);
        EXPECT_EQ(current(), StreamStatus::buffering(kMiB / (20.0 * kMiB / 6600), kMiB));
        advance(2s);
        EXPECT_EQ(current(), StreamStatus::stalled(c.reason));
        EXPECT_EQ(clock->sleeperCount(), 0u);  // one stall is reported, then the watchdog ends

        // A stall is not final: the next piece brings the stream back to buffering.
        piece(1);
        EXPECT_EQ(current()->kind(), StreamStatus::Kind::buffering);
        EXPECT_EQ(clock->sleeperCount(), 1u);  // a new watchdog measures from this piece
        run(context, controller->stop({.removeTorrent = true, .deleteFiles = false}));
        controller.reset();
        // Without this the second round would find the torrent held by the session and attach to
        // it, where the first round added it.
        session->setStatus(kTorrent, std::nullopt);
    }
}

TEST_F(StreamSessionControllerTest, FinishedTorrentRestoresTheTuningOnce) {
    make();
    started();
    std::vector<StreamControllerEvent> events;
    // The queue is a parameter of the coroutine and so stays subscribed until the stream of events
    // ends; the results go to the test's vector.
    auto reader = base::spawnTask(context.get_executor(),
                                  [](base::AsyncQueue<StreamControllerEvent> queue,
                                     std::vector<StreamControllerEvent>& out) -> asio::awaitable<void> {
                                      while (auto event = co_await queue.next()) out.push_back(*event);
                                  }(controller->events(), events));
    // The other torrent's event must be ignored; otherwise the list of events below would have two
    // entries.
    session->publish(ev::Finished{kOther});
    session->publish(ev::Finished{kTorrent});
    drain(context);
    run(context, controller->stop({.removeTorrent = false, .deleteFiles = false}));
    // The last two pairs are the restored values. They are set when the torrent finishes, and the
    // stop that follows must not add them again.
    EXPECT_EQ(session->settings(),
              (std::vector<std::pair<std::string, std::int64_t>>{{"tick_interval", 100},
                                                                 {"initial_picker_threshold", 0},
                                                                 {"tick_interval", 500},
                                                                 {"initial_picker_threshold", 4}}));
    EXPECT_EQ(events, std::vector<StreamControllerEvent>{StreamControllerEvent::torrentFinished(kTorrent)});
    EXPECT_TRUE(reader.isDone());  // the stop ended the subscription
}

TEST_F(StreamSessionControllerTest, MetadataTimeoutFailsTheStartAndLeavesTheTorrentUntilStop) {
    // Without metadata the start gets as far as waiting for it, and the clock alone can end that
    // wait.
    session->forgetMetadata(kTorrent);
    make();
    run(context, controller->setMetadataTimeout(20s));
    // Spawned instead of run, because run returns when the operation has ended and the clock has
    // to move while it is pending.
    auto start = base::spawnTask(context.get_executor(), startMovie());
    drain(context);
    // One second before the limit the start must still be waiting; the next second ends it at
    // exactly 20 s.
    advance(19s);
    EXPECT_FALSE(start.isDone());
    advance(1s);
    ASSERT_TRUE(start.isDone());
    try {
        run(context, start.join());
        FAIL() << "the start should fail";
    } catch (const StreamControllerError& e) {
        EXPECT_EQ(e, StreamControllerError::metadataTimeout());
    }
    EXPECT_EQ(current(), StreamStatus::failed("Couldn't find anyone sharing this release. Try another version."));
    // A timeout is an expected failure with its own sentence and leaves no diagnostic message.
    EXPECT_TRUE(run(context, controller->diagnostics()).empty());
    // A failed start leaves the torrent in the session. Whether it goes, and its files with it, is
    // decided by the options of the later stop.
    EXPECT_TRUE(session->removals().empty());
    run(context, controller->stop({.removeTorrent = true, .deleteFiles = true}));
    EXPECT_EQ(session->removals(), (std::vector<std::pair<TorrentID, bool>>{{kTorrent, true}}));
}

TEST_F(StreamSessionControllerTest, StopDuringAPendingStartUndoesWhatTheStartRegisters) {
    make();
    // The fake records the add but does not let it return, which leaves the start waiting in the
    // middle of the call.
    session->hold(FakeTorrentSession::Call::add);
    auto start = base::spawnTask(context.get_executor(), startMovie());
    drain(context);
    ASSERT_EQ(session->adds().size(), 1u);
    // Finishes although the start is still pending. The controller has to remember these options,
    // because the torrent they apply to arrives later.
    run(context, controller->stop({.removeTorrent = true, .deleteFiles = true}));
    EXPECT_TRUE(session->removals().empty());  // nothing to remove yet

    session->release(FakeTorrentSession::Call::add);
    drain(context);
    ASSERT_TRUE(start.isDone());
    EXPECT_TRUE(base::isCancellation(start.error()));
    // The torrent that arrived after the stop is removed as the stop asked; nothing is left
    // registered and nothing more is published.
    EXPECT_EQ(session->removals(), (std::vector<std::pair<TorrentID, bool>>{{kTorrent, true}}));
    EXPECT_EQ(registrations(), 0u);
    // The start may not go on after the late add: releasing the hold would begin a download that
    // nobody wants.
    EXPECT_EQ(session->startDownloads(), 0);
    EXPECT_EQ(statuses, std::vector<StreamStatus>{StreamStatus::fetchingMetadata()});
    EXPECT_TRUE(statusReader.isDone());
}

TEST_F(StreamSessionControllerTest, StopDuringTheMetadataWaitEndsTheStartAtOnce) {
    session->forgetMetadata(kTorrent);
    make();
    auto start = base::spawnTask(context.get_executor(), startMovie());
    drain(context);
    // The single sleeper is the metadata timeout. It must be gone after the stop, or it would wake
    // up for a start that has ended.
    EXPECT_EQ(clock->sleeperCount(), 1u);
    run(context, controller->stop({.removeTorrent = true, .deleteFiles = false}));
    drain(context);
    ASSERT_TRUE(start.isDone());
    EXPECT_TRUE(base::isCancellation(start.error()));
    EXPECT_EQ(clock->sleeperCount(), 0u);
    // The pair's second value is the stop's deleteFiles, here false, so the torrent goes and its
    // files stay.
    EXPECT_EQ(session->removals(), (std::vector<std::pair<TorrentID, bool>>{{kTorrent, false}}));
    EXPECT_EQ(statuses, std::vector<StreamStatus>{StreamStatus::fetchingMetadata()});
    try {
        // A stop is reported to waiters as a cancellation, unlike a failed stream, which gives
        // them a StreamControllerError.
        run(context, controller->waitUntilReady());
        FAIL() << "a stopped stream is never ready";
    } catch (const std::system_error& e) {
        EXPECT_TRUE(base::isCancellation(e));
    }
}

TEST_F(StreamSessionControllerTest, MediaDurationReplacesTheAssumedRuntime) {
    make();
    started();
    piece(0);
    // Moves past the throttle, so that the update caused by the new duration is published and
    // current can show it.
    advance(200ms);
    run(context, controller->setMediaDuration(20.0));  // 20 kMiB in 20 s: 1 kMiB a second
    EXPECT_EQ(current(), StreamStatus::buffering(1.0, kMiB));
    advance(200ms);
    run(context, controller->setMediaDuration(0));  // unknown again: 110 minutes assumed
    // Back to the assumed 6600 s, one piece lasts 330 s again. A duration of 0 must not be used as
    // a divisor.
    EXPECT_EQ(current(), StreamStatus::buffering(kMiB / (20.0 * kMiB / 6600), kMiB));
}

TEST_F(StreamSessionControllerTest, ATorrentTheSessionHoldsIsAttachedAndNeverRemoved) {
    // A managed download that skips the sample: the stream's own priorities last only while it runs.
    torrent::TorrentMetadata download = movieMetadata();
    // Three different priorities, so that a restore which mixes up files or falls back to a
    // default would be noticed.
    download.files[0].priority = 4;
    download.files[1].priority = 0;
    download.files[2].priority = 1;
    session->setMetadata(kTorrent, download);
    torrent::TorrentStatus status;
    status.hasMetadata = true;
    session->setStatus(kTorrent, status);
    // Whatever the magnet's form, the session's answer to the add decides what the stream owns.
    const std::string magnet = "magnet:?xt.1=urn:btih:" + kTorrent.hex();
    make();
    StreamHandle handle =
        run(context, controller->start(TorrentSource::magnet(magnet), {.content = StreamContent::movie("Movie"),
                                                                       .mode = core::StreamMode::streamFromStart()}));
    EXPECT_EQ(handle.torrent, kTorrent);
    EXPECT_TRUE(session->adds().empty());
    EXPECT_EQ(statuses, (std::vector<StreamStatus>{StreamStatus::fetchingMetadata(), StreamStatus::findingPeers()}));
    ASSERT_EQ(session->filePriorities().size(), 1u);
    // Compares against the download's own list to show that the stream really changed the
    // priorities; otherwise the restore below would prove nothing.
    EXPECT_NE(session->filePriorities().back(), (std::vector<std::uint8_t>{4, 0, 1}));
    run(context, controller->stop({.removeTorrent = true, .deleteFiles = true}));
    // The stop asked for removal, but the stream did not add this torrent and so may not remove
    // it.
    EXPECT_TRUE(session->removals().empty());
    EXPECT_EQ(registrations(), 0u);
    EXPECT_GE(session->clearAllCount(), 1);
    ASSERT_EQ(session->filePriorities().size(), 2u);
    // The second and last priority change puts the download's list back, file by file.
    EXPECT_EQ(session->filePriorities().back(), (std::vector<std::uint8_t>{4, 0, 1}));
}

TEST_F(StreamSessionControllerTest, AFileDeletedBeforeItsFirstReadFailsTheStreamWithASentence) {
    session->setHavePieces(torrent::PieceBitfield(22, {0xff, 0xff, 0x3f}));
    make();
    const StreamHandle handle = started();
    // Readiness comes from the reported pieces and does not look at the disk, so the stream is
    // ready although the file is missing.
    ASSERT_TRUE(current() && current()->isReady());
    // Nothing is on disk under the save folder: the download's file is gone.
    const std::string url = handle.url.toString();
    const auto tokenStart = url.find('/', std::string("http://").size()) + 1;
    const std::string token = url.substr(tokenStart, url.find('/', tokenStart) - tokenStart);
    auto entry = run(context, server->lookup(token, base::Uuid::random()));
    ASSERT_TRUE(entry);
    // Reads through the server's own entry, as a player's request would. The first read finds no
    // file and throws to its caller; the controller learns of it too and fails the stream.
    EXPECT_THROW(run(context, entry->source->read(0, 4096)), core::StreamSourceError);
    drain(context);
    const auto status = current();
    ASSERT_TRUE(status);
    // Gives a null pointer when the status is of another kind, hence the assertion before the
    // message is read.
    const auto* failed = status->as<StreamStatus::Failed>();
    ASSERT_TRUE(failed);
    // Looks for a part of the sentence, so the rest of its wording may change.
    EXPECT_NE(failed->message.find("can no longer be read"), std::string::npos);
    EXPECT_FALSE(run(context, controller->isReadyToPlay()));
}

TEST_F(StreamSessionControllerTest, AFailedAttemptOnAHeldTorrentNeverRemovesIt) {
    session->setMetadata(kTorrent, packMetadata());
    // Marks the torrent as held before the start, which is what protects it from the stop below.
    session->setStatus(kTorrent, torrent::TorrentStatus{});
    session->setHavePieces(torrent::PieceBitfield(30, {}));
    make();
    const core::EpisodeRef missing{1, 3};  // archive volumes only: nothing to stream
    try {
        const std::string magnet = "magnet:?xt.1=urn:btih:" + kTorrent.hex();
        run(context, controller->start(TorrentSource::magnet(magnet), {.content = StreamContent::series(showContext()),
                                                                       .startEpisode = missing,
                                                                       .mode = core::StreamMode::streamFromStart()}));
        FAIL() << "the start should fail";
    } catch (const StreamControllerError&) {
    }
    // Ownership must be known even when the start failed, or this stop would delete a download the
    // stream did not add.
    run(context, controller->stop({.removeTorrent = true, .deleteFiles = true}));
    EXPECT_TRUE(session->removals().empty());
    EXPECT_TRUE(session->adds().empty());
}

TEST_F(StreamSessionControllerTest, FatalEventsFailOnceAndKeepTheirMessages) {
    make();
    started();
    // Events carry the torrent they belong to; an error or a removal of another torrent leaves the
    // status as it was.
    session->publish(ev::Error{kOther, "other torrent"});
    session->publish(ev::Removed{kOther});
    drain(context);
    EXPECT_EQ(current(), StreamStatus::findingPeers());

    session->publish(ev::Error{kTorrent, "tracker said passkey=abc123 is wrong"});
    session->publish(ev::Error{kTorrent, "disk"});
    session->publish(ev::Removed{kTorrent});
    drain(context);
    // The viewer gets a general sentence, while the session's own text goes to the diagnostics.
    EXPECT_EQ(current(), StreamStatus::failed("The download ran into a problem. Try another version."));
    EXPECT_EQ(run(context, controller->diagnostics()),
              (std::vector<std::string>{"tracker said passkey=REDACTED is wrong", "disk"}));
    // Three fatal events lead to one terminal status: the first one decides, and the removal does
    // not replace its sentence.
    EXPECT_EQ(std::count_if(statuses.begin(), statuses.end(), [](const auto& s) { return s.isTerminal(); }), 1);
    piece(0);
    EXPECT_TRUE(current()->isTerminal());  // failed is final
}

TEST_F(StreamSessionControllerTest, RemovedWhileReadyFails) {
    // Every piece is present, so the start goes straight to ready without any piece event.
    session->setHavePieces(torrent::PieceBitfield(22, {0xff, 0xff, 0xff}));
    make();
    started();
    EXPECT_EQ(current(), StreamStatus::ready());
    EXPECT_EQ(clock->sleeperCount(), 0u);  // complete on disk: no watchdog
    session->publish(ev::Removed{kTorrent});
    drain(context);
    EXPECT_EQ(current(), StreamStatus::failed("This download was removed."));
    // Having been ready once does not help: after the failure a waiter gets the error.
    EXPECT_THROW(run(context, controller->waitUntilReady()), StreamControllerError);
}

TEST_F(StreamSessionControllerTest, CompletedFilesBecomeEventsReplayedToLateSubscribers) {
    make();
    started();
    session->publish(ev::FileCompleted{kTorrent, FileIndex{0}});
    session->publish(ev::FileCompleted{kTorrent, FileIndex{2}});
    // A failed hash check is not passed on as an event, so the expected list has two entries.
    session->publish(ev::HashFailed{kTorrent, PieceIndex{7}});
    drain(context);
    std::vector<StreamControllerEvent> late;
    // Subscribes after the events were published, so what it receives comes from the replay.
    auto reader = base::spawnTask(context.get_executor(),
                                  [](base::AsyncQueue<StreamControllerEvent> queue,
                                     std::vector<StreamControllerEvent>& out) -> asio::awaitable<void> {
                                      while (auto event = co_await queue.next()) out.push_back(*event);
                                  }(controller->events(), late));
    drain(context);
    // The movie file carries the movie's episode. The text file belongs to no episode and has an
    // empty list, but is reported all the same.
    EXPECT_EQ(
        late,
        (std::vector<StreamControllerEvent>{
            StreamControllerEvent::fileCompleted(kTorrent, torrent::FileIndex{0}, "Movie (2020)/Movie.2020.1080p.mkv",
                                                 {StreamContent::movieEpisode}),
            StreamControllerEvent::fileCompleted(kTorrent, torrent::FileIndex{2}, "Movie (2020)/info.txt", {})}));
}

TEST_F(StreamSessionControllerTest, AdvanceRegistersAgainAndStopRevokesEveryToken) {
    make();
    // There is no torrent to move within before the start, so even the movie's own episode is
    // refused.
    EXPECT_THROW(run(context, controller->advance(StreamContent::movieEpisode)), StreamControllerError);
    started();
    try {
        run(context, controller->advance({1, 2}));
        FAIL();
    } catch (const StreamControllerError& e) {
        EXPECT_EQ(e, StreamControllerError::episodeNotInPack({1, 2}));
    }
    StreamHandle again = run(context, controller->advance(StreamContent::movieEpisode));
    EXPECT_EQ(again.fileIndex, torrent::FileIndex{0});
    // Moving to the episode that is already playing still makes a new registration, and the
    // earlier one stays valid beside it until the stop.
    EXPECT_EQ(registrations(), 2u);
    run(context, controller->stop({.removeTorrent = false, .deleteFiles = false}));
    EXPECT_EQ(registrations(), 0u);
    // The options of the first stop stand: this one asks for removal and nothing is removed.
    run(context, controller->stop({.removeTorrent = true, .deleteFiles = true}));  // a second stop does nothing
    EXPECT_TRUE(session->removals().empty());
}

TEST_F(StreamSessionControllerTest, SeasonPackStartsAtItsFirstEpisodeAndMovesBetweenEpisodes) {
    session->setMetadata(kTorrent, packMetadata());
    session->setHavePieces(torrent::PieceBitfield(30, {}));
    make();
    // Without an episode the controller picks the first one the pack holds; the tests below then
    // move on from there.
    const auto startPack = [&](std::optional<core::EpisodeRef> episode) {
        return controller->start(TorrentSource::magnet(kMagnet), {.content = StreamContent::series(showContext()),
                                                                  .startEpisode = episode,
                                                                  .mode = core::StreamMode::streamFromStart(),
                                                                  .peers = {{"127.0.0.1", 6881}}});
    };
    StreamHandle handle = run(context, startPack(std::nullopt));
    EXPECT_EQ(handle.episodes, (std::vector<core::EpisodeRef>{{1, 1}}));
    EXPECT_EQ(handle.fileIndex, torrent::FileIndex{0});
    ASSERT_TRUE(handle.mapping);
    EXPECT_EQ(session->peers(), (std::vector<std::pair<std::string, std::int64_t>>{{"127.0.0.1", 6881}}));
    ASSERT_EQ(session->filePriorities().size(), 1u);
    EXPECT_EQ(session->filePriorities()[0][0], 6);
    const std::vector<std::uint8_t> priorities = session->filePriorities()[0];
    // The highest value stays one below the top for each file, not just for the one that is
    // playing.
    for (const auto priority : priorities) {
        EXPECT_LE(priority, 6);  // one below the plan's priority, never top
    }

    StreamHandle second = run(context, controller->advance({1, 2}));
    EXPECT_EQ(second.fileIndex, torrent::FileIndex{1});
    EXPECT_EQ(second.episodes, (std::vector<core::EpisodeRef>{{1, 2}}));
    EXPECT_EQ(run(context, controller->currentEpisodes()), (std::vector<core::EpisodeRef>{{1, 2}}));
    // The first episode's registration stays when the second one starts, so a player still reading
    // it is not cut off.
    EXPECT_EQ(registrations(), 2u);
    // Gives an empty optional when the advance succeeds, so a missing failure shows up as a failed
    // comparison.
    const auto failureOf = [&](core::EpisodeRef episode) {
        try {
            run(context, controller->advance(episode));
        } catch (const StreamControllerError& e) {
            return std::optional<StreamControllerError>(e);
        }
        return std::optional<StreamControllerError>();
    };
    EXPECT_EQ(failureOf({1, 9}), StreamControllerError::episodeNotInPack({1, 9}));
    // Episode 3 is in the pack as archive volumes, so it gets a different error from episode 9,
    // which has no file.
    EXPECT_EQ(failureOf({1, 3}), StreamControllerError::archiveStreamingUnsupported());
    const auto before = statuses.size();
    EXPECT_EQ(failureOf({1, 9}), StreamControllerError::episodeNotInPack({1, 9}));
    EXPECT_EQ(statuses.size(), before);  // an advance that fails publishes nothing
}

TEST_F(StreamSessionControllerTest, StartEpisodeOutsideThePackFailsWithItsSentence) {
    session->setMetadata(kTorrent, packMetadata());
    make();
    try {
        // Episode 7 belongs to the show but no file of the pack matches it, so the start fails
        // once the metadata has been read.
        run(context, controller->start(TorrentSource::magnet(kMagnet), {.content = StreamContent::series(showContext()),
                                                                        .startEpisode = core::EpisodeRef{1, 7},
                                                                        .mode = core::StreamMode::streamFromStart()}));
        FAIL() << "the start should fail";
    } catch (const StreamControllerError& e) {
        EXPECT_EQ(e, StreamControllerError::episodeNotInPack({1, 7}));
    }
    // Unlike an advance that fails, a start that fails publishes its sentence, since no stream is
    // left to keep showing.
    EXPECT_EQ(current(), StreamStatus::failed("This release doesn't include S01E07."));
    EXPECT_EQ(registrations(), 0u);
}

TEST_F(StreamSessionControllerTest, AttachStreamsATorrentOfTheSessionAndLeavesItThere) {
    // Attaching needs a torrent the session already knows; this status provides it.
    session->setStatus(kTorrent, torrent::TorrentStatus{});
    session->setHavePieces(torrent::PieceBitfield(22, {0xff, 0xff, 0xff}));
    make();
    StreamHandle handle = run(context, controller->attach(kTorrent, {.content = StreamContent::movie("Movie"),
                                                                     .mode = core::StreamMode::streamFromStart()}));
    EXPECT_EQ(handle.fileIndex, torrent::FileIndex{0});
    EXPECT_TRUE(session->adds().empty());
    EXPECT_EQ(session->startDownloads(), 1);  // the hold is released all the same
    // The stream passes through the same first statuses as a start and is then ready without any
    // buffering in between.
    EXPECT_EQ(statuses, (std::vector<StreamStatus>{StreamStatus::fetchingMetadata(), StreamStatus::findingPeers(),
                                                   StreamStatus::ready()}));
    EXPECT_EQ(clock->sleeperCount(), 0u);  // complete on disk: no watchdog
    run(context, controller->stop({.removeTorrent = true, .deleteFiles = true}));
    EXPECT_TRUE(session->removals().empty());
}

TEST_F(StreamSessionControllerTest, AttachToAnUnknownTorrentFailsAsAnEngineError) {
    make();
    try {
        // The session was told nothing about kOther, so the attach finds no torrent to stream.
        run(context, controller->attach(kOther, {.content = StreamContent::movie("Movie"),
                                                 .mode = core::StreamMode::streamFromStart()}));
        FAIL() << "the attach should fail";
    } catch (const StreamControllerError& e) {
        EXPECT_EQ(e.kind(), StreamControllerError::Kind::engine);
    }
    ASSERT_TRUE(current());
    EXPECT_TRUE(current()->isTerminal());
    // An engine failure leaves one message in the diagnostics, unlike the metadata timeout, which
    // leaves none.
    EXPECT_EQ(run(context, controller->diagnostics()).size(), 1u);
    // The failed attach must not leave the requested ID behind as if it were bound.
    EXPECT_FALSE(run(context, controller->torrentID()));
}

TEST_F(StreamSessionControllerTest, TheShortLastPieceCountsOnlyItsBytes) {
    // 10 kMiB in 4 kMiB pieces: the last piece holds 2 kMiB.
    torrent::TorrentMetadata m;
    m.name = "Movie";
    m.pieceLength = static_cast<int>(4 * kMiB);
    m.totalSize = 10 * kMiB;
    // Two full pieces and a half-filled one: 4 + 4 + 2 = 10 kMiB.
    m.pieceCount = 3;
    m.files = {{FileIndex{0}, "Movie/Movie.2020.mkv", 10 * kMiB, 0, 4}};
    session->setMetadata(kTorrent, m);
    session->setHavePieces(torrent::PieceBitfield(3, {}));
    make();
    started();
    // Before the first piece there is nothing to measure, and the answer is 0.
    EXPECT_EQ(run(context, controller->measuredThroughput()), 0.0);
    piece(2);
    advance(500ms);
    piece(0);
    // 2 kMiB and 4 kMiB within half a second give 12 kMiB a second. Counting the last piece as
    // full would give 8 / 0.5 = 16.
    EXPECT_DOUBLE_EQ(run(context, controller->measuredThroughput()), 6.0 * kMiB / 0.5);
}

}  // namespace
}  // namespace pellora::engine
