/*
 * Tests how FileSafety sorts downloaded files into media, subtitle, archive, suspicious or
 * ignored. classify() goes by the name alone, while inspect() also reads the first bytes of files
 * with a video name, to catch programs and scripts behind a harmless extension. Files that cannot
 * be read that way keep the verdict of their name.
 */
#include "core/import/FileSafety.hpp"

#include <sys/stat.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/TempDir.hpp"

namespace pellora::core {
namespace {

using Kind = FileVerdict::Kind;
using namespace std::string_literals;

TEST(FileSafetyTest, ClassifiesNamesByTheirLastExtension) {
    const struct {
        const char* name;
        FileVerdict verdict;
    } cases[] = {
        {"Movie.MKV", FileVerdict::media()},
        {"setup.exe", FileVerdict::suspicious("Executable or script file (.exe)")},
        {"Trailer.mkv.exe", FileVerdict::suspicious("Executable or script file (.exe)")},
        {"setup.exe.mkv", FileVerdict::media()},
        {"installer.dmg", FileVerdict::suspicious("Executable or script file (.dmg)")},
        {"Show.S01.r07", FileVerdict::archive()},
        {"Show.S01.007", FileVerdict::archive()},
        {"Show.S01.r7", FileVerdict::ignored()},
        {"Show.S01.ra7", FileVerdict::ignored()},
        {"Show.S01.0007", FileVerdict::ignored()},
        {"Show.S01E01.srt", FileVerdict::subtitle()},
        {"image.iso", FileVerdict::archive()},
        {"notes.nfo", FileVerdict::ignored()},
        {"README", FileVerdict::ignored()},
        {".hidden", FileVerdict::ignored()},
    };
    // Case is ignored and only the last extension counts. Numbered archive parts need an exact
    // width: .r07 and .007 qualify, .r7 and .0007 do not. A leading dot alone, as in .hidden,
    // starts no extension.
    for (const auto& c : cases) EXPECT_EQ(FileSafety::classify(c.name), c.verdict) << c.name;
}

TEST(FileSafetyTest, ExtensionSetsAreDisjointAndComplete) {
    // The counts are literal, so adding or removing an extension means changing a number here as
    // well.
    EXPECT_EQ(FileSafety::videoExtensions().size(), 20u);
    EXPECT_EQ(FileSafety::subtitleExtensions().size(), 7u);
    EXPECT_EQ(FileSafety::archiveExtensions().size(), 9u);
    EXPECT_EQ(FileSafety::dangerousExtensions().size(), 39u);
    for (const auto& extension : FileSafety::videoExtensions()) {
        EXPECT_FALSE(FileSafety::dangerousExtensions().contains(extension)) << extension;
        EXPECT_FALSE(FileSafety::archiveExtensions().contains(extension)) << extension;
    }
}

TEST(FileSafetyTest, SniffsTheFirstBytesOfVideoNamedFiles) {
    test::TempDir dir;
    auto write = [&](const std::string& name, const std::string& bytes) {
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before inspect() opens the file.
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return dir / name;
    };
    // The s suffix and the explicit length 12 keep embedded zero bytes that a C string would lose.
    // Some literals are split because a following E or f would be read as part of the hex escape.
    // In "i.mp4" the bytes at offset 2 must not count as a signature, and "k.zip" shows that only
    // video names are sniffed.
    const struct {
        std::string name;
        std::string bytes;
        FileVerdict verdict;
    } cases[] = {
        {"a.mp4", "MZ\x90\x00"s, FileVerdict::suspicious("Windows program disguised as a video")},
        {"b.mkv", "#!/bin/sh", FileVerdict::suspicious("Script disguised as a video")},
        {"c.avi",
         "\x7f"
         "ELF\x02\x01",
         FileVerdict::suspicious("Linux program disguised as a video")},
        {"d.mov", "\xcf\xfa\xed\xfe", FileVerdict::suspicious("macOS program disguised as a video")},
        {"e.mov", "\xca\xfe\xba\xbe", FileVerdict::suspicious("macOS program disguised as a video")},
        {"f.mp4", "", FileVerdict::media()},
        {"g.mp4", "M", FileVerdict::media()},
        // Two or three bytes meet only the two-byte tests.
        {"h.mp4",
         "\x7f"
         "EL",
         FileVerdict::media()},
        {"i.mp4", "#x\xca\xfe", FileVerdict::media()},
        {"j.mp4",
         std::string("\x00\x00\x00\x20"
                     "ftypisom",
                     12),
         FileVerdict::media()},
        {"k.zip", "MZ", FileVerdict::archive()},
    };
    for (const auto& c : cases) EXPECT_EQ(FileSafety::inspect(write(c.name, c.bytes)), c.verdict) << c.name;
    EXPECT_EQ(FileSafety::inspect(dir / "missing.mp4"), FileVerdict::media());
}

TEST(FileSafetyTest, LeavesAFifoUnreadInsteadOfWaitingForAWriter) {
    test::TempDir dir;
    const auto fifo = dir / "episode.mkv";
    // Opening a FIFO for reading normally blocks until a writer appears, so a regression here
    // would show as a hang rather than a failed expectation.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(FileSafety::inspect(fifo), FileVerdict::media());
}

}  // namespace
}  // namespace pellora::core
