/*
 * Checks that a stream made by observationStream delivers a query's current result, then a new one
 * after a commit, and that it ends quietly on a failed fetch, on stop() or when the database goes.
 * The fixture counts titles in an in-memory database and also counts its fetches. Tests write with
 * exec(), then await next() inside run(), where std::nullopt marks the end of the stream.
 */
#include "core/records/ObservationStream.hpp"

#include <atomic>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <gtest/gtest.h>

#include "core/records/AppDatabase.hpp"

namespace pellora::core {
namespace {

std::string insertTitle(int n) {
    return "INSERT INTO title (id, kind, title, sortTitle, addedAt, createdAt, updatedAt) VALUES (randomblob(16), "
           "'movie', 'T" +
           std::to_string(n) +
           "', 't', '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000')";
}

// In memory one thread runs every job in order: after a write and a read, every fetch the write
// caused has run and pushed its result.
class ObservationStreams : public ::testing::Test {
protected:
    void exec(const std::string& sql) {
        db.writer()->writeNow([&](SqlConnection& c) { c.execute(sql); });
        db.writer()->readNow([](SqlConnection&) { return 0; });
    }
    // The counter rises before the failing statement can throw, so failed fetches count too. The
    // lambda holds `this`, so the fixture must outlive the stream.
    base::AsyncQueue<std::int64_t> titles() {
        return observationStream(db.writer(), [this](SqlConnection& c) {
            ++fetches;
            if (failNext) {
                c.execute("SELECT * FROM nowhere");
            }
            auto& s = c.cached("SELECT count(*) FROM title");
            s.step();
            return s.columnInt64(0);
        });
    }
    // Runs `body` as a coroutine on a fresh io_context until it is done.
    template <class F>
    void run(F body) {
        asio::io_context io;
        // asio::detached drops an exception that leaves the coroutine, so this flag is what turns
        // a throw or an unfinished body into a test failure.
        bool done = false;
        asio::co_spawn(
            io,
            [&]() -> asio::awaitable<void> {
                co_await body();
                done = true;
            },
            asio::detached);
        io.run();
        EXPECT_TRUE(done);
    }

    AppDatabase db = AppDatabase::inMemory();
    std::atomic<int> fetches{0};
    std::atomic<bool> failNext{false};
};

TEST_F(ObservationStreams, CurrentResultThenOneAfterEachCommit) {
    auto stream = titles();
    run([&]() -> asio::awaitable<void> {
        EXPECT_EQ(co_await stream.next(), 0);
        exec(insertTitle(1));
        EXPECT_EQ(co_await stream.next(), 1);
        exec("UPDATE title SET monitored = 0");  // same result, delivered again
        EXPECT_EQ(co_await stream.next(), 1);
    });
}

TEST_F(ObservationStreams, SlowConsumerGetsTheNewestResult) {
    auto stream = titles();
    // Lets the first fetch push 0 before the inserts, so that there is an old result for the newer
    // ones to replace.
    db.writer()->readNow([](SqlConnection&) { return 0; });
    for (int i = 1; i <= 3; ++i) {
        exec(insertTitle(i));
    }
    run([&]() -> asio::awaitable<void> {
        EXPECT_EQ(co_await stream.next(), 3);  // not 0, 1 or 2
        exec(insertTitle(4));
        EXPECT_EQ(co_await stream.next(), 4);
    });
}

TEST_F(ObservationStreams, DroppedStreamFetchesNoMore) {
    {
        auto stream = titles();
        run([&]() -> asio::awaitable<void> { EXPECT_EQ(co_await stream.next(), 0); });
    }
    // Taken after the block has destroyed the stream, so the insert below would raise the count
    // only if the fetch were still registered.
    const int before = fetches.load();
    exec(insertTitle(1));
    EXPECT_EQ(fetches.load(), before);
}

TEST_F(ObservationStreams, FailedFetchEndsTheStreamWithoutAnError) {
    auto stream = titles();
    run([&]() -> asio::awaitable<void> {
        // Takes the first result before failNext is set, so the failure hits the fetch caused by
        // the insert.
        EXPECT_EQ(co_await stream.next(), 0);
        failNext = true;
        exec(insertTitle(1));
        EXPECT_EQ(co_await stream.next(), std::nullopt);
    });
    const int before = fetches.load();
    exec(insertTitle(2));
    EXPECT_EQ(fetches.load(), before);
}

TEST_F(ObservationStreams, EachStreamIsIndependent) {
    auto first = titles();
    auto second = titles();
    run([&]() -> asio::awaitable<void> {
        EXPECT_EQ(co_await first.next(), 0);
        EXPECT_EQ(co_await second.next(), 0);
        first.stop();
        exec(insertTitle(1));
        EXPECT_EQ(co_await second.next(), 1);
        // A stopped stream reports its end, not the count of 1 that the other stream received.
        EXPECT_EQ(co_await first.next(), std::nullopt);
    });
}

TEST_F(ObservationStreams, StreamEndsWhenTheDatabaseGoes) {
    auto stream = titles();
    run([&]() -> asio::awaitable<void> { EXPECT_EQ(co_await stream.next(), 0); });
    db = AppDatabase::inMemory();  // the last handle on the observed database goes
    run([&]() -> asio::awaitable<void> { EXPECT_EQ(co_await stream.next(), std::nullopt); });
}

}  // namespace
}  // namespace pellora::core
