/*
 * Runs the repository against an in-memory schema to pin down how automatic mappings and user
 * corrections share the rows of a pack, keyed by info hash and file index. GoogleTest builds a new
 * fixture for each test, so no rows or clock changes carry over. Tests write through
 * `applyAutomatic`, `correct` and `removeAll`, run each operation to its end before the next, and
 * read the rows back.
 */
#include "core/packs/SqlPackMappingRepository.hpp"

#include <gtest/gtest.h>

#include "support/LibraryTestSupport.hpp"

namespace pellora::core {
namespace {

using test::runToEnd;

// Each upper-case hash names the same pack as its lower-case partner, so tests can write with one
// spelling and read with the other.
const base::InfoHash kAbc = base::InfoHash::from("abc" + std::string(37, '0'));
const base::InfoHash kAbcUpper = base::InfoHash::from("ABC" + std::string(37, '0'));
const base::InfoHash kA = base::InfoHash::from(std::string(40, 'a'));
const base::InfoHash kAUpper = base::InfoHash::from(std::string(40, 'A'));
const base::InfoHash kB = base::InfoHash::from(std::string(40, 'b'));

class PackMappingRepositoryTest : public ::testing::Test {
protected:
    AppDatabase db = AppDatabase::inMemory();
    test::TestClock clock;
    // Members are initialised in declaration order, so `db` and `clock` have to stay above `repo`,
    // which is built from both.
    SqlPackMappingRepository repo{db, clock.function()};
    base::Uuid a = base::Uuid::random();
    base::Uuid b = base::Uuid::random();

    PackFileMapping automatic(std::int64_t fileIndex, std::vector<base::Uuid> ids = {}) {
        PackFileMapping row;
        row.infoHash = kB;  // the repository keys the row by the hash it is given
        row.fileIndex = base::FileIndex{fileIndex};
        row.path = "file" + std::to_string(fileIndex) + ".mkv";
        row.size = 100 + fileIndex;
        row.episodeIds = std::move(ids);
        // Differs from the 1.0 of a corrected row, so a test can tell which write a stored row
        // came from.
        row.confidence = 0.9;
        row.createdAt = *clock.current;
        row.updatedAt = *clock.current;
        return row;
    }
};

TEST_F(PackMappingRepositoryTest, CorrectionsSurviveAutomaticMapping) {
    runToEnd(repo.correct(kAbcUpper, base::FileIndex{3}, {a}, PackFileRole::episode));
    std::vector<PackFileMapping> rows;
    // Indexes 0 to 5 include the corrected index 3, so the result is six rows, not seven.
    for (std::int64_t i = 0; i <= 5; ++i) rows.push_back(automatic(i, {b}));
    // A flag set on the input must not stick: row 1 reads back as uncorrected.
    rows[1].userCorrected = true;
    runToEnd(repo.applyAutomatic(kAbc, rows));

    const auto stored = runToEnd(repo.mappings(kAbcUpper));
    ASSERT_EQ(stored.size(), 6u);
    EXPECT_EQ(stored[3].episodeIds, std::vector<base::Uuid>{a});
    EXPECT_TRUE(stored[3].userCorrected);
    EXPECT_EQ(stored[3].confidence, 1.0);
    EXPECT_EQ(stored[3].path, "");  // created by the correction, never filled in
    EXPECT_EQ(stored[3].size, 0);
    EXPECT_EQ(stored[0].infoHash, kAbc);
    EXPECT_FALSE(stored[1].userCorrected);
    EXPECT_EQ(stored[5].path, "file5.mkv");

    // A second automatic mapping replaces only the automatic rows.
    runToEnd(repo.applyAutomatic(kAbc, {automatic(7)}));
    const auto again = runToEnd(repo.mappings(kAbc));
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].fileIndex, base::FileIndex{3});
    EXPECT_EQ(again[1].fileIndex, base::FileIndex{7});
}

TEST_F(PackMappingRepositoryTest, CorrectingTwiceKeepsTheFirstCreation) {
    runToEnd(repo.correct(kAbc, base::FileIndex{1}, {a}, PackFileRole::episode));
    const base::Date first = *clock.current;
    // Without this step both dates would be equal and could not show which one the second
    // correction changes.
    clock.advance(std::chrono::seconds(5));
    runToEnd(repo.correct(kAbc, base::FileIndex{1}, {b, b}, PackFileRole::extra));
    const auto rows = runToEnd(repo.mappings(kAbc));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].episodeIds, (std::vector<base::Uuid>{b, b}));
    EXPECT_EQ(rows[0].role, PackFileRole::extra);
    EXPECT_EQ(rows[0].createdAt, first);
    EXPECT_EQ(rows[0].updatedAt, *clock.current);
}

TEST_F(PackMappingRepositoryTest, FailedWriteRollsBack) {
    runToEnd(repo.applyAutomatic(kAbc, {automatic(0)}));
    // Both rows have index 1, so the call fails. Row 0, which a successful call would have
    // replaced, must still be there.
    EXPECT_ANY_THROW(runToEnd(repo.applyAutomatic(kAbc, {automatic(1), automatic(1)})));
    const auto rows = runToEnd(repo.mappings(kAbc));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].fileIndex, base::FileIndex{0});
}

TEST_F(PackMappingRepositoryTest, EpisodeLookupAndRemoval) {
    runToEnd(repo.applyAutomatic(kB, {automatic(0, {a})}));
    runToEnd(repo.applyAutomatic(kA, {automatic(2, {b}), automatic(1, {a, a})}));
    const auto forA = runToEnd(repo.mappingsForEpisode(a));
    // File 1 of `kA` lists the episode twice and so appears twice; file 0 of `kB` makes three.
    ASSERT_EQ(forA.size(), 3u);
    EXPECT_EQ(forA[0].infoHash, kA);
    EXPECT_EQ(forA[0].fileIndex, base::FileIndex{1});
    EXPECT_EQ(forA[1].fileIndex, base::FileIndex{1});
    EXPECT_EQ(forA[2].infoHash, kB);
    EXPECT_TRUE(runToEnd(repo.mappingsForEpisode(base::Uuid::random())).empty());

    // Gives the pack a corrected row, so the removal is shown to take those too.
    runToEnd(repo.correct(kA, base::FileIndex{2}, {}, PackFileRole::ignored));
    runToEnd(repo.removeAll(kAUpper));
    EXPECT_TRUE(runToEnd(repo.mappings(kA)).empty());
    EXPECT_EQ(runToEnd(repo.mappings(kB)).size(), 1u);
}

}  // namespace
}  // namespace pellora::core
