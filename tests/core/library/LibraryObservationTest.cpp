/*
 * Checks that observed queries deliver a fresh result after relevant writes and stay quiet after
 * others. A test opens a stream or an observation on an in-memory database, writes through a
 * repository, then awaits the next value or counts the fetches. Writes and awaits alternate,
 * because a stream keeps only its newest value for a slow reader.
 */
#include <atomic>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <gtest/gtest.h>

#include "core/library/SqlLibraryRepository.hpp"
#include "core/library/SqlWatchStateRepository.hpp"
#include "core/records/db/DatabaseObservation.hpp"
#include "support/LibraryTestSupport.hpp"

namespace pellora::core {
namespace {

// In memory one thread runs every job in order, so after a write and a read every fetch the write
// caused has run and pushed its result.
class LibraryObservation : public ::testing::Test {
protected:
    // Declared first because both repositories are built on it; members are destroyed in reverse
    // order, so the database goes last.
    AppDatabase db = AppDatabase::inMemory();
    SqlLibraryRepository library{db};
    SqlWatchStateRepository watch{db};

    // Drives a coroutine to its end on the calling thread. Capturing by reference is sound because
    // io.run() returns before the locals go away.
    template <class F>
    void run(F body) {
        asio::io_context io;
        bool done = false;
        asio::co_spawn(
            io,
            [&]() -> asio::awaitable<void> {
                co_await body();
                done = true;
            },
            asio::detached);
        // The detached token discards an exception thrown by the body. The flag then stays false,
        // and the check below turns that into a failure.
        io.run();
        EXPECT_TRUE(done);
    }
    void settle() {
        db.writer()->readNow([](SqlConnection&) { return 0; });
    }
    // value() throws when the stream has ended, so an early end cannot pass for an empty list.
    static std::vector<std::string> names(const std::optional<std::vector<Title>>& titles) {
        std::vector<std::string> out;
        for (const Title& t : titles.value()) out.push_back(t.title);
        return out;
    }
};

TEST_F(LibraryObservation, TitlesFollowEveryChangeToTheLibrary) {
    // Values are built outside the coroutine: GCC 12 mishandles braced lists inside one.
    using V = std::vector<std::string>;
    const V none, alpha{"Alpha"}, prime{"Alpha Prime"}, all{"Alpha Prime", "Beta", "Gamma"};
    const Title first = test::makeTitle(TitleKind::series, "Alpha");
    const Title beta = test::makeTitle(TitleKind::movie, "Beta");
    const Title gamma = test::makeTitle(TitleKind::movie, "Gamma");
    const std::vector<SeasonDraft> seasons = test::makeSeasons({1}, 1);
    const std::vector<SeasonDraft> noSeasons;
    auto stream = library.observeTitles(LibraryFilter());
    run([&]() -> asio::awaitable<void> {
        // The first value is the state at the start, before a write. It has to be taken here, or
        // the later expectations would not line up with their writes.
        EXPECT_EQ(names(co_await stream.next()), none);
        // The returned title carries the id that save, softDelete and restore need below.
        Title title = co_await library.add(first, seasons);
        EXPECT_EQ(names(co_await stream.next()), alpha);
        title.title = "Alpha Prime";
        co_await library.save(title);
        EXPECT_EQ(names(co_await stream.next()), prime);
        co_await library.softDelete(title.id);
        EXPECT_EQ(names(co_await stream.next()), none);
        co_await library.restore(title.id);
        EXPECT_EQ(names(co_await stream.next()), prime);

        // A slow consumer gets the newest list only.
        co_await library.add(beta, noSeasons);
        co_await library.add(gamma, noSeasons);
        // Waits until both additions have been fetched. The next value must then be the list of
        // three, with the one holding only Beta skipped.
        settle();
        EXPECT_EQ(names(co_await stream.next()), all);
    });
}

TEST_F(LibraryObservation, EpisodeChangesDoNotRefetchTitles) {
    const Title series = test::runToEnd(library.add(test::makeTitle(TitleKind::series, "Show"), {}));
    // Atomic because the fetch may run on the database's thread while the test reads the count on
    // its own.
    std::atomic<int> fetches{0};
    ObservationHandle handle = observe(
        db.writer(),
        [&](SqlConnection& c) {
            ++fetches;
            return SqlLibraryRepository::fetchTitles(c, {});
        },
        [](std::vector<Title>) {}, [](std::exception_ptr) {});
    settle();
    // The one fetch so far is the initial one. Merging seasons must leave the count at 1, while
    // the soft delete changes the titles and raises it to 2.
    EXPECT_EQ(fetches, 1);
    test::runToEnd(library.mergeSeasons(series.id, test::makeSeasons({1, 2}, 3)));
    settle();
    EXPECT_EQ(fetches, 1);
    test::runToEnd(library.softDelete(series.id));
    settle();
    EXPECT_EQ(fetches, 2);
}

TEST_F(LibraryObservation, WatchStatesOfATitle) {
    const Title movie = test::runToEnd(library.add(test::makeTitle(TitleKind::movie, "Film"), {}));
    const Title other = test::runToEnd(library.add(test::makeTitle(TitleKind::movie, "Other"), {}));
    auto stream = watch.observeStates(movie.id);
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE((co_await stream.next()).value().empty());
        co_await watch.recordProgress(movie.id, movie.id, 42, 100, 0.9);
        auto states = (co_await stream.next()).value();
        // The ASSERT macros contain a plain return, which a coroutine does not allow, so at(0)
        // does the guarding: on an empty list it throws and run() reports it.
        EXPECT_EQ(states.size(), 1U);
        EXPECT_EQ(states.at(0).positionSeconds, 42);
        co_await watch.recordProgress(movie.id, movie.id, 95, 100, 0.9);
        states = (co_await stream.next()).value();
        EXPECT_EQ(states.size(), 1U);
        // 95 of 100 is 0.95, above the 0.9 passed in, so the title counts as watched. The size is
        // still 1, so the earlier state was updated and not joined by a second.
        EXPECT_TRUE(states.at(0).watched);
        co_await watch.recordProgress(other.id, other.id, 5, 100, 0.9);  // same table, other title
        // The write to the other title still brings a new value, but the list equals the last one,
        // so the other title's state does not leak in.
        EXPECT_EQ((co_await stream.next()).value(), states);
    });
}

}  // namespace
}  // namespace pellora::core
