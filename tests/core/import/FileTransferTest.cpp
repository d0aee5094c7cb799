/*
 * Tests FileTransfer, which brings a download into the library in two steps. stage() clones,
 * links, copies or moves the source to a hidden name in the destination folder, and then either
 * commit() gives it the final name or discard() undoes it. The tests follow both paths for the
 * different strategies and check what is left on disk after success, refusal and a blocked name.
 * The fixture supplies a fresh source file and a library folder that stage() has to create.
 */
#include "core/import/FileTransfer.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "base/Files.hpp"
#include "support/TempDir.hpp"

namespace pellora::core {
namespace {

namespace fs = std::filesystem;

std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    // 131 * i alone would repeat every 256 bytes, making all 4096-byte blocks alike. Adding i /
    // 4096 shifts each block by one: byte 0 is 0, byte 4096 is 1. A block lost or swapped within
    // the 100,000-byte files therefore changes the contents.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 4096) & 0xFF);
    return bytes;
}

std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    // A folder not created yet reads as empty, so tests can ask for leftovers without caring
    // whether stage() got far enough to make it.
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting makes the lists comparable.
    std::sort(names.begin(), names.end());
    return names;
}

// Runs f and hands back the error it threw, so a test can compare it as a value. If nothing is
// thrown the test is marked failed, and the returned placeholder lets it run on. Exceptions of
// other types pass through.
template <class F>
FileTransferError transferError(F&& f) {
    try {
        f();
    } catch (const FileTransferError& error) {
        return error;
    }
    ADD_FAILURE() << "no FileTransferError";
    return FileTransferError::filesystem("none");
}

class FileTransferTest : public ::testing::Test {
protected:
    fs::path source(std::size_t size = 100'000) {
        const fs::path file = m_dir / "download" / "Heat.1995.1080p.mkv";
        fs::create_directories(file.parent_path());
        base::writeFileAtomically(file, pattern(size));
        return file;
    }
    fs::path library() const { return m_dir / "Library" / "Heat (1995)"; }

    test::TempDir m_dir;
    FileTransfer m_transfer;
};

TEST_F(FileTransferTest, StagingNamesAreHiddenAndFitOneComponent) {
    const auto id = *base::Uuid::parse("01234567-89AB-CDEF-0123-456789ABCDEF");
    EXPECT_EQ(FileTransfer::stagingName("/l/Heat (1995).mkv", id),
              ".Heat (1995).pellora-01234567-89AB-CDEF-0123-456789ABCDEF.partial.mkv");
    EXPECT_EQ(FileTransfer::stagingName("/l/Heat", id), ".Heat.pellora-01234567-89AB-CDEF-0123-456789ABCDEF.partial");
    // A name that fills its 255 bytes leaves no room for the suffix: the name part gives way,
    // never in the middle of a character.
    std::string longName;
    while (longName.size() < 250) longName += "é";
    // The leading dot, the suffix with its 36-character id and ".mkv" take 58 of the 255 bytes,
    // leaving 197. Each é is two bytes in UTF-8, so a cut at 197 would split one and the name has
    // to stop at 196.
    const std::string staged = FileTransfer::stagingName("/l/" + longName + ".mkv", id);
    EXPECT_LE(staged.size(), 255u);
    EXPECT_TRUE(staged.ends_with(".pellora-01234567-89AB-CDEF-0123-456789ABCDEF.partial.mkv"));
    // Skips the leading dot; what remains is made of two-byte characters only, so an odd length
    // would betray a split.
    const std::string namePart = staged.substr(1, staged.find(".pellora-") - 1);
    EXPECT_EQ(namePart.size() % 2, 0u) << "a character was cut";
}

TEST_F(FileTransferTest, AutomaticFallsBackWithoutLeavingStagingFiles) {
    const fs::path from = source();
    const fs::path to = library() / "Heat (1995).mkv";
    // The true says the download is still seeding, so the source must stay where it is.
    const StagedFileTransfer staged = m_transfer.stage(from, to, FileTransferStrategy::automatic, true, {});
    // This disk either clones or refuses to, and then takes a hard link; the copy is the last resort.
    EXPECT_TRUE(staged.method == FileTransferMethod::clone || staged.method == FileTransferMethod::hardLink);
    EXPECT_EQ(staged.size, 100'000);
    // Before commit the folder holds the staging name and nothing else; the final name appears
    // only with commit().
    EXPECT_EQ(entries(library()), std::vector<std::string>{staged.stagedURL.filename().string()});
    EXPECT_TRUE(staged.stagedURL.filename().string().starts_with(".Heat (1995).pellora-"));

    m_transfer.commit(staged);
    EXPECT_EQ(entries(library()), std::vector<std::string>{"Heat (1995).mkv"});
    EXPECT_EQ(base::readFile(to), pattern(100'000));
    EXPECT_TRUE(fs::exists(from));
}

TEST_F(FileTransferTest, AcrossFileSystemsAutomaticCopiesAndLinksAreRefused) {
    const fs::path other = "/dev/shm";
    struct stat here {
    }, there{};
    // Clones and hard links cannot cross file systems, so the test needs two different device
    // numbers and is skipped otherwise.
    if (::stat(other.c_str(), &there) != 0 || ::stat(m_dir.path().c_str(), &here) != 0 || here.st_dev == there.st_dev) {
        GTEST_SKIP() << "no second file system to stage across";
    }
    const fs::path from = source();
    // This folder lies outside the temporary directory, so it gets a random name and is removed by
    // hand at the end.
    const fs::path to = other / ("pellora-transfer-" + base::Uuid::random().upperText()) / "Heat (1995).mkv";
    EXPECT_EQ(transferError([&] { m_transfer.stage(from, to, FileTransferStrategy::hardLink, true, {}); }),
              FileTransferError::crossVolume());
    EXPECT_EQ(transferError([&] { m_transfer.stage(from, to, FileTransferStrategy::clone, true, {}); }),
              FileTransferError::crossVolume());
    const StagedFileTransfer staged = m_transfer.stage(from, to, FileTransferStrategy::automatic, true, {});
    EXPECT_EQ(staged.method, FileTransferMethod::copy);
    m_transfer.commit(staged);
    EXPECT_EQ(base::readFile(to), pattern(100'000));
    fs::remove_all(to.parent_path());
}

TEST_F(FileTransferTest, CopiesInChunksWithProgressAndVerifies) {
    const fs::path from = source(20 * 1024 * 1024);
    std::vector<FileTransferProgress> reports;
    const StagedFileTransfer staged =
        m_transfer.stage(from, library() / "Heat (1995).mkv", FileTransferStrategy::copy, true,
                         [&](const FileTransferProgress& p) { reports.push_back(p); });
    EXPECT_EQ(staged.method, FileTransferMethod::copy);
    const std::int64_t mib = 1024 * 1024;
    // Progress is cumulative and reported once per chunk: 20 MiB go in chunks of 8, 8 and 4, and
    // the last report equals the total.
    EXPECT_EQ(reports,
              (std::vector<FileTransferProgress>{{8 * mib, 20 * mib}, {16 * mib, 20 * mib}, {20 * mib, 20 * mib}}));
    struct stat a {
    }, b{};
    ::stat(from.c_str(), &a);
    ::stat(staged.stagedURL.c_str(), &b);
    // A hard link would share the inode number and also pass the digest check, so this is what
    // proves a real copy.
    EXPECT_NE(a.st_ino, b.st_ino) << "a copy is a file of its own";
    EXPECT_EQ(FileTransfer::sampledDigest(from, staged.size),
              FileTransfer::sampledDigest(staged.stagedURL, staged.size));
    m_transfer.discard(staged);
    EXPECT_TRUE(entries(library()).empty());
}

TEST_F(FileTransferTest, ExplicitStrategiesRefuseWhatTheyCannotDo) {
    const fs::path from = source();
    const fs::path to = library() / "Heat (1995).mkv";
    // Moving would take the file away from a running seed, so it is refused before the source is
    // touched.
    EXPECT_EQ(transferError([&] { m_transfer.stage(from, to, FileTransferStrategy::move, true, {}); }),
              FileTransferError::seedingMustBeDisabled());
    EXPECT_TRUE(fs::exists(from));
    EXPECT_EQ(transferError([&] { m_transfer.stage(m_dir / "none.mkv", to, FileTransferStrategy::copy, true, {}); }),
              FileTransferError::sourceMissing());
    // A refused clone leaves nothing behind.
    try {
        // Whether a clone works depends on the file system under the temporary directory, so
        // success and cloneUnavailable are both accepted; either way the library must end up
        // empty.
        const auto staged = m_transfer.stage(from, to, FileTransferStrategy::clone, true, {});
        EXPECT_EQ(staged.method, FileTransferMethod::clone);
        m_transfer.discard(staged);
    } catch (const FileTransferError& e) {
        EXPECT_EQ(e.kind(), FileTransferError::Kind::cloneUnavailable);
    }
    EXPECT_TRUE(entries(library()).empty());
    EXPECT_TRUE(fs::exists(from));
}

TEST_F(FileTransferTest, CommitNeverReplacesAndKeepsTheStagingFile) {
    const fs::path from = source();
    const fs::path to = library() / "Heat (1995).mkv";
    const StagedFileTransfer staged = m_transfer.stage(from, to, FileTransferStrategy::copy, true, {});
    base::writeFileAtomically(to, "someone else's");
    EXPECT_EQ(transferError([&] { m_transfer.commit(staged); }), FileTransferError::destinationExists());
    EXPECT_EQ(base::readFile(to), "someone else's");
    // A refused commit keeps the staging file, so the caller can retry or discard it.
    EXPECT_TRUE(fs::exists(staged.stagedURL));
    // A name taken between the check and the link is refused the same way (EEXIST).
    fs::remove(to);
    ::symlink("/nonexistent", to.c_str());
    // The dangling symlink looks absent to a check that follows links, yet its name is taken. This
    // reaches the refusal by the link step itself.
    EXPECT_EQ(transferError([&] { m_transfer.commit(staged); }), FileTransferError::destinationExists());
    m_transfer.discard(staged);
    m_transfer.discard(staged);  // nothing left to discard: no error
}

TEST_F(FileTransferTest, MoveGoesBackOnDiscardUnlessItsPlaceIsTaken) {
    const fs::path from = source();
    // A staged move has already taken the source away, so the staging file is the sole copy of the
    // data until commit() or discard().
    const StagedFileTransfer staged =
        m_transfer.stage(from, library() / "Heat (1995).mkv", FileTransferStrategy::move, false, {});
    EXPECT_EQ(staged.method, FileTransferMethod::move);
    EXPECT_FALSE(fs::exists(from));
    base::writeFileAtomically(from, "new download");
    // The new file at the old place is not overwritten. The staging file survives this failure,
    // which is why the second discard can still bring the original bytes back.
    EXPECT_EQ(transferError([&] { m_transfer.discard(staged); }), FileTransferError::moveRestoreFailed());
    fs::remove(from);
    m_transfer.discard(staged);
    EXPECT_EQ(base::readFile(from), pattern(100'000));
    EXPECT_TRUE(entries(library()).empty());
}

TEST_F(FileTransferTest, ProgressFractionIsCapped) {
    // A total of 0 counts as finished, which avoids dividing by zero, and 7 of 5 is capped at 1.0.
    // The extra parentheses keep the macro from splitting at the comma inside the braces.
    EXPECT_EQ((FileTransferProgress{5, 0}.fraction()), 1.0);
    EXPECT_EQ((FileTransferProgress{7, 5}.fraction()), 1.0);
    EXPECT_EQ((FileTransferProgress{1, 4}.fraction()), 0.25);
}

TEST_F(FileTransferTest, TrashedFilesEncodeAsFileURLs) {
    const TrashedFile file{"/library/Heat (1995)/Heat (1995).mkv", "/home/u/.local/share/Trash/files/Heat (1995).mkv"};
    const std::string json = base::toJsonText(file);
    // Spaces are percent-encoded while slashes and parentheses stay as they are.
    EXPECT_NE(json.find("\"originalURL\":\"file:///library/Heat%20(1995)/Heat%20(1995).mkv\""), std::string::npos)
        << json;
    EXPECT_EQ(base::fromJsonText<TrashedFile>(json), file);
    // Text that is not a file URL and a missing key are both reported as JsonError, so callers
    // have one type to catch.
    EXPECT_THROW(base::fromJsonText<TrashedFile>(R"({"originalURL":"not a url","trashedURL":"file:///x"})"),
                 base::JsonError);
    EXPECT_THROW(base::fromJsonText<TrashedFile>(R"({"originalURL":"file:///x"})"), base::JsonError);
}

}  // namespace
}  // namespace pellora::core
