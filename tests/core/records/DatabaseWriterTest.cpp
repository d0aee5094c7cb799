/*
 * Covers the object through which SQLite jobs run, both with calls that block and with awaitables.
 * On a file, several reads can run beside one write; in memory, reads and writes share one
 * connection and one thread. Where jobs have to overlap, latches force it instead of sleeps, so a
 * design that ran them one after another would hang and not pass by luck. The last two tests look
 * at the set of changed tables that a connection gathers from its commits and hands over on
 * request.
 */
#include "core/records/db/DatabaseWriter.hpp"

#include <atomic>
#include <latch>
#include <memory>
#include <optional>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <gtest/gtest.h>

#include "core/records/AppDatabase.hpp"
#include "core/records/db/DatabaseError.hpp"
#include "support/TempDir.hpp"

namespace pellora::core {
namespace {

// SQLite picks `id` when an insert leaves it out, while a repeated explicit `id` breaks the
// primary key; the rollback test relies on both.
std::shared_ptr<DatabaseWriter> openTable(const std::filesystem::path& file) {
    auto writer = DatabaseWriter::openPool(file, AppDatabase::connectionOptions());
    writer->writeNow([](SqlConnection& c) { c.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)"); });
    return writer;
}

// Has the signature of a job, so tests hand it directly to `readNow` or `read`.
std::int64_t countRows(SqlConnection& c) {
    auto& s = c.cached("SELECT count(*) FROM t");
    s.step();
    return s.columnInt64(0);
}

TEST(DatabaseWriter, ReadDuringWriteSeesTheLastCommit) {
    test::TempDir dir;
    auto writer = openTable(dir / "db.sqlite");
    writer->writeNow([](SqlConnection& c) { c.cached("INSERT INTO t (v) VALUES (?)").bindAll("first").run(); });

    // `inserted` tells the test that the second row exists but is not committed; `readDone` keeps
    // the transaction open until the read is over.
    std::latch inserted(1);
    std::latch readDone(1);
    std::thread writing([&] {
        writer->writeNow([&](SqlConnection& c) {
            c.cached("INSERT INTO t (v) VALUES (?)").bindAll("second").run();
            inserted.count_down();
            readDone.wait();  // hold the transaction open while the reader looks
        });
    });
    inserted.wait();
    // Only "first" is committed here, so the answer is 1. If reads waited for the writer, this
    // call would never return.
    EXPECT_EQ(writer->readNow(countRows), 1);
    readDone.count_down();
    writing.join();
    // The join guarantees that the write has committed, so the second row now counts.
    EXPECT_EQ(writer->readNow(countRows), 2);
}

TEST(DatabaseWriter, ReadersRunConcurrently) {
    test::TempDir dir;
    auto writer = openTable(dir / "db.sqlite");
    // Each read waits for all five to be running at once; this only finishes with five readers.
    std::latch allRunning(DatabaseWriter::kDefaultMaxReaders);
    std::vector<std::thread> threads;
    std::atomic<int> done{0};
    for (std::size_t i = 0; i < DatabaseWriter::kDefaultMaxReaders; ++i) {
        threads.emplace_back([&] {
            writer->readNow([&](SqlConnection& c) {
                allRunning.arrive_and_wait();
                return countRows(c);
            });
            ++done;
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    // The literal pins the default as well: changing `kDefaultMaxReaders` means changing this
    // number.
    EXPECT_EQ(done.load(), 5);
}

TEST(DatabaseWriter, FailedWriteRollsBackEverything) {
    test::TempDir dir;
    auto writer = openTable(dir / "db.sqlite");
    // Two inserts succeed before the third repeats `id` 1. The count of 0 below shows that those
    // two are undone as well.
    EXPECT_THROW(writer->writeNow([](SqlConnection& c) {
        c.cached("INSERT INTO t (v) VALUES (?)").bindAll("lost").run();
        c.cached("INSERT INTO t (id, v) VALUES (?, ?)").bindAll(1, "dup").run();
        c.cached("INSERT INTO t (id, v) VALUES (?, ?)").bindAll(1, "dup").run();  // primary key conflict
    }),
                 DatabaseError);
    EXPECT_EQ(writer->readNow(countRows), 0);
    // The writer is usable again afterwards.
    writer->writeNow([](SqlConnection& c) { c.cached("INSERT INTO t (v) VALUES (?)").bindAll("kept").run(); });
    EXPECT_EQ(writer->readNow(countRows), 1);
}

TEST(DatabaseWriter, ReadsCannotWrite) {
    test::TempDir dir;
    auto writer = openTable(dir / "db.sqlite");
    // The same insert would succeed in `writeNow`; it fails here because it comes in as a read.
    EXPECT_THROW(writer->readNow([](SqlConnection& c) { c.execute("INSERT INTO t (v) VALUES ('x')"); }), DatabaseError);
}

TEST(DatabaseWriter, AwaitablesResumeOnTheCallersExecutor) {
    test::TempDir dir;
    auto writer = openTable(dir / "db.sqlite");
    asio::io_context io;
    std::thread::id ioThread;
    std::vector<std::thread::id> resumedOn;
    std::int64_t count = -1;
    std::string error;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            co_await writer->write(
                [](SqlConnection& c) { c.cached("INSERT INTO t (v) VALUES (?)").bindAll("a").run(); });
            resumedOn.push_back(std::this_thread::get_id());
            count = co_await writer->read(countRows);
            resumedOn.push_back(std::this_thread::get_id());
            try {
                // The exception is thrown inside the job but has to reach the awaiting coroutine
                // with its type and text intact.
                co_await writer->write([](SqlConnection& c) -> int {
                    c.execute("INSERT INTO nowhere VALUES (1)");
                    return 1;
                });
            } catch (const DatabaseError& e) {
                error = e.technicalDetail();
            }
            resumedOn.push_back(std::this_thread::get_id());
        },
        asio::detached);
    // The test thread runs `io` itself, so each resumption has to carry its id, even though the
    // database work is done elsewhere.
    ioThread = std::this_thread::get_id();
    // Returns when `io` has no work left. A pending job has to count as work, or `run` would end
    // early and fewer than three resumptions would be recorded.
    io.run();
    EXPECT_EQ(count, 1);
    EXPECT_NE(error.find("no such table"), std::string::npos) << error;
    // Stops the test on a wrong size; the loop below would pass without a single check on an empty
    // vector.
    ASSERT_EQ(resumedOn.size(), 3U);
    for (auto id : resumedOn) {
        EXPECT_EQ(id, ioThread);
    }
}

// A caller may end its context as soon as its read has answered, while the worker thread is still
// letting go of the job: nothing of that context may be touched afterwards (AddressSanitizer sees it).
TEST(DatabaseWriter, ACallersContextMayEndAsSoonAsItsAnswerArrives) {
    test::TempDir dir;
    auto writer = openTable(dir / "db.sqlite");
    // The gap between the answer and the worker's last step is tiny, so many rounds are needed to
    // hit it.
    for (int round = 0; round < 1000; ++round) {
        // On the heap so that the context can be destroyed at a chosen point in the round, while
        // `count` still exists.
        auto io = std::make_unique<asio::io_context>();
        std::optional<std::int64_t> count;
        asio::co_spawn(
            *io, [&]() -> asio::awaitable<void> { count = co_await writer->read(countRows); }, asio::detached);
        while (!count) io->run_one();
        // The loop above stops at the first handler that sets `count`, so the context is destroyed
        // at once and not first run until it is empty.
        io.reset();
        EXPECT_EQ(count, 0);
    }
}

TEST(DatabaseWriter, InMemoryRunsEverythingOnOneConnection) {
    auto writer = DatabaseWriter::openInMemory(AppDatabase::connectionOptions());
    writer->writeNow([](SqlConnection& c) { c.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)"); });
    writer->writeNow([](SqlConnection& c) { c.cached("INSERT INTO t (v) VALUES (?)").bindAll("a").run(); });
    EXPECT_EQ(writer->readNow(countRows), 1);
    // Equal thread ids show that a read is not given a thread of its own here, unlike the
    // concurrent reads on a file.
    const auto readerThread = writer->readNow([](SqlConnection&) { return std::this_thread::get_id(); });
    const auto writerThread = writer->writeNow([](SqlConnection&) { return std::this_thread::get_id(); });
    EXPECT_EQ(readerThread, writerThread);
}

// The opening waits for nothing: the caller gets the writer while the preparation still runs,
// and the first read queues behind it, on the same connection.
TEST(DatabaseWriter, InMemoryInBackgroundReturnsBeforeItsPreparationAndReadsWaitForIt) {
    // Keeps the preparation blocked until `prepared` has been checked, so that check does not
    // depend on timing. An opening that waited for its preparation would hang here.
    std::latch release(1);
    std::atomic<bool> prepared = false;
    std::thread::id preparingThread;
    auto writer = DatabaseWriter::openInMemoryInBackground(AppDatabase::connectionOptions(), [&](SqlConnection& c) {
        release.wait();
        // A plain variable is enough, because the test reads it only after a job queued behind the
        // preparation has returned. `prepared` is read while the preparation may be running and so
        // is atomic.
        preparingThread = std::this_thread::get_id();
        c.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)");
        prepared = true;
    });
    EXPECT_FALSE(prepared);
    release.count_down();
    // An answer of 0 means that the table existed: without the preparation the query would fail.
    EXPECT_EQ(writer->readNow(countRows), 0);
    EXPECT_TRUE(prepared);
    EXPECT_EQ(writer->readNow([](SqlConnection&) { return std::this_thread::get_id(); }), preparingThread);
}

TEST(DatabaseWriter, InMemoryInBackgroundFailsEveryCallWithItsPreparationsError) {
    auto writer = DatabaseWriter::openInMemoryInBackground(AppDatabase::connectionOptions(), [](SqlConnection&) {
        throw DatabaseError(DatabaseError::Kind::sqlite, "The schema couldn't be prepared.", "v1 failed");
    });
    // Two calls, because the error has to be kept and thrown again, not used up by the first
    // caller.
    for (int call = 0; call < 2; ++call) {
        try {
            writer->readNow(countRows);
            ADD_FAILURE() << "the read ran on an unprepared database";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.technicalDetail(), "v1 failed");
        }
    }
    EXPECT_THROW(writer->writeNow([](SqlConnection&) {}), DatabaseError);
}

TEST(DatabaseWriter, CommittedChangesIncludeCascadesAndTriggers) {
    auto db = AppDatabase::inMemory();
    const TableSet changed = db.writer()->withWriterNow([](SqlConnection& c) {
        c.execute(R"(
            INSERT INTO title (id, kind, title, sortTitle, addedAt, createdAt, updatedAt)
            VALUES (x'01', 'series', 'Dark', 'dark', '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000',
                    '2025-01-01 00:00:00.000');
            INSERT INTO season (id, titleId, seasonNumber, createdAt, updatedAt)
            VALUES (x'02', x'01', 1, '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000');
        )");
        // Empties the set that the inserts filled; without this, `title` and `season` would be in
        // the result whether or not the delete reported them.
        c.takeCommittedChanges();
        c.transaction(TransactionKind::immediate, [](SqlConnection& c) {
            // The single byte 1 is the blob `x'01'`, the id of the title inserted above.
            c.cached("DELETE FROM title WHERE id = ?").bindAll(std::vector<std::byte>{std::byte{1}}).run();
        });
        return c.takeCommittedChanges();
    });
    // The comparison is exact, so the case of the name matters: the full-text table is looked up
    // as `titlesearch`.
    auto has = [&](const char* table) { return std::find(changed.begin(), changed.end(), table) != changed.end(); };
    EXPECT_TRUE(has("title"));
    EXPECT_TRUE(has("season"));       // by the foreign key's cascade
    EXPECT_TRUE(has("titlesearch"));  // by the trigger, through the full-text shadow tables
}

TEST(DatabaseWriter, RolledBackChangesAreNotReported) {
    auto writer = DatabaseWriter::openInMemory(AppDatabase::connectionOptions());
    writer->writeNow([](SqlConnection& c) { c.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)"); });
    const TableSet changed = writer->withWriterNow([](SqlConnection& c) {
        // Discards what creating the table may have recorded, so that the set returned below
        // speaks only for the abandoned transaction.
        c.takeCommittedChanges();
        try {
            c.transaction(TransactionKind::immediate, [](SqlConnection& c) {
                c.execute("INSERT INTO t (v) VALUES ('x')");
                // Not a database error on purpose: an exception of another type leaving the body
                // must undo the insert too. It is caught inside the job, so the same connection
                // can be asked for its changes afterwards.
                throw std::runtime_error("abandon");
            });
        } catch (const std::runtime_error&) {
        }
        return c.takeCommittedChanges();
    });
    EXPECT_TRUE(changed.empty());
}

}  // namespace
}  // namespace pellora::core
