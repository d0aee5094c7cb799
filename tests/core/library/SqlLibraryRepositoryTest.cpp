/*
 * Runs the library repository against an in-memory database with a clock moved by hand. The tests
 * follow a title through its life: adding with duplicate checks, filtered lists, merging of newer
 * season data, saving, soft deletion, restoring and purging. The full-text table has to keep step
 * with each of these, so several tests count its rows directly. The last tests cover search, from
 * the pattern built out of user text to a comparison with a plain ranking query.
 */
#include "core/library/SqlLibraryRepository.hpp"

#include <gtest/gtest.h>

#include "core/records/db/DatabaseError.hpp"
#include "support/LibraryTestSupport.hpp"

namespace pellora::core {
namespace {

using test::day;
using test::makeSeasons;
using test::makeTitle;
using test::runToEnd;

class LibraryRepositoryTest : public ::testing::Test {
protected:
    AppDatabase db = AppDatabase::inMemory();
    // The clock and the database are declared before the repository, which is built from both.
    test::TestClock clock;
    SqlLibraryRepository repo{db, clock.function()};

    Title add(Title title, std::vector<SeasonDraft> seasons = {}) {
        return runToEnd(repo.add(std::move(title), seasons));
    }
    // Reads the first column of the first row, which suits count(*) since it always yields one.
    // The statement is cached, so it is reset after the value is taken.
    std::int64_t count(const std::string& sql) {
        return db.writer()->readNow([&](SqlConnection& c) {
            auto& s = c.cached(sql);
            s.step();
            const auto value = s.columnInt64(0);
            s.reset();
            return value;
        });
    }
    // Compares the whole error, including the id it carries. An exception of another type is not
    // caught here and fails the test by itself.
    void expectLibraryError(auto&& work, LibraryError expected) {
        try {
            work();
            ADD_FAILURE() << "no error";
        } catch (const LibraryError& error) {
            EXPECT_TRUE(error == expected) << error.what();
        }
    }
    std::vector<std::string> names(const std::vector<Title>& titles) {
        std::vector<std::string> out;
        for (const Title& t : titles) out.push_back(t.title);
        return out;
    }
};

TEST_F(LibraryRepositoryTest, DuplicatesAreLiveTitlesOfTheSameKindSharingAnId) {
    const Title series = add(makeTitle(TitleKind::series, "Quiet Harbor", 100, 500));
    struct Case {
        const char* name;
        Title candidate;
        bool refused;
    };
    // Accepted candidates stay in the library for the following rows, while refused ones must
    // leave nothing. That gives the count of three below: the original, the film and the title
    // without ids.
    const Case cases[] = {
        {"same TVDB id, other TMDB id", makeTitle(TitleKind::series, "Copy", 999, 500), true},
        {"TVDB id alone", makeTitle(TitleKind::series, "Copy", std::nullopt, 500), true},
        {"TMDB id alone", makeTitle(TitleKind::series, "Copy", 100), true},
        {"other kind, same TMDB id", makeTitle(TitleKind::movie, "Film", 100), false},
        {"no ids", makeTitle(TitleKind::series, "Anonymous"), false},
    };
    for (const Case& c : cases) {
        if (c.refused) {
            // The error names the title already stored, not the candidate.
            expectLibraryError([&] { add(c.candidate); }, LibraryError::alreadyInLibrary(series.id));
        } else {
            // The returned title equals the one passed in, so adding does not restamp its dates
            // from the clock.
            EXPECT_EQ(add(c.candidate), c.candidate) << c.name;
        }
    }
    EXPECT_EQ(count("SELECT count(*) FROM title"), 3);
    EXPECT_EQ(count("SELECT count(*) FROM titleSearch"), 3);

    // A soft-deleted copy does not block; restoring it then is refused in favour of the new copy.
    runToEnd(repo.softDelete(series.id));
    const Title again = add(makeTitle(TitleKind::series, "Quiet Harbor", 100, 500));
    // By now a live copy has the same ids, so restoring would create the duplicate that add
    // refuses. The next line shows the deletion mark is still there.
    expectLibraryError([&] { runToEnd(repo.restore(series.id)); }, LibraryError::alreadyInLibrary(again.id));
    EXPECT_TRUE(runToEnd(repo.title(series.id))->deletedAt);
}

TEST_F(LibraryRepositoryTest, AddStoresFlagsFromTheRulesInOneTransaction) {
    Title series = makeTitle(TitleKind::series, "Pilot Show", 1);
    series.monitorMode = MonitorMode::pilot;
    add(series, makeSeasons({0, 1, 2}, 3));

    const auto seasons = runToEnd(repo.seasons(series.id));
    ASSERT_EQ(seasons.size(), 3U);
    // A season is stored as monitored only if one of its episodes is. Pilot selects 1x1 alone, so
    // seasons 0 and 2 end up off although their drafts said on.
    EXPECT_FALSE(seasons[0].monitored);
    EXPECT_TRUE(seasons[1].monitored);
    EXPECT_FALSE(seasons[2].monitored);
    const auto episodes = runToEnd(repo.episodes(series.id));
    ASSERT_EQ(episodes.size(), 9U);
    for (const Episode& e : episodes) {
        EXPECT_EQ(e.monitored, e.seasonNumber == 1 && e.episodeNumber == 1) << e.seasonNumber << "x" << e.episodeNumber;
        // Seasons come back in number order starting at 0, so the season number doubles as an
        // index.
        EXPECT_EQ(e.seasonId, seasons[static_cast<std::size_t>(e.seasonNumber)].id);
        EXPECT_EQ(e.createdAt, *clock.current);
        EXPECT_EQ(e.updatedAt, *clock.current);
    }

    // An unmonitored title stores everything unmonitored; a season without episodes is unmonitored.
    Title quiet = makeTitle(TitleKind::series, "Unwanted", 2);
    quiet.monitored = false;
    auto drafts = makeSeasons({1}, 2);
    drafts.push_back(SeasonDraft{.seasonNumber = 2, .monitored = true, .episodes = {}});
    add(quiet, drafts);
    // Season 1 of the pilot show is rightly monitored, so it is left out of this query. The next
    // count spans both series, and its single episode is that pilot.
    EXPECT_EQ(count("SELECT count(*) FROM season WHERE monitored = 1 AND seasonNumber <> 1"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM episode WHERE monitored = 1"), 1);

    // A refused insert leaves nothing behind, not even the full-text row.
    Title broken = makeTitle(TitleKind::series, "Broken", 3);
    // Two drafts of season 1 make the second season row collide with the first, after the title
    // itself has been written.
    auto twice = makeSeasons({1, 1}, 1);
    EXPECT_THROW(add(broken, twice), DatabaseError);
    EXPECT_FALSE(runToEnd(repo.title(broken.id)));
    // Only the two earlier series have a full-text row.
    EXPECT_EQ(count("SELECT count(*) FROM titleSearch"), 2);
    EXPECT_TRUE(runToEnd(repo.searchLibrary("broken", 10)).empty());
}

TEST_F(LibraryRepositoryTest, TitleQueriesFilterSortAndLimit) {
    // Year and addedAt are set per title, because makeTitle leaves the first empty and gives the
    // second a fixed value.
    auto titled = [&](const char* name, TitleKind kind, std::optional<std::int64_t> year, int addedDay) {
        Title t = makeTitle(kind, name);
        t.year = year;
        t.addedAt = day(2025, 1, addedDay);
        return add(t);
    };
    titled("The Beta", TitleKind::movie, 2001, 3);
    titled("Alpha", TitleKind::movie, 2001, 1);
    titled("Gamma", TitleKind::series, std::nullopt, 2);
    const Title deleted = titled("Delta", TitleKind::movie, 1999, 4);
    runToEnd(repo.softDelete(deleted.id));

    using V = std::vector<std::string>;
    // Sorting uses the sort title, so "The Beta" is placed as "beta". Soft-deleted titles are
    // hidden unless asked for.
    EXPECT_EQ(names(runToEnd(repo.titles({}))), (V{"Alpha", "The Beta", "Gamma"}));
    // Alpha and The Beta share 2001 and come out in title order; a title without a year goes last.
    EXPECT_EQ(names(runToEnd(repo.titles({.sort = LibrarySort::year}))), (V{"Alpha", "The Beta", "Gamma"}));
    EXPECT_EQ(names(runToEnd(repo.titles({.sort = LibrarySort::recentlyAdded}))), (V{"The Beta", "Gamma", "Alpha"}));
    EXPECT_EQ(names(runToEnd(repo.titles({.kind = TitleKind::series}))), (V{"Gamma"}));
    // Movies have no series type, so this filter excludes them as well.
    EXPECT_EQ(names(runToEnd(repo.titles({.seriesType = SeriesType::standard}))), (V{"Gamma"}));
    EXPECT_EQ(names(runToEnd(repo.titles({.deleted = LibraryFilter::Deleted::only}))), (V{"Delta"}));
    EXPECT_EQ(runToEnd(repo.titles({.deleted = LibraryFilter::Deleted::include})).size(), 4U);
    // The limit applies after sorting, and zero means no rows, not no limit.
    EXPECT_EQ(names(runToEnd(repo.titles({.limit = 1}))), (V{"Alpha"}));
    EXPECT_TRUE(runToEnd(repo.titles({.limit = 0})).empty());
    EXPECT_EQ(runToEnd(repo.titles({.monitored = false})).size(), 0U);
    // A lookup by id still finds a soft-deleted title, unlike the lists.
    EXPECT_TRUE(runToEnd(repo.title(deleted.id)));
    // An unknown title gives an empty list, not an error.
    EXPECT_TRUE(runToEnd(repo.seasons(base::Uuid::random())).empty());
}

TEST_F(LibraryRepositoryTest, MonitoredEpisodesByAirDateRange) {
    Title series = makeTitle(TitleKind::series, "Calendar");
    series.monitored = false;
    auto drafts = makeSeasons({1}, 3);
    drafts[0].episodes[0].airDate = day(2025, 6, 1);
    drafts[0].episodes[1].airDate = day(2025, 6, 10);
    add(series, drafts);
    EXPECT_EQ(runToEnd(repo.monitoredEpisodes(day(2025, 6, 1), day(2025, 6, 10))).size(), 2U);
    EXPECT_EQ(runToEnd(repo.monitoredEpisodes(day(2025, 6, 2), day(2025, 6, 10))).size(), 1U);
    // A range whose start lies after its end is empty, not an error.
    EXPECT_TRUE(runToEnd(repo.monitoredEpisodes(day(2025, 6, 10), day(2025, 6, 1))).empty());
}

TEST_F(LibraryRepositoryTest, MergeKeepsStoredFlagsAndRefreshesDescriptions) {
    Title series = makeTitle(TitleKind::series, "Merged");
    series.monitorMode = MonitorMode::future;
    auto drafts = makeSeasons({1}, 2);
    // The clock starts on 15 June 2025, so future turns this episode on, while the second has no
    // air date and stays off.
    drafts[0].episodes[0].airDate = day(2025, 7, 1);  // after "now": monitored
    drafts[0].episodes[0].title = "Old name";
    drafts[0].episodes[0].runtime = 42;
    add(series, drafts);
    const auto before = runToEnd(repo.episodes(series.id));
    ASSERT_TRUE(before[0].monitored);
    ASSERT_FALSE(before[1].monitored);
    // Both flags are set against what the mode gave, so a merge that worked them out afresh would
    // be noticed.
    runToEnd(repo.setEpisodeMonitored(before[0].id, false));
    runToEnd(repo.setEpisodeMonitored(before[1].id, true));
    // Setting the flag of an unknown episode is silently accepted.
    runToEnd(repo.setEpisodeMonitored(base::Uuid::random(), true));

    // Moves the time on, so that a new updatedAt can be told from the one written by add.
    clock.advance(std::chrono::hours{1});
    SeasonDraft fresh{.seasonNumber = 1, .monitored = true, .episodes = {}};
    // The first draft brings a title but no runtime or air date, and the second brings nothing
    // new. Episodes 3 and 4 are not stored yet, so the future mode decides their flags.
    fresh.episodes = {EpisodeDraft{.episodeNumber = 1, .title = "New name"}, EpisodeDraft{.episodeNumber = 2},
                      EpisodeDraft{.episodeNumber = 3, .airDate = day(2025, 6, 15, 0)},    // today: monitored
                      EpisodeDraft{.episodeNumber = 4, .airDate = day(2025, 6, 14, 23)}};  // yesterday
    SeasonDraft second{.seasonNumber = 2, .monitored = true, .episodes = {}};
    runToEnd(repo.mergeSeasons(series.id, {fresh, second}));

    const auto after = runToEnd(repo.episodes(series.id));
    ASSERT_EQ(after.size(), 4U);
    EXPECT_FALSE(after[0].monitored);  // the user's choice survives the mode
    EXPECT_TRUE(after[1].monitored);
    EXPECT_TRUE(after[2].monitored);
    EXPECT_FALSE(after[3].monitored);
    EXPECT_EQ(after[0].title, "New name");
    // Values absent from the draft keep what was stored, here the runtime and the air date. The
    // row is updated in place, so its id and createdAt stay.
    EXPECT_EQ(after[0].runtime, 42);
    EXPECT_EQ(after[0].airDate, day(2025, 7, 1));
    EXPECT_EQ(after[0].id, before[0].id);
    EXPECT_EQ(after[0].createdAt, before[0].createdAt);
    EXPECT_EQ(after[0].updatedAt, *clock.current);
    const auto seasons = runToEnd(repo.seasons(series.id));
    ASSERT_EQ(seasons.size(), 2U);
    EXPECT_TRUE(seasons[0].monitored);
    // Season 2 has no episodes, so it is unmonitored despite its draft.
    EXPECT_FALSE(seasons[1].monitored);

    // An unmonitored title: merged seasons turn unmonitored, stored episodes keep their flags.
    Title stored = *runToEnd(repo.title(series.id));
    stored.monitored = false;
    runToEnd(repo.save(stored));
    runToEnd(repo.mergeSeasons(series.id, {fresh}));
    EXPECT_FALSE(runToEnd(repo.seasons(series.id))[0].monitored);
    EXPECT_TRUE(runToEnd(repo.episodes(series.id))[1].monitored);

    // An unknown title is reported even when there are no seasons to merge.
    expectLibraryError([&] { runToEnd(repo.mergeSeasons(base::Uuid{}, {})); }, LibraryError::notFound(base::Uuid{}));
}

TEST_F(LibraryRepositoryTest, SaveSoftDeleteRestoreAndPurge) {
    const Title movie = add(makeTitle(TitleKind::movie, "Keeper", 7));
    Title renamed = movie;
    renamed.title = "Keeper Returns";
    clock.advance(std::chrono::minutes{1});
    runToEnd(repo.save(renamed));
    const Title saved = *runToEnd(repo.title(movie.id));
    EXPECT_EQ(saved.title, "Keeper Returns");
    // The passed title still carried its old updatedAt; save stamps the current time over it.
    EXPECT_EQ(saved.updatedAt, *clock.current);
    // Finding the new word shows that save refreshes the full-text row too.
    EXPECT_EQ(names(runToEnd(repo.searchLibrary("returns", 5))), std::vector<std::string>{"Keeper Returns"});
    Title ghost = makeTitle(TitleKind::movie, "Ghost");
    try {
        runToEnd(repo.save(ghost));
        ADD_FAILURE();
    } catch (const DatabaseError& error) {
        // Saving an unknown title raises a DatabaseError, while soft deletion and restoring raise
        // a LibraryError for the same case.
        EXPECT_EQ(error.kind(), DatabaseError::Kind::notFound);
    }

    // Kept before the clock moves, so the second deletion below can be shown to change nothing.
    const base::Date deletedAt = *clock.current;
    runToEnd(repo.softDelete(movie.id));
    clock.advance(std::chrono::minutes{1});
    runToEnd(repo.softDelete(movie.id));  // again: keeps the first deletion
    Title deleted = *runToEnd(repo.title(movie.id));
    EXPECT_EQ(deleted.deletedAt, deletedAt);
    EXPECT_EQ(deleted.updatedAt, deletedAt);
    EXPECT_TRUE(runToEnd(repo.titles({})).empty());
    EXPECT_TRUE(runToEnd(repo.searchLibrary("keeper", 5)).empty());
    // Soft deletion leaves the full-text row in place; search hides the title by its deletion
    // mark.
    EXPECT_EQ(count("SELECT count(*) FROM titleSearch"), 1);
    expectLibraryError([&] { runToEnd(repo.softDelete(ghost.id)); }, LibraryError::notFound(ghost.id));
    expectLibraryError([&] { runToEnd(repo.restore(ghost.id)); }, LibraryError::notFound(ghost.id));

    EXPECT_EQ(runToEnd(repo.purgeDeleted(deletedAt)), 0);  // strictly before only
    runToEnd(repo.restore(movie.id));
    const Title restored = *runToEnd(repo.title(movie.id));
    EXPECT_FALSE(restored.deletedAt);
    EXPECT_EQ(restored.updatedAt, *clock.current);
    clock.advance(std::chrono::minutes{1});
    // The clock has moved, so any write would show up as a newer updatedAt.
    runToEnd(repo.restore(movie.id));  // live: nothing written
    EXPECT_EQ(runToEnd(repo.title(movie.id))->updatedAt, restored.updatedAt);

    // Purging a series takes its seasons and episodes; torrents stay with no title.
    const Title series = add(makeTitle(TitleKind::series, "Gone"), makeSeasons({1, 2}, 2));
    // Inserted with plain SQL to give the series a torrent that refers to it.
    db.writer()->writeNow([&](SqlConnection& c) {
        c.cached(
             "INSERT INTO torrent (infoHash, name, state, savePath, titleId, addedAt, createdAt, updatedAt) "
             "VALUES ('ab', 'n', 'queued', '/d', ?, '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000', "
             "'2025-01-01 00:00:00.000')")
            .bindAll(series.id)
            .run();
    });
    runToEnd(repo.softDelete(series.id));
    // One millisecond past the deletion time is enough, as the cut-off is exclusive. The result is
    // the number of titles purged.
    EXPECT_EQ(runToEnd(repo.purgeDeleted(*clock.current + std::chrono::milliseconds{1})), 1);
    EXPECT_FALSE(runToEnd(repo.title(series.id)));
    EXPECT_EQ(count("SELECT count(*) FROM episode"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM torrent WHERE titleId IS NULL"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM titleSearch"), 1);
    // The movie is live again, so even a later cut-off does not take it.
    EXPECT_EQ(runToEnd(repo.purgeDeleted(*clock.current + std::chrono::hours{1})), 0);
}

TEST(LibrarySearchPattern, WordsBecomePrefixesAndNoWordsNeedNoRead) {
    // Punctuation splits words and is dropped, and each word is lowered and given a star for
    // prefix matching. This turns query syntax into plain words: AND, OR and NOT stop being
    // operators, and "title:x" no longer selects a column. Text without any word gives no pattern.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"Quiet Harbor: Return", "quiet* harbor* return*"},
        {"the qui", "the* qui*"},
        {"Amélie", "amélie*"},
        {"", std::nullopt},
        {"   \t ", std::nullopt},
        {"?!-:(\")", std::nullopt},
        {"AND OR NOT", "and* or* not*"},
        {"title:x \"y", "title* x* y*"},
    };
    for (const auto& [query, expected] : cases) {
        EXPECT_EQ(SqlLibraryRepository::searchPattern(query), expected) << query;
    }
}

TEST_F(LibraryRepositoryTest, SearchRanksTitleHitsFirstFoldsDiacriticsAndHidesDeleted) {
    Title inOverview = makeTitle(TitleKind::movie, "Paris Stories");
    inOverview.overview = "A tale of harbor storms";
    add(inOverview);
    add(makeTitle(TitleKind::movie, "The Quiet Harbor"));
    add(makeTitle(TitleKind::movie, "Amélie"));
    // Three hits in the title would rank this one very high, so its absence from the results is
    // due to the deletion.
    const Title hidden = add(makeTitle(TitleKind::movie, "Harbor Harbor Harbor"));
    runToEnd(repo.softDelete(hidden.id));

    using V = std::vector<std::string>;
    // A hit in the title outranks one in the overview.
    EXPECT_EQ(names(runToEnd(repo.searchLibrary("harbor", 10))), (V{"The Quiet Harbor", "Paris Stories"}));
    EXPECT_EQ(names(runToEnd(repo.searchLibrary("the qui", 10))), (V{"The Quiet Harbor"}));
    // Every word must match: the other live harbor title has no word starting with "storm".
    EXPECT_EQ(names(runToEnd(repo.searchLibrary("harbor storm", 10))), (V{"Paris Stories"}));
    // Case and accents are folded on both sides, so each spelling finds the same title.
    for (const char* query : {"amel", "AMÉLIE", "Amelie", "amé"}) {
        EXPECT_EQ(names(runToEnd(repo.searchLibrary(query, 10))), (V{"Amélie"})) << query;
    }
    EXPECT_TRUE(runToEnd(repo.searchLibrary("harbor", 0)).empty());
    EXPECT_TRUE(runToEnd(repo.searchLibrary(" ?! ", 10)).empty());
}

// Search fetches title rows for the best full-text rows only and ranks with its own bm25; the
// results must be those of the plain statement that joins and ranks every match, in the same order,
// ties included, whatever is soft-deleted or left without a title.
TEST_F(LibraryRepositoryTest, SearchReturnsWhatRankingEveryMatchReturns) {
    const char* const words[] = {"harbor", "harvest", "quiet", "storm", "amélie", "night", "hall"};
    std::vector<base::Uuid> ids;
    for (int i = 0; i < 120; ++i) {
        // The first two words repeat every 49 titles, which produces equal or close ranks. For i =
        // 10 the name is "storm harvest storm".
        std::string name = std::string(words[i % 7]) + " " + words[(i / 7) % 7];
        if (i % 5 == 0) name += " " + std::string(words[(i / 3) % 7]);
        Title title = makeTitle(TitleKind::movie, name);
        std::string overview;
        // SQLite varints hold 7 bits per byte: up to 127 fits in one, up to 16383 in two. Lengths
        // of 0 to 3, 150 and 17000 words therefore cover all three sizes.
        const int length = i == 7 ? 17000 : i % 11 == 0 ? 150 : i % 4;  // docsize varints of 1 to 3 bytes
        for (int w = 0; w < length; ++w) overview += std::string(words[(i + w) % 7]) + " ";
        if (!overview.empty()) title.overview = overview;
        ids.push_back(add(title).id);
    }
    // Mixes strong matches with others: title 0 is "harbor harbor harbor" and title 7 has the
    // longest overview.
    for (int i : {0, 3, 7, 8, 21, 50, 51, 52, 99}) runToEnd(repo.softDelete(ids[static_cast<std::size_t>(i)]));
    db.writer()->writeNow([](SqlConnection& c) {
        // Full-text rows without a title: the best matches of "harbor", never a result.
        for (int i = 0; i < 12; ++i) {
            // Twelve such rows exceed the limits 1, 2 and 5, so a search that fetched only that
            // many full-text rows would find no titles among them.
            c.cached("INSERT INTO titleSearch (titleId, title, sortTitle, overview) VALUES (?, ?, ?, '')")
                .bindAll(base::Uuid::random(), std::string("harbor harbor"), std::string("harbor"))
                .run();
        }
    });

    const auto reference = [&](const std::string& pattern, std::int64_t limit) {
        return db.writer()->readNow([&](SqlConnection& c) {
            // The plain statement used as the yardstick. bm25 gives lower values to better
            // matches, hence the ascending order. The weights follow the column order: nothing for
            // the id, then title, sort title and overview.
            SqlStatement& s = c.cached(
                "SELECT title.id FROM titleSearch\n"
                "JOIN title ON title.id = titleSearch.titleId\n"
                "WHERE titleSearch MATCH ? AND title.deletedAt IS NULL\n"
                "ORDER BY bm25(titleSearch, 0.0, 10.0, 5.0, 1.0)\n"
                "LIMIT ?");
            s.bindAll(pattern, limit);
            std::vector<base::Uuid> out;
            while (s.step()) out.push_back(s.column<base::Uuid>(0));
            s.reset();
            return out;
        });
    };
    for (const char* query : {"harbor", "ha", "h", "quiet storm", "amelie night", "hall h", "nothing"}) {
        // Zero gives no rows, 1000 is more than the table holds, and SQLite treats a negative
        // limit as none.
        for (const std::int64_t limit : {0, 1, 2, 5, 17, 1000, -1}) {
            std::vector<base::Uuid> found;
            for (const Title& t : runToEnd(repo.searchLibrary(query, limit))) found.push_back(t.id);
            // Each query contains a word, so the pattern is present and can be dereferenced.
            // Comparing the ids as ordered lists makes a different order among ties a failure too.
            EXPECT_EQ(found, reference(*SqlLibraryRepository::searchPattern(query), limit))
                << query << ", limit " << limit;
        }
    }
}

}  // namespace
}  // namespace pellora::core
