/*
 * Checks live queries: `observe` runs a fetch, delivers its result, and fetches again after
 * commits that touch the tables the fetch read. Tests write through the same writer, while the
 * callbacks push results into a `Received` queue that the test thread empties in order. The
 * in-memory tests use the single job queue to prove that something did not happen; the tests on a
 * file let fetches and commits overlap. Each handle is declared after the queue and counters its
 * callbacks refer to, so it is destroyed before them.
 */
#include "core/records/db/DatabaseObservation.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <latch>
#include <mutex>

#include <gtest/gtest.h>

#include "core/records/AppDatabase.hpp"
#include "support/TempDir.hpp"

namespace pellora::core {
namespace {

// Results as the observation delivers them, taken in order by the test (waiting, never sleeping).
class Received {
public:
    void push(std::int64_t value) {
        {
            // The inner scope releases the mutex before the notification, so the woken thread does
            // not run straight into a lock that is still held.
            std::lock_guard lock(m_mutex);
            m_values.push_back(value);
        }
        m_changed.notify_all();
    }
    // Waits without a time limit, so call it only where a delivery is due. To show that nothing
    // came, use `drain` and then `pending`.
    std::int64_t next() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_values.empty(); });
        const std::int64_t value = m_values.front();
        m_values.pop_front();
        return value;
    }
    // The number is only a snapshot: without a `drain` before it, a fetch may still be on its way.
    std::size_t pending() {
        std::lock_guard lock(m_mutex);
        return m_values.size();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::int64_t> m_values;
};

std::int64_t scalar(SqlConnection& c, const char* sql) {
    auto& s = c.cached(sql);
    s.step();
    return s.columnInt64(0);
}

// All statements in `sql` run in one write, so they commit together or not at all.
void exec(const std::shared_ptr<DatabaseWriter>& writer, std::string sql) {
    writer->writeNow([&](SqlConnection& c) { c.execute(sql); });
}

constexpr const char* kTitle =
    "INSERT INTO title (id, kind, title, sortTitle, addedAt, createdAt, updatedAt) VALUES (x'{}', 'series', 'T', "
    "'t', '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000');";

std::string insertTitle(const char* hexId) {
    std::string sql = kTitle;
    // Replaces the two characters of the placeholder inside the blob literal: "01" turns `x'{}'`
    // into `x'01'`. The id needs an even number of hex digits, or SQLite rejects the literal.
    sql.replace(sql.find("{}"), 2, hexId);
    return sql;
}

// In memory, one thread runs every job in order, so a read after a write also waits for any
// fetch the write scheduled: what has not been delivered then was never fetched.
class ObservationInMemory : public ::testing::Test {
protected:
    AppDatabase db = AppDatabase::inMemory();
    std::shared_ptr<DatabaseWriter> writer = db.writer();
    Received received;
    // Atomic because the fetch raises it on the database's thread while the test reads it from its
    // own.
    std::atomic<int> fetches{0};

    ObservationHandle observeTitles() {
        return observe(
            writer,
            [this](SqlConnection& c) {
                ++fetches;
                return scalar(c, "SELECT count(*) FROM title");
            },
            [this](std::int64_t value) { received.push(value); }, nullptr);
    }
    void drain() {
        writer->readNow([](SqlConnection&) { return 0; });
    }
};

TEST_F(ObservationInMemory, DeliversAtOnceAndAfterEachRelevantCommit) {
    auto handle = observeTitles();
    EXPECT_EQ(received.next(), 0);
    exec(writer, insertTitle("01"));
    EXPECT_EQ(received.next(), 1);

    // A commit to a table the query does not read fetches nothing.
    exec(writer, "INSERT INTO tag (id, label, createdAt, updatedAt) VALUES (x'09', 'x', '', '')");
    drain();
    EXPECT_EQ(received.pending(), 0U);
    // The initial fetch and the one after the title insert; the tag insert added none.
    EXPECT_EQ(fetches.load(), 2);

    // A write that leaves the result as it was still delivers it again.
    exec(writer, "UPDATE title SET monitored = 0");
    EXPECT_EQ(received.next(), 1);
}

TEST_F(ObservationInMemory, RolledBackWritesFetchNothing) {
    auto handle = observeTitles();
    EXPECT_EQ(received.next(), 0);
    // The first insert succeeds and does change `title`. The second names a table that does not
    // exist, so the whole write is undone and must not count as a commit.
    EXPECT_ANY_THROW(writer->writeNow([](SqlConnection& c) {
        c.execute(insertTitle("01"));
        c.execute("INSERT INTO nowhere VALUES (1)");
    }));
    drain();
    EXPECT_EQ(fetches.load(), 1);
}

TEST_F(ObservationInMemory, CascadesAndTriggersReachTheObservation) {
    // Written before either observation starts, so both first results are 1.
    exec(writer,
         insertTitle("01") +
             "INSERT INTO season (id, titleId, seasonNumber, createdAt, updatedAt) VALUES (x'02', x'01', 1, '', '');");
    Received seasons;
    auto seasonsHandle = observe(
        writer, [](SqlConnection& c) { return scalar(c, "SELECT count(*) FROM season"); },
        [&](std::int64_t v) { seasons.push(v); }, nullptr);
    Received indexed;
    auto searchHandle = observe(
        writer, [](SqlConnection& c) { return scalar(c, "SELECT count(*) FROM titleSearch"); },
        [&](std::int64_t v) { indexed.push(v); }, nullptr);
    EXPECT_EQ(seasons.next(), 1);
    EXPECT_EQ(indexed.next(), 1);

    exec(writer, insertTitle("03"));  // the trigger indexes the new title
    EXPECT_EQ(indexed.next(), 2);
    exec(writer, "DELETE FROM title WHERE id = x'01'");  // cascades to the season, the trigger unindexes
    EXPECT_EQ(seasons.next(), 0);
    EXPECT_EQ(indexed.next(), 1);
    // A DELETE without WHERE truncates the table without calling the update hook; the statement
    // itself still counts as a change of its table.
    Received tags;
    auto tagsHandle = observe(
        writer, [](SqlConnection& c) { return scalar(c, "SELECT count(*) FROM tag"); },
        [&](std::int64_t v) { tags.push(v); }, nullptr);
    EXPECT_EQ(tags.next(), 0);
    exec(writer, "INSERT INTO tag (id, label, createdAt, updatedAt) VALUES (x'09', 'x', '', '')");
    EXPECT_EQ(tags.next(), 1);
    exec(writer, "DELETE FROM tag");
    // Draining first turns a missed delivery into a failed assertion; `next` alone would wait for
    // ever.
    drain();
    ASSERT_EQ(tags.pending(), 1U);
    EXPECT_EQ(tags.next(), 0);
    // Title 03 is the only one left, so its removal takes the search table from 1 to 0.
    exec(writer, "DELETE FROM title WHERE 1");
    EXPECT_EQ(indexed.next(), 0);
}

TEST_F(ObservationInMemory, StopsWhenTheHandleGoes) {
    {
        auto handle = observeTitles();
        EXPECT_EQ(received.next(), 0);
    }
    exec(writer, insertTitle("01"));
    drain();
    // Still only the initial fetch: the commit after the handle's end started no other.
    EXPECT_EQ(fetches.load(), 1);
    EXPECT_EQ(received.pending(), 0U);
}

TEST_F(ObservationInMemory, FailedFetchEndsWithTheErrorOnce) {
    std::atomic<int> errors{0};
    std::atomic<bool> fail{false};
    auto handle = observe(
        writer,
        [&](SqlConnection& c) {
            ++fetches;
            if (fail) {
                c.execute("SELECT * FROM nowhere");
            }
            return scalar(c, "SELECT count(*) FROM title");
        },
        [&](std::int64_t v) { received.push(v); }, [&](std::exception_ptr) { ++errors; });
    EXPECT_EQ(received.next(), 0);
    // Set after the first result has arrived, so the initial fetch succeeds and the one caused by
    // the next insert throws.
    fail = true;
    exec(writer, insertTitle("01"));
    drain();
    EXPECT_EQ(errors.load(), 1);
    EXPECT_FALSE(handle.isActive());
    exec(writer, insertTitle("02"));
    drain();
    // The initial fetch and the failed one. The second insert finds the observation ended and
    // fetches nothing.
    EXPECT_EQ(fetches.load(), 2);
    EXPECT_EQ(received.pending(), 0U);
}

TEST_F(ObservationInMemory, TwoObservationsAreIndependent) {
    auto first = observeTitles();
    EXPECT_EQ(received.next(), 0);
    Received other;
    auto second = observe(
        writer, [](SqlConnection& c) { return scalar(c, "SELECT count(*) FROM title"); },
        [&](std::int64_t v) { other.push(v); }, nullptr);
    EXPECT_EQ(other.next(), 0);
    // Ending one observation must leave the other on the same writer and table running.
    first.cancel();
    exec(writer, insertTitle("01"));
    EXPECT_EQ(other.next(), 1);
}

TEST(ObservationOnFile, CommitsDuringAFetchCoalesceIntoOneMoreFetch) {
    test::TempDir dir;
    auto db = AppDatabase::onDisk(dir / "pellora.sqlite");
    auto writer = db.writer();
    Received received;
    std::atomic<int> fetches{0};
    // The two latches fix the order: the fetch signals that it has read, then waits until the
    // three commits are done. This needs a file database, where a fetch does not block the writer.
    std::latch firstFetchStarted(1);
    std::latch writesDone(1);
    auto handle = observe(
        writer,
        [&](SqlConnection& c) {
            // Counting before the signal matters: the query fixes the snapshot at 0 rows, while a
            // later one could already see the inserts.
            const std::int64_t count = scalar(c, "SELECT count(*) FROM title");
            // The old value is compared, so only the first fetch waits on the latch.
            if (fetches++ == 0) {
                firstFetchStarted.count_down();
                writesDone.wait();  // the first fetch is slow; commits pile up meanwhile
            }
            return count;
        },
        [&](std::int64_t v) { received.push(v); }, nullptr);
    firstFetchStarted.wait();
    exec(writer, insertTitle("01"));
    exec(writer, insertTitle("02"));
    exec(writer, insertTitle("03"));
    writesDone.count_down();
    EXPECT_EQ(received.next(), 0);  // the slow fetch's snapshot came before the writes
    EXPECT_EQ(received.next(), 3);  // one fetch answers all three commits
    exec(writer, insertTitle("04"));
    EXPECT_EQ(received.next(), 4);
    // The slow fetch, one for the three commits together, and one for the last insert.
    EXPECT_EQ(fetches.load(), 3);
}

TEST(ObservationOnFile, FetchesSeeTheCommitThatTriggeredThem) {
    test::TempDir dir;
    auto db = AppDatabase::onDisk(dir / "pellora.sqlite");
    Received received;
    auto handle = observe(
        db.writer(), [](SqlConnection& c) { return scalar(c, "SELECT count(*) FROM title"); },
        [&](std::int64_t v) { received.push(v); }, nullptr);
    EXPECT_EQ(received.next(), 0);
    for (const char* id : {"01", "02", "03", "04", "05"}) {
        exec(db.writer(), insertTitle(id));
        // Commits may coalesce, but every commit is followed by a result that includes it.
        std::int64_t value = received.next();
        // The second digit is the number of titles stored so far, so "03" waits for 3. Smaller
        // values are results of earlier commits and are skipped.
        while (value < id[1] - '0') {
            value = received.next();
        }
        EXPECT_EQ(value, id[1] - '0');
    }
}

}  // namespace
}  // namespace pellora::core
