/*
 * Runs reading, atomic writing, free-space lookup and opening against a real temporary folder, so
 * the failures come from the operating system. The write tests compare the content and also list
 * the folder, because a stray temporary file would show up there. Other tests place FIFOs, devices
 * and folders where a file is expected and require a FileError. One test changes the process's
 * file size limit and signal handling and puts both back before it checks the result.
 */
#include "base/Files.hpp"

#include <csignal>
#include <fstream>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/TempDir.hpp"

namespace pellora::base {
namespace {

// The iteration order of a folder is unspecified, so the names are sorted to be comparable with a
// fixed list.
std::vector<std::string> entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Files, AtomicWriteReplacesWithTheGivenMode) {
    const test::TempDir dir;
    const auto file = dir / "secrets.json";
    writeFileAtomically(file, "first", 0600);
    EXPECT_EQ(readFile(file), "first");
    // The explicit length 7 keeps the embedded null and what follows it; built from the literal
    // alone, the string would end after "sec".
    writeFileAtomically(file, std::string("sec\0ond", 7), 0600);
    EXPECT_EQ(readFile(file), std::string("sec\0ond", 7));
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits, which st_mode holds beside the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0600U);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"secrets.json"});
}

// A write that fails half-way (here: the file size limit) must leave the old content and no
// temporary file behind.
TEST(Files, FailedWriteKeepsTheOldFile) {
    const test::TempDir dir;
    const auto file = dir / "preferences.json";
    writeFileAtomically(file, "old content");

    // Passing the size limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, write() reports an error instead, and that is the path under test.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
    // without privileges.
    limited.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    try {
        // 4096 bytes against a limit of 64 means that the write can start but not finish.
        writeFileAtomically(file, std::string(4096, 'x'));
        ADD_FAILURE() << "the write succeeded";
    } catch (const FileError& error) {
        EXPECT_EQ(error.userMessage(), "Pellora couldn't save the file \"preferences.json\".");
        EXPECT_NE(error.technicalDetail().find("write"), std::string::npos) << error.technicalDetail();
    }
    ::setrlimit(RLIMIT_FSIZE, &previous);
    // The handler goes back after the limit, so no write can meet the low limit with the default
    // signal action in force.
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(readFile(file), "old content");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"preferences.json"});
}

TEST(Files, FailedRenameLeavesNoTemporaryFile) {
    const test::TempDir dir;
    // A file can't be renamed over a folder, which makes the final step of the write fail. The
    // child shows that the folder's content survives.
    std::filesystem::create_directories(dir / "taken" / "child");
    EXPECT_THROW(writeFileAtomically(dir / "taken", "data"), FileError);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken" / "child"));
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"taken"});
    // Missing parent folders are not created; the write fails.
    EXPECT_THROW(writeFileAtomically(dir / "missing" / "file", "data"), FileError);
}

TEST(Files, ReadingMissingFiles) {
    const test::TempDir dir;
    // Absence is an ordinary result here, while readFile treats it as an error.
    EXPECT_EQ(readFileIfExists(dir / "nothing"), std::nullopt);
    EXPECT_THROW(readFile(dir / "nothing"), FileError);
    EXPECT_THROW(readFileIfExists(dir.path()), FileError);  // a folder is not a file
}

TEST(Files, ABoundedReadTakesAtMostItsBoundFromRegularFilesOnly) {
    test::TempDir dir;
    std::ofstream(dir / "ten") << "0123456789";
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(readFileIfExists(dir / "ten", 10), "0123456789");
    EXPECT_EQ(readFileIfExists(dir / "missing", 10), std::nullopt);
    // The bound is inclusive: ten bytes pass with 10 and throw with 9, so a longer file is refused
    // and not cut short.
    EXPECT_THROW(readFileIfExists(dir / "ten", 9), FileError);
    // Neither a FIFO (whose writer never comes) nor a device that never ends is read.
    EXPECT_THROW(readFileIfExists(dir / "fifo", 10), FileError);
    EXPECT_THROW(readFileIfExists("/dev/zero", 10), FileError);
}

TEST(Files, FreeSpaceOfTheNearestExistingAncestor) {
    const test::TempDir dir;
    const auto here = availableSpace(dir.path());
    ASSERT_TRUE(here);
    // None of these three folders exists, so the answer has to come from the temporary folder
    // above them.
    const auto below = availableSpace(dir / "not" / "yet" / "made");
    ASSERT_TRUE(below);
    // Same volume; other processes may write in between, so allow some slack.
    const auto difference = *here > *below ? *here - *below : *below - *here;
    // The values are unsigned, so the smaller was taken from the larger to avoid wrapping. The
    // slack is 1 GiB.
    EXPECT_LT(difference, std::uint64_t{1} << 30);
    EXPECT_TRUE(availableSpace("/"));
    EXPECT_TRUE(availableSpace("relative/path/that/does/not/exist"));
}

TEST(Files, OpensOnlyRegularFilesForReadingAndNeverBlocks) {
    test::TempDir dir;
    std::ofstream(dir / "clip.mkv") << "data";
    // Opening a FIFO for reading normally waits for a writer. None comes here, so a blocking open
    // would hang the test.
    ASSERT_EQ(::mkfifo((dir / "fifo.mkv").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir / "clip.mkv", dir / "link.mkv");

    for (const auto* name : {"clip.mkv", "link.mkv"}) {
        const FileDescriptor file = openRegularFileForReading(dir / name);
        ASSERT_TRUE(file) << name;
        // The returned descriptor must be in ordinary blocking mode, whatever flags were used to
        // open it.
        EXPECT_EQ(::fcntl(file.get(), F_GETFL) & O_NONBLOCK, 0) << name;
        char bytes[8] = {};
        EXPECT_EQ(::read(file.get(), bytes, sizeof bytes), 4) << name;
    }
    const struct {
        std::filesystem::path path;
        const char* says;
    } refused[] = {
        {dir / "fifo.mkv", "\"fifo.mkv\" isn't a regular file"},
        {dir.path(), "isn't a regular file"},
        {"/dev/null", "\"null\" isn't a regular file"},
        {dir / "missing.mkv", "couldn't open the file \"missing.mkv\""},
    };
    // Each sentence is searched for a part of its text, which tells a wrong file type from a
    // failed open.
    for (const auto& c : refused) {
        try {
            (void)openRegularFileForReading(c.path);
            ADD_FAILURE() << c.path << " was opened";
        } catch (const FileError& error) {
            EXPECT_NE(error.userMessage().find(c.says), std::string::npos) << error.userMessage();
        }
    }
}

}  // namespace
}  // namespace pellora::base
