/*
 * Checks how the files of a pack are laid out and how archive volumes are gathered into sets by
 * folder, base name and format. Paths go through PackFile::layout, which gives each file its index
 * and offset, and ArchiveGrouper::group then turns those files into sets with numbered volumes and
 * a list of missing numbers. The tests cover the naming schemes, names that only look like
 * archives, the order and keys of the sets, and extreme volume numbers.
 */
#include "core/packs/ArchiveGrouper.hpp"

#include <gtest/gtest.h>

namespace pellora::core {
namespace {

using base::FileIndex;

// Every file gets a size of 10 bytes, so a set of two volumes totals 20.
std::vector<PackFile> files(std::vector<std::string> paths) {
    std::vector<std::pair<std::string, std::int64_t>> entries;
    for (auto& p : paths) entries.emplace_back(std::move(p), 10);
    return PackFile::layout(entries);
}

std::vector<std::int64_t> numbers(const ArchiveSet& set) {
    std::vector<std::int64_t> out;
    for (const auto& v : set.volumes) out.push_back(v.number);
    return out;
}

TEST(PackFile, LayoutPlacesFilesEndToEnd) {
    EXPECT_TRUE(PackFile::layout({}).empty());
    // The empty file "b" takes up no room, so "b" and "c" both start at offset 100, right after
    // "a".
    const auto laid = PackFile::layout({{"a", 100}, {"b", 0}, {"c", 50}});
    ASSERT_EQ(laid.size(), 3u);
    EXPECT_EQ(laid[1], (PackFile{FileIndex{1}, "b", 0, 100}));
    EXPECT_EQ(laid[2].offset, 100);
}

TEST(ArchiveGrouper, SplitPath) {
    // Backslashes count as separators and come back as slashes. Leading and repeated slashes are
    // dropped, but a path of nothing but slashes is returned whole as the name.
    EXPECT_EQ(splitPath("A\\B\\x.rar").directory, "A/B");
    EXPECT_EQ(splitPath("A\\B\\x.rar").name, "x.rar");
    EXPECT_EQ(splitPath("//a//b").directory, "a");
    EXPECT_EQ(splitPath("x").directory, "");
    EXPECT_EQ(splitPath("//").name, "//");
}

TEST(ArchiveGrouper, Schemes) {
    struct Case {
        std::vector<std::string> paths;
        ArchiveFormat format;
        std::string baseName;
        std::vector<std::int64_t> numbers;
        std::vector<std::int64_t> missing;
    };
    // Numbering depends on the scheme. "partN" keeps its number, so a set starting at part2 lacks
    // 1. In the older rar style the .rar is 0 and .r00 is 1. A plain .zip closes its set: after
    // z01 and z02 it becomes 3, and without it z01 and z03 lack both 2 and 4. When a part file is
    // itself split, as in "x.part1.rar.002", the outer number counts. Volumes come out sorted
    // whatever the input order.
    const std::vector<Case> cases{
        {{"Show.S01.part1.rar", "Show.S01.part2.rar", "Show.S01.part3.rar"},
         ArchiveFormat::rar,
         "Show.S01",
         {1, 2, 3},
         {}},
        {{"Show.S01.part2.rar", "Show.S01.part3.rar"}, ArchiveFormat::rar, "Show.S01", {2, 3}, {1}},
        {{"movie.rar", "movie.r00", "movie.r01"}, ArchiveFormat::rar, "movie", {0, 1, 2}, {}},
        {{"movie.r00", "movie.r01"}, ArchiveFormat::rar, "movie", {1, 2}, {0}},
        {{"a.z01", "a.z02", "a.zip"}, ArchiveFormat::zip, "a", {1, 2, 3}, {}},
        {{"a.z01", "a.z02"}, ArchiveFormat::zip, "a", {1, 2}, {3}},
        {{"a.z01", "a.z03"}, ArchiveFormat::zip, "a", {1, 3}, {2, 4}},
        {{"a.zip"}, ArchiveFormat::zip, "a", {1}, {}},
        {{"a.zip.001", "a.zip.002"}, ArchiveFormat::zip, "a", {1, 2}, {3}},
        {{"a.7z.001", "a.7z.002", "a.7z.004"}, ArchiveFormat::sevenZip, "a", {1, 2, 4}, {3}},
        {{"a.7z"}, ArchiveFormat::sevenZip, "a", {1}, {}},
        {{"x.tar.gz"}, ArchiveFormat::other, "x.tar.gz", {1}, {}},
        {{"movie.mkv.001"}, ArchiveFormat::other, "movie.mkv", {1}, {}},
        {{"Show.partial.rar"}, ArchiveFormat::rar, "Show.partial", {0}, {}},
        {{"Show S01 Part2.rar"}, ArchiveFormat::rar, "Show S01", {2}, {1}},
        {{"x.part1.rar.002", "x.part1.rar.001"}, ArchiveFormat::rar, "x", {1, 2}, {}},
    };
    for (const Case& c : cases) {
        const auto sets = ArchiveGrouper::group(files(c.paths));
        ASSERT_EQ(sets.size(), 1u) << c.paths[0];
        EXPECT_EQ(sets[0].format, c.format) << c.paths[0];
        EXPECT_EQ(sets[0].baseName, c.baseName) << c.paths[0];
        EXPECT_EQ(numbers(sets[0]), c.numbers) << c.paths[0];
        EXPECT_EQ(sets[0].missingVolumes, c.missing) << c.paths[0];
        // Grouping leaves the episodes empty; PackFileMapper fills them in later.
        EXPECT_TRUE(sets[0].episodes.empty());
    }
}

TEST(ArchiveGrouper, RecognisesOnlyArchiveNames) {
    // Near misses: a letter among the digits, no base name, a suffix of only two digits, and a
    // number too large for 64 bits.
    for (const char* name :
         {"notes.txt", "cover.srt", "movie.r0a", ".rar", "README", "movie.01", "x.99999999999999999999"}) {
        EXPECT_FALSE(ArchiveGrouper::isArchiveName(name)) << name;
    }
    EXPECT_TRUE(ArchiveGrouper::isArchiveName("Folder/x.r05"));
    EXPECT_TRUE(ArchiveGrouper::isArchiveName("x.R05"));
    // The letter advances the number by a hundred: .r00 is 1, so .s00 is 101, and .y99, seven
    // letters after r, is 7 * 100 + 99 + 1 = 800.
    const auto s00 = ArchiveGrouper::group(files({"movie.s00", "movie.y99"}));
    EXPECT_EQ(numbers(s00[0]), (std::vector<std::int64_t>{101, 800}));
    EXPECT_TRUE(ArchiveGrouper::group(files({"a.mkv", "b.txt"})).empty());
}

TEST(ArchiveGrouper, KeysFoldersAndOrder) {
    // Sets appear in the order of their first file, and names are matched without regard to case.
    // The id is lower-cased, while baseName and directory keep the spelling of the pack. The two
    // files named "a" stay apart because their formats differ.
    const auto sets = ArchiveGrouper::group(
        files({"b.mkv", "S2/x.rar", "X.Part01.RAR", "x.part02.rar", "S2/x.r00", "a.zip.001", "a.7z"}));
    ASSERT_EQ(sets.size(), 4u);
    EXPECT_EQ(sets[0].id, "s2/x|rar");
    EXPECT_EQ(sets[0].directory, "S2");
    EXPECT_EQ(sets[0].fileIndexes(), (std::vector<FileIndex>{FileIndex{1}, FileIndex{4}}));
    EXPECT_EQ(sets[1].id, "/x|rar");
    EXPECT_EQ(sets[1].baseName, "X");
    EXPECT_EQ(sets[1].totalSize(), 20);
    EXPECT_EQ(sets[2].format, ArchiveFormat::zip);
    EXPECT_EQ(sets[3].format, ArchiveFormat::sevenZip);
    EXPECT_EQ(rawValue(ArchiveFormat::sevenZip), "sevenZip");
    EXPECT_EQ(archiveFormatFromRawValue("7z"), std::nullopt);
}

TEST(ArchiveGrouper, HostileNumbersAreBounded) {
    // The gap between these two volumes holds almost a hundred million numbers, so the list is cut
    // off at a fixed maximum instead of using up memory.
    const auto huge = ArchiveGrouper::group(files({"x.001", "x.99999999"}));
    ASSERT_EQ(huge.size(), 1u);
    EXPECT_EQ(huge[0].missingVolumes.size(), ArchiveGrouper::kMaxMissingVolumes);
    EXPECT_FALSE(huge[0].isComplete());

    // The plain .zip would come after the highest 64-bit number, so its number must not overflow.
    const auto top = ArchiveGrouper::group(files({"y.zip.9223372036854775807", "y.zip"}));
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].volumes.back().number, INT64_MAX);
    EXPECT_FALSE(top[0].isComplete());
    EXPECT_LE(top[0].missingVolumes.size(), ArchiveGrouper::kMaxMissingVolumes);

    // A single volume with a huge number still counts as incomplete.
    const auto lone = ArchiveGrouper::group(files({"z.zip.9223372036854775807"}));
    EXPECT_FALSE(lone[0].isComplete());
}

}  // namespace
}  // namespace pellora::core
