/*
 * Exercises the SQL torrent store against an in-memory database that the fixture builds afresh for
 * each test. Most tests write through the repository and read back through it, running each
 * asynchronous call to its end before the next, so the expected values depend on call order.
 * Torrent rows come first: payloads need one, and removing a torrent also takes its payload and
 * stream sessions. The repository reads time from the fixture's clock, which tests advance to tell
 * one write from the next. The last test runs on its own io_context, because there a change stream
 * and the writes must alternate inside one coroutine.
 */
#include <chrono>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <gtest/gtest.h>

#include "core/library/SqlLibraryRepository.hpp"
#include "core/records/SqlTorrentRepository.hpp"
#include "core/records/db/DatabaseError.hpp"
#include "support/LibraryTestSupport.hpp"

namespace pellora::core {
namespace {

using std::chrono::minutes;
using test::runToEnd;

const std::string kHash = "0123456789abcdef0123456789abcdef01234567";
const base::InfoHash kId = base::InfoHash::from(kHash);
const base::InfoHash kUpperId = base::InfoHash::from("0123456789ABCDEF0123456789ABCDEF01234567");

// Members initialise in declaration order, and that order matters: the repository takes the
// database and the clock's function, and the title initialiser writes to the database, so both
// must come after what they use.
struct TorrentRepositoryTest : ::testing::Test {
    AppDatabase database = AppDatabase::inMemory();
    test::TestClock clock;
    SqlTorrentRepository repository{database, clock.function()};
    base::Date t0 = test::day(2025, 5, 1, 9);
    // Stores a real title first, since the torrents and sessions built below carry its id.
    base::Uuid title = [this] {
        SqlLibraryRepository library(database);
        return runToEnd(library.add(test::makeTitle(TitleKind::movie, "Quiet Harbor"), {})).id;
    }();

    // The minute offset moves addedAt alone, which is what the ordering tests vary; createdAt and
    // updatedAt stay at t0.
    Torrent torrent(const std::string& hash, int addedMinute, TorrentState state = TorrentState::downloading,
                    bool streaming = false) {
        return Torrent{.infoHash = base::InfoHash::from(hash),
                       .name = "Quiet.Harbor",
                       .state = state,
                       .savePath = "/tmp/d",
                       .titleId = title,
                       .isStreaming = streaming,
                       .addedAt = t0 + minutes(addedMinute),
                       .createdAt = t0,
                       .updatedAt = t0};
    }
    // Shortens each hash to its first two hex digits and keeps the list order, so one comparison
    // checks both membership and sorting.
    std::vector<std::string> hashes(const std::vector<Torrent>& list) {
        std::vector<std::string> out;
        for (const auto& t : list) out.push_back(t.infoHash.hex().substr(0, 2));
        return out;
    }
};

// Upper- and lower-case text of one hash make one value, so both reach the one row.
TEST_F(TorrentRepositoryTest, EveryWrittenFormOfAHashKeysTheOneRow) {
    runToEnd(repository.upsert(torrent(kHash, 0)));
    auto stored = runToEnd(repository.torrent(kUpperId));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->updatedAt, *clock.current);
    // Same hash in capitals, but added a minute later: the existing row must be overwritten,
    // leaving one row with the lower-case hash and addedAt at t0 plus 1 minute.
    runToEnd(repository.upsert(torrent("0123456789ABCDEF0123456789ABCDEF01234567", 1)));
    const auto all = runToEnd(repository.torrents(std::nullopt));
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].infoHash.hex(), kHash);
    EXPECT_EQ(all[0].addedAt, t0 + minutes(1));
}

TEST_F(TorrentRepositoryTest, CompletedAtIsSetOnceByProgress) {
    auto t = torrent(kHash, 0);
    // Both values are set before any progress report, to show what a report replaces (the error)
    // and what it must leave alone (the uploaded bytes).
    t.lastError = "stalled";
    t.uploadedBytes = 77;
    runToEnd(repository.upsert(t));
    // Half done and in error is not completion, so completedAt stays empty while the new error
    // text replaces "stalled".
    runToEnd(repository.updateProgress(kId, 0.5, TorrentState::error, "boom"));
    EXPECT_EQ(runToEnd(repository.torrent(kId))->completedAt, std::nullopt);
    EXPECT_EQ(runToEnd(repository.torrent(kId))->lastError, "boom");

    clock.advance(minutes(1));
    // Copied now because the clock moves on in the loop below, while completedAt has to stay at
    // this moment.
    const base::Date finishedAt = *clock.current;
    runToEnd(repository.updateProgress(kId, 1.0, TorrentState::finished, std::nullopt));
    auto stored = *runToEnd(repository.torrent(kId));
    EXPECT_EQ(stored.completedAt, finishedAt);
    EXPECT_EQ(stored.updatedAt, finishedAt);
    // Passing no error clears the stored one; it does not mean "keep the old text".
    EXPECT_EQ(stored.lastError, std::nullopt);
    EXPECT_EQ(stored.uploadedBytes, 77);
    // Later reports, a minute apart, drop progress to 0.9 and pass through three states, ending in
    // finished again. None may move or clear the first completion time.
    for (auto state : {TorrentState::seeding, TorrentState::downloading, TorrentState::finished}) {
        clock.advance(minutes(1));
        runToEnd(repository.updateProgress(kId, 0.9, state, std::nullopt));
        EXPECT_EQ(runToEnd(repository.torrent(kId))->completedAt, finishedAt);
    }
    // Progress for an unknown hash is quietly ignored, unlike update, which throws notFound for a
    // missing row.
    EXPECT_NO_THROW(runToEnd(repository.updateProgress(base::InfoHash::from(std::string(40, 'f')), 1,
                                                       TorrentState::finished, std::nullopt)));
}

TEST_F(TorrentRepositoryTest, ListsAndManagedDownloads) {
    // Insertion order differs from the added minutes (aa 2, bb 1, cc 3, dd 0), so a list in
    // insertion order would fail the checks below.
    runToEnd(repository.upsert(torrent("aa" + kHash.substr(2), 2)));
    runToEnd(repository.upsert(torrent("bb" + kHash.substr(2), 1)));
    runToEnd(repository.upsert(torrent("cc" + kHash.substr(2), 3, TorrentState::error)));
    runToEnd(repository.upsert(torrent("dd" + kHash.substr(2), 0, TorrentState::downloading, true)));
    // No filter returns every state, newest first by addedAt: minutes 3, 2, 1, 0.
    EXPECT_EQ(hashes(runToEnd(repository.torrents(std::nullopt))), (std::vector<std::string>{"cc", "aa", "bb", "dd"}));
    // An empty filter list matches nothing, whereas an absent filter matches everything; callers
    // must not mix the two up.
    EXPECT_TRUE(runToEnd(repository.torrents(std::vector<TorrentState>{})).empty());
    EXPECT_EQ(hashes(runToEnd(repository.torrents(std::vector{TorrentState::error}))),
              (std::vector<std::string>{"cc"}));
    // Managed downloads run the other way, oldest first: bb at minute 1, then aa at minute 2. The
    // failed cc and the streaming dd are left out.
    EXPECT_EQ(hashes(runToEnd(repository.managedDownloads())), (std::vector<std::string>{"bb", "aa"}));
    // inFlight gives the same selection and order, narrowed to one title; an unknown title yields
    // an empty list.
    EXPECT_EQ(hashes(runToEnd(repository.inFlight(title))), (std::vector<std::string>{"bb", "aa"}));
    EXPECT_TRUE(runToEnd(repository.inFlight(base::Uuid::random())).empty());
}

TEST_F(TorrentRepositoryTest, PayloadIsReplacedAndRemovedWithTheTorrent) {
    // A payload cannot be stored before its torrent row exists.
    EXPECT_THROW(runToEnd(repository.savePayload(kId, TorrentPayload::magnet("magnet:?xt=urn:btih:x"))), DatabaseError);
    runToEnd(repository.upsert(torrent(kHash, 0)));
    runToEnd(repository.savePayload(kId, TorrentPayload::magnet("magnet:?xt=urn:btih:x")));
    EXPECT_EQ(runToEnd(repository.payload(kId)), TorrentPayload::magnet("magnet:?xt=urn:btih:x"));
    // A zero byte and 0xff show that the payload is kept as raw bytes: treating it as text could
    // cut it at the zero or reject the 0xff.
    const TorrentPayload resume{TorrentPayload::Kind::resume, {std::byte{0}, std::byte{0xff}, std::byte{'d'}}};
    runToEnd(repository.savePayload(kUpperId, resume));
    EXPECT_EQ(runToEnd(repository.payload(kId)), resume);

    // Writes past the repository to plant a kind it does not know. Reading it back must give no
    // payload instead of throwing.
    runToEnd(database.writer()->write(
        [](SqlConnection& c) { c.cached("UPDATE torrentPayload SET kind = 'strange'").run(); }));
    EXPECT_EQ(runToEnd(repository.payload(kId)), std::nullopt);

    const auto session = StreamSession{.id = base::Uuid::random(),
                                       .infoHash = kId,
                                       .titleId = title,
                                       .startedAt = t0,
                                       .createdAt = t0,
                                       .updatedAt = t0};
    // Adds a dependent session so that the removal below has more than the torrent row to take
    // away.
    runToEnd(repository.save(session));
    EXPECT_EQ(runToEnd(repository.sessions(kId)).size(), 1u);
    runToEnd(repository.remove(kId));
    EXPECT_EQ(runToEnd(repository.torrent(kId)), std::nullopt);
    EXPECT_EQ(runToEnd(repository.payload(kId)), std::nullopt);
    EXPECT_TRUE(runToEnd(repository.sessions(kId)).empty());
    // Removing a torrent that is already gone must not throw.
    runToEnd(repository.remove(kId));
}

TEST_F(TorrentRepositoryTest, UpdateNeedsTheRow) {
    auto t = torrent(kHash, 0);
    // Caught by hand instead of with EXPECT_THROW because the error's kind is checked too;
    // ADD_FAILURE covers the case where nothing is thrown.
    try {
        runToEnd(repository.update(t));
        ADD_FAILURE() << "update of a missing row succeeded";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.kind(), DatabaseError::Kind::notFound);
    }
    runToEnd(repository.upsert(t));
    t.name = "Renamed";
    runToEnd(repository.update(t));
    EXPECT_EQ(runToEnd(repository.torrent(kId))->name, "Renamed");
}

TEST_F(TorrentRepositoryTest, ObserveFollowsEveryWrite) {
    // Values are built outside the coroutine: GCC 12 mishandles braced lists inside one.
    const Torrent t = torrent(kHash, 0);
    Torrent renamed = t;
    renamed.name = "Renamed";
    // Opened before the first write, so its first value is the empty table and each later one
    // follows a change.
    auto stream = repository.observeTorrents();
    asio::io_context io;
    bool done = false;
    const base::InfoHash hash = kId;  // named: GCC 12 destroys a braced co_await argument twice
    // The lambda captures locals by reference, which holds because io.run() finishes before they
    // go out of scope.
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            EXPECT_TRUE((co_await stream.next()).value().empty());
            // Each write is followed by a wait for its value before the next write, so every
            // change is seen on its own and two cannot merge into one.
            co_await repository.upsert(t);
            EXPECT_EQ((co_await stream.next()).value().size(), 1u);
            co_await repository.update(renamed);
            EXPECT_EQ((co_await stream.next()).value().at(0).name, "Renamed");
            co_await repository.updateProgress(hash, 0.25, TorrentState::downloading, std::nullopt);
            EXPECT_EQ((co_await stream.next()).value().at(0).progress, 0.25);
            co_await repository.remove(hash);
            EXPECT_TRUE((co_await stream.next()).value().empty());
            done = true;
        },
        asio::detached);
    io.run();
    // A detached coroutine drops its exception, so this flag is what shows that the body ran to
    // its last line.
    EXPECT_TRUE(done);
}

}  // namespace
}  // namespace pellora::core
