/*
 * Checks which file on disk is chosen for a title or for one of its episodes. The fixture stores a
 * series with one season of three episodes, and each test records files with chosen import times,
 * links and presence on disk. A lookup then has to combine the database rows with what the file
 * system really holds.
 */
#include "core/library/LocalMediaResolver.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "core/library/MediaFile.hpp"
#include "core/library/SqlLibraryRepository.hpp"
#include "support/LibraryTestSupport.hpp"
#include "support/TempDir.hpp"

namespace pellora::core {
namespace {

using test::day;
using test::runToEnd;

class LocalMediaResolverTest : public ::testing::Test {
protected:
    test::TempDir dir;
    AppDatabase db = AppDatabase::inMemory();
    // Member order matters: the database must exist before the repository and resolver built on
    // it, and the series before its episodes are read.
    SqlLibraryRepository library{db};
    LocalMediaResolver resolver{db};
    Title series = runToEnd(library.add(test::makeTitle(TitleKind::series, "Files"), test::makeSeasons({1}, 3)));
    std::vector<Episode> episodes = runToEnd(library.episodes(series.id));

    // Records a file imported at `imported` (creating it on disk when `onDisk`), linked to `covers`.
    MediaFile file(const std::string& name, base::Date imported, std::vector<base::Uuid> covers = {},
                   bool onDisk = true, std::optional<base::Uuid> id = {}) {
        const auto path = dir / name;
        // Without onDisk the row is still inserted, which gives a record whose path was not
        // created here.
        if (onDisk) std::ofstream(path) << "video";
        MediaFile record{.id = id.value_or(base::Uuid::random()),
                         .titleId = series.id,
                         .path = path.string(),
                         .size = 5,
                         .importedAt = imported,
                         .createdAt = imported,
                         .updatedAt = imported};
        db.writer()->writeNow([&](SqlConnection& c) {
            insertRecord(c, record);
            // One link row per covered episode; with no covers the file belongs to the title
            // alone.
            for (const base::Uuid& episode : covers) insertRecord(c, MediaFileEpisode{record.id, episode});
        });
        return record;
    }
    std::optional<std::filesystem::path> resolve(std::optional<base::Uuid> episode = {}) {
        return runToEnd(resolver.file(series.id, episode));
    }
};

TEST_F(LocalMediaResolverTest, PicksTheNewestFileThatStillExists) {
    // With no files recorded the result is empty, not an error.
    EXPECT_FALSE(resolve());
    const MediaFile older = file("old.mkv", day(2025, 1, 1), {episodes[0].id});
    const MediaFile newer = file("new.mkv", day(2025, 2, 1), {episodes[0].id, episodes[1].id});
    EXPECT_EQ(resolve(episodes[0].id), newer.path);
    EXPECT_EQ(resolve(episodes[1].id), newer.path);  // a pack file serves each of its episodes
    EXPECT_FALSE(resolve(episodes[2].id));
    EXPECT_EQ(resolve(), newer.path);  // a title lookup considers every file

    // The row stays in the database, so the lookup has to test the disk. Episode 1 falls back to
    // the older file, while episode 2 had only the removed one.
    std::filesystem::remove(newer.path);
    EXPECT_EQ(resolve(episodes[0].id), older.path);
    EXPECT_FALSE(resolve(episodes[1].id));

    // A directory exists at the newest path, yet it is passed over because it is not a file.
    std::filesystem::create_directory(dir / "folder.mkv");
    file("folder.mkv", day(2025, 3, 1), {episodes[0].id}, false);
    EXPECT_EQ(resolve(episodes[0].id), older.path);
}

TEST_F(LocalMediaResolverTest, EqualTimesFavourTheLargerId) {
    // The import times are equal, so only the ids differ, in their first byte: 0x00 against 0xff.
    // The winner is also inserted last.
    base::Uuid::Bytes low{};
    base::Uuid::Bytes high{};
    high[0] = 0xff;
    file("low.mkv", day(2025, 1, 1), {}, true, base::Uuid(low));
    const MediaFile winner = file("high.mkv", day(2025, 1, 1), {}, true, base::Uuid(high));
    EXPECT_EQ(resolve(), winner.path);
}

}  // namespace
}  // namespace pellora::core
