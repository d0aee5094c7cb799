/*
 * Moves files into a trash folder laid out as files/ plus info/, and checks the records, the
 * restoring and the naming. Each test creates a file under Library in its temporary folder,
 * trashes it, and then uses the returned TrashedFile as the handle for restoring it. Two tests
 * also let the trash-cli commands read the same folder, so the layout is judged by an independent
 * program; they are skipped where those tools are not installed.
 */
#include "core/import/Trash.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Files.hpp"
#include "base/Url.hpp"
#include "base/text/Utf8.hpp"
#include "support/TempDir.hpp"

namespace pellora::core {
namespace {

namespace fs = std::filesystem;

// Collects standard output only; a command that wants its errors included redirects them itself. A
// failed start gives an empty string and the exit status is dropped, so callers judge by the text
// or by the files left behind.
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
    // The name may contain subfolders, which are created. Calling it again with a trashed name
    // puts a new file at the same path, which is how the duplicate cases arise.
    fs::path file(const std::string& name, const std::string& content) {
        const fs::path path = m_dir / "Library" / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // The folder sits at data/Trash because trash-cli looks for Trash under XDG_DATA_HOME, which
    // the tests point at data.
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
    // The percent sign in the name is itself escaped: "100%" is stored as "100%25", or decoding
    // would misread it.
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
    // A refused restore leaves the trashed file where it was, so the same handle works once the
    // place is free.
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

TEST_F(TrashTest, NamesTooLongForTheirRecordAreShortenedInsideTheTrashOnly) {
    // 246 to 255 bytes: the name fits the file system, "<name>.trashinfo" would not.
    const std::string accented = "\xc3\xa9";  // é, two bytes
    std::vector<std::string> names;
    // ".trashinfo" takes 10 bytes of the 255 a name may have, which leaves 245 for the name in the
    // trash. 246 is thus the first length that has to be cut.
    for (std::size_t length : {246u, 250u, 255u}) names.push_back(std::string(length - 4, 'a') + ".mkv");
    // 1 + 248 + 4 = 253 bytes. The longest stem that fits is 245 - 4 = 241 bytes, here the b and
    // 120 whole accented letters.
    names.push_back(std::string(1, 'b') + [&] {
        std::string text;
        while (text.size() < 248) text += accented;
        return text;
    }() + ".mkv");  // 253 bytes, cut between sequences
    for (const auto& name : names) {
        SCOPED_TRACE(name.size());
        const fs::path original = file(name, name);
        const TrashedFile trashed = Trash::moveToTrash(original, trashFolder());
        EXPECT_EQ(trashed.originalURL, original);
        const std::string inTrash = trashed.trashedURL.filename().string();
        EXPECT_LE(inTrash.size() + std::string(".trashinfo").size(), 255u);
        EXPECT_TRUE(inTrash.ends_with(".mkv")) << inTrash;
        EXPECT_TRUE(base::isValidUtf8(inTrash)) << inTrash;
        // Without its extension the shortened name must be a beginning of the original: cut, not
        // replaced.
        EXPECT_TRUE(name.starts_with(inTrash.substr(0, inTrash.size() - 4)));
        const std::string record = base::readFile(trashFolder() / "info" / (inTrash + ".trashinfo"));
        // The record keeps the full name, so nothing is lost by the cut.
        EXPECT_NE(record.find("/Library/" + base::percentEncode(name) + "\n"), std::string::npos) << record;
        // The same long name again is trashed beside it under a name of its own.
        const TrashedFile again = Trash::moveToTrash(file(name, "again"), trashFolder());
        EXPECT_NE(again.trashedURL, trashed.trashedURL);
        EXPECT_LE(again.trashedURL.filename().string().size(), 245u);
        EXPECT_TRUE(again.trashedURL.filename().string().ends_with(".mkv"));
        Trash::restore(trashed);
        EXPECT_EQ(base::readFile(original), name);
        // The second file belongs at the same path, and restoring refuses an occupied one.
        fs::remove(original);
        Trash::restore(again);
        EXPECT_EQ(base::readFile(original), "again");
    }
}

TEST_F(TrashTest, TrashToolsListAndRestoreALongNameUnderItsOwnName) {
    if (std::system("command -v trash-list >/dev/null 2>&1 && command -v trash-restore >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "trash-cli is not installed";
    const std::string name = std::string(247, 'c').append(".mkv");
    const fs::path original = file("Film/" + name, "film");
    const TrashedFile trashed = Trash::moveToTrash(original, trashFolder());
    EXPECT_NE(trashed.trashedURL.filename(), name);
    const std::string environment = "XDG_DATA_HOME='" + (m_dir / "data").string() + "' ";
    const std::string listing = run(environment + "trash-list 2>/dev/null");
    // The newline pins the end of the path, so the listing has to show the whole 251-byte name.
    EXPECT_NE(listing.find(original.string() + "\n"), std::string::npos) << listing;
    // The tool asks which entry to restore; only one file was trashed, so its index is 0.
    run("echo 0 | " + environment + "trash-restore '" + original.parent_path().string() + "' 2>&1");
    ASSERT_TRUE(fs::exists(original));
    EXPECT_EQ(base::readFile(original), "film");
    EXPECT_FALSE(fs::exists(trashed.trashedURL));
}

}  // namespace
}  // namespace pellora::core
