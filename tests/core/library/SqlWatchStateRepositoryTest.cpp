/*
 * Drives the watch-state repository over an in-memory database and checks what is stored after
 * progress reports and watched toggles. The test fixture gives each test its own database, a clock
 * moved by hand and one movie already in the library. Two repositories share that database and
 * clock, so purging the title through one is visible through the other. Repository calls go
 * through runToEnd, which finishes them before the next line looks at the result.
 */
#include "core/library/SqlWatchStateRepository.hpp"

#include <gtest/gtest.h>

#include "core/library/SqlLibraryRepository.hpp"
#include "support/LibraryTestSupport.hpp"

namespace pellora::core {
namespace {

using test::runToEnd;

class WatchStateRepositoryTest : public ::testing::Test {
protected:
    // Members initialise in declaration order: both repositories need db and clock, and movie is
    // added through library, so it has to come last.
    AppDatabase db = AppDatabase::inMemory();
    test::TestClock clock;
    SqlWatchStateRepository repo{db, clock.function()};
    SqlLibraryRepository library{db, clock.function()};
    Title movie = runToEnd(library.add(test::makeTitle(TitleKind::movie, "Watched"), {}));

    // Dereferences without a check, so use it only for ids that already have a row; the
    // missing-row case calls repo.state directly.
    WatchState stateOf(base::Uuid id) { return *runToEnd(repo.state(id)); }
};

TEST_F(WatchStateRepositoryTest, WatchedThresholdIsAtLeast) {
    struct Case {
        double position;
        std::optional<double> duration;
        double threshold;
        bool watched;
    };
    // The test is position / duration >= threshold, and only for a positive duration: 89.9 of 100
    // misses 0.9 and 90 meets it. A zero, negative or absent duration never counts, even against
    // threshold 0. The last case would fail if the ratio were capped at 1.
    const Case cases[] = {
        {89.9, 100, 0.9, false}, {90, 100, 0.9, true},          {10, 0, 0.0, false},
        {50, -1, 0.0, false},    {5, std::nullopt, 0.0, false}, {250, 100, 2.5, true},
    };
    for (const Case& c : cases) {
        // A new id per case keeps an earlier duration or watched flag from leaking into the next
        // one.
        const base::Uuid id = base::Uuid::random();
        runToEnd(repo.recordProgress(id, movie.id, c.position, c.duration, c.threshold));
        const WatchState state = stateOf(id);
        EXPECT_EQ(state.watched, c.watched) << c.position << " of " << c.duration.value_or(-99);
        EXPECT_EQ(state.positionSeconds, c.position);
        EXPECT_EQ(state.durationSeconds, c.duration);
    }
}

TEST_F(WatchStateRepositoryTest, ProgressKeepsTitleDurationAndWatchedFlag) {
    const base::Uuid episode = base::Uuid::random();
    runToEnd(repo.recordProgress(episode, movie.id, 10, 100, 0.9));
    EXPECT_EQ(stateOf(episode), (WatchState{.id = episode,
                                            .titleId = movie.id,
                                            .positionSeconds = 10,
                                            .durationSeconds = 100,
                                            .watched = false,
                                            .updatedAt = *clock.current}));
    clock.advance(std::chrono::seconds{5});
    // The differing title id is ignored because the row exists, and 95 of the stored 100 gives
    // 0.95, which passes 0.9.
    runToEnd(repo.recordProgress(episode, base::Uuid::random(), 95, std::nullopt, 0.9));  // stored duration counts
    WatchState state = stateOf(episode);
    EXPECT_EQ(state.titleId, movie.id);
    EXPECT_TRUE(state.watched);
    EXPECT_EQ(state.updatedAt, *clock.current);
    // Going back to the start does not clear the watched flag; only setWatched with false does
    // that below.
    runToEnd(repo.recordProgress(episode, movie.id, 0, std::nullopt, 0.9));
    state = stateOf(episode);
    EXPECT_TRUE(state.watched);
    EXPECT_EQ(state.positionSeconds, 0);

    runToEnd(repo.recordProgress(movie.id, movie.id, 120, 200, 0.9));
    runToEnd(repo.setWatched(movie.id, movie.id, true));
    EXPECT_EQ(stateOf(movie.id).positionSeconds, 120);
    // Unmarking rewinds to 0 but keeps the duration, whereas marking left the position at 120.
    runToEnd(repo.setWatched(movie.id, movie.id, false));
    state = stateOf(movie.id);
    EXPECT_FALSE(state.watched);
    EXPECT_EQ(state.positionSeconds, 0);
    EXPECT_EQ(state.durationSeconds, 200);

    const base::Uuid fresh = base::Uuid::random();
    // With no row yet, setWatched creates one at position 0 without a duration.
    runToEnd(repo.setWatched(fresh, movie.id, true));
    EXPECT_EQ(
        stateOf(fresh),
        (WatchState{
            .id = fresh, .titleId = movie.id, .positionSeconds = 0, .watched = true, .updatedAt = *clock.current}));
    EXPECT_EQ(runToEnd(repo.states(movie.id)).size(), 3U);
    EXPECT_FALSE(runToEnd(repo.state(base::Uuid::random())));
}

TEST_F(WatchStateRepositoryTest, ContinueWatchingIsNewestInProgressFirst) {
    std::vector<base::Uuid> ids;
    for (int i = 0; i < 4; ++i) {
        ids.push_back(base::Uuid::random());
        // Distinct update times make the order certain. Row 0 sits at position 0, so it does not
        // count as in progress.
        clock.advance(std::chrono::seconds{1});
        runToEnd(repo.recordProgress(ids.back(), movie.id, i == 0 ? 0 : 30, 100, 0.9));
    }
    runToEnd(repo.setWatched(ids[3], movie.id, true));  // newest, but watched
    const auto list = runToEnd(repo.continueWatching(24));
    ASSERT_EQ(list.size(), 2U);
    EXPECT_EQ(list[0].id, ids[2]);
    EXPECT_EQ(list[1].id, ids[1]);
    const auto one = runToEnd(repo.continueWatching(1));
    ASSERT_EQ(one.size(), 1U);
    EXPECT_EQ(one[0].id, ids[2]);

    runToEnd(library.softDelete(movie.id));
    // The cut-off lies one second after the deletion time, so the title just deleted falls before
    // it and takes its watch states along.
    runToEnd(library.purgeDeleted(*clock.current + std::chrono::seconds{1}));
    EXPECT_TRUE(runToEnd(repo.states(movie.id)).empty());
}

}  // namespace
}  // namespace pellora::core
