#include "core/import/Trash.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "base/Files.hpp"
#include "support/TempDir.hpp"

namespace pellora::core {
namespace {

namespace fs = std::filesystem;

std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    ::pclose(pipe);
    return output;
}

class TrashTest : public ::testing::Test {
protected:
    fs::path file(const std::string& name, const std::string& content) {
        const fs::path path = m_dir / "Library" / name;
        fs::create_directories(path.parent_path());
        base::writeFileAtomically(path, content);
        return path;
    }
    fs::path trashFolder() const { return m_dir / "data" / "Trash"; }

    test::TempDir m_dir;
};

TEST_F(TrashTest, TrashAndRestoreRoundTripWithRecords) {
    const fs::path original = file("Heat (1995) 100%.mkv", "first");
    const TrashedFile trashed = Trash::moveToTrash(original, trashFolder());
    EXPECT_FALSE(fs::exists(original));
    EXPECT_EQ(trashed.originalURL, original);
    EXPECT_EQ(trashed.trashedURL, trashFolder() / "files" / "Heat (1995) 100%.mkv");
    const std::string info = base::readFile(trashFolder() / "info" / "Heat (1995) 100%.mkv.trashinfo");
    EXPECT_TRUE(info.starts_with("[Trash Info]\nPath=")) << info;
    EXPECT_NE(info.find("Heat%20%281995%29%20100%25.mkv\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\nDeletionDate="), std::string::npos) << info;

    // A second file of the same name gets a name of its own.
    const fs::path again = file("Heat (1995) 100%.mkv", "second");
    const TrashedFile second = Trash::moveToTrash(again, trashFolder());
    EXPECT_NE(second.trashedURL, trashed.trashedURL);
    EXPECT_EQ(base::readFile(second.trashedURL), "second");

    // Restoring refuses an occupied place, and otherwise removes the record.
    base::writeFileAtomically(original, "occupant");
    EXPECT_THROW(Trash::restore(trashed), FileTransferError);
    EXPECT_TRUE(fs::exists(trashed.trashedURL));
    fs::remove(original);
    Trash::restore(trashed);
    EXPECT_EQ(base::readFile(original), "first");
    EXPECT_FALSE(fs::exists(trashFolder() / "info" / "Heat (1995) 100%.mkv.trashinfo"));
    EXPECT_TRUE(fs::exists(second.trashedURL));
}

TEST_F(TrashTest, TrashToolsListWhatWasTrashed) {
    if (std::system("command -v trash-list >/dev/null 2>&1") != 0) GTEST_SKIP() << "trash-cli is not installed";
    const fs::path original = file("Show/Season 01/Show - S01E01 - Pilot.mkv", "x");
    Trash::moveToTrash(original, trashFolder());
    const std::string listing = run("XDG_DATA_HOME='" + (m_dir / "data").string() + "' trash-list 2>/dev/null");
    EXPECT_NE(listing.find(original.string()), std::string::npos) << listing;
}

}  // namespace
}  // namespace pellora::core
