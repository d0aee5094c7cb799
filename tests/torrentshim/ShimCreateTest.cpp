// Torrent creation, checked by loading the result into a session and by an independent client.

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "support/RunCommand.hpp"
#include "support/TempDir.hpp"
#include "torrentshim/ShimHarness.hpp"
#include "torrentshim/TorrentShim.h"

namespace pellora::test {
namespace {

// Holds copies of what one creation call returned. The error stays empty when the call left no
// text, which differs from an empty text.
struct CreateResult {
    int code = 0;
    std::vector<uint8_t> torrent;
    std::optional<std::string> error;
};

// Wraps the C call so that tests need not manage its buffers. Bytes and text are copied into the
// result first and then released with pl_free, the shim's own release function. Both pointers
// start null, so one that is still null afterwards means the call produced nothing there.
CreateResult create(const std::string& path, int pieceSize) {
    CreateResult result;
    uint8_t* out = nullptr;
    size_t length = 0;
    char* error = nullptr;
    result.code = pl_create_torrent(path.c_str(), pieceSize, &out, &length, &error);
    if (out != nullptr) result.torrent.assign(out, out + length);
    if (error != nullptr) result.error = error;
    pl_free(out);
    pl_free(error);
    return result;
}

// Name and piece count as a session reads the torrent.
std::pair<std::string, int> describe(const std::vector<uint8_t>& torrent, const std::filesystem::path& savePath) {
    // Loading the bytes into a real session checks that they parse as a torrent, beyond the return
    // code of the creation call.
    LoopbackSession session;
    const std::string id = addTorrentData(session.get(), torrent, savePath);
    pl_torrent_info info{};
    // The fallback pair matches none of the expected values, so a failed lookup shows up as a
    // failed comparison in the calling test.
    if (pl_torrent_get_info(session.get(), id.c_str(), &info) != PL_OK) return {"", 0};
    // The name is copied into the pair before the shim's buffer is freed on the next line.
    std::pair<std::string, int> result{info.name, info.piece_count};
    pl_free(info.name);
    return result;
}

TEST(ShimCreate, FileOfOneMebibyteInPiecesOf64KiBHasSixteenPieces) {
    TempDir dir;
    writeRandomFile(dir / "clip.bin", 1024 * 1024, 3);
    auto result = create((dir / "clip.bin").string(), 65536);
    ASSERT_EQ(result.code, PL_OK);
    EXPECT_FALSE(result.error);
    // 1,048,576 bytes divided by 65,536 is exactly 16, so there is no shorter last piece.
    EXPECT_EQ(describe(result.torrent, dir.path()), (std::pair<std::string, int>{"clip.bin", 16}));
}

TEST(ShimCreate, FolderPathLosesTrailingSlashesAndNamesTheTorrent) {
    TempDir dir;
    writeRandomFile(dir / "show" / "a.bin", 65536, 1);
    writeRandomFile(dir / "show" / "sub" / "b.bin", 65536, 2);
    // Taking the text after the last slash would give an empty name here, so the slashes have to
    // go first.
    auto result = create((dir / "show").string() + "///", 65536);
    ASSERT_EQ(result.code, PL_OK);
    EXPECT_EQ(describe(result.torrent, dir.path()).first, "show");
}

TEST(ShimCreate, BareFileNameIsHashedRelativeToTheWorkingFolder) {
    TempDir dir;
    writeRandomFile(dir / "bare.bin", 100000, 4);
    const auto previous = std::filesystem::current_path();
    // The working folder belongs to the whole process. It is put back before the first ASSERT,
    // because a failing ASSERT returns at once and would leave later tests in the temporary
    // folder.
    std::filesystem::current_path(dir.path());
    auto result = create("bare.bin", 16384);
    std::filesystem::current_path(previous);
    ASSERT_EQ(result.code, PL_OK);
    // Six pieces of 16,384 cover 98,304 bytes; the remaining 1,696 need a shorter seventh.
    EXPECT_EQ(describe(result.torrent, dir.path()), (std::pair<std::string, int>{"bare.bin", 7}));
}

TEST(ShimCreate, NothingToHashIsAnInvalidArgumentWithText) {
    TempDir dir;
    std::filesystem::create_directories(dir / "empty");
    // An existing folder without files, no path and a path that does not exist must all end the
    // same way, so callers need only one check.
    for (const std::string& path : {(dir / "empty").string(), std::string(), (dir / "missing").string()}) {
        auto result = create(path, 65536);
        EXPECT_EQ(result.code, PL_INVALID_ARGUMENT) << path;
        EXPECT_EQ(result.error, "nothing to add to the torrent") << path;
        EXPECT_TRUE(result.torrent.empty());
    }
}

TEST(ShimCreate, MissingArgumentsAndRefusedPieceSizes) {
    TempDir dir;
    writeRandomFile(dir / "f.bin", 1000, 5);
    uint8_t* out = nullptr;
    size_t length = 0;
    char* error = nullptr;
    EXPECT_EQ(pl_create_torrent(nullptr, 65536, &out, &length, &error), PL_INVALID_ARGUMENT);
    EXPECT_EQ(pl_create_torrent((dir / "f.bin").c_str(), 65536, nullptr, &length, &error), PL_INVALID_ARGUMENT);
    EXPECT_EQ(pl_create_torrent((dir / "f.bin").c_str(), 65536, &out, nullptr, &error), PL_INVALID_ARGUMENT);
    // Missing arguments return the code without any text, unlike the paths with nothing to hash,
    // so callers cannot count on a message.
    EXPECT_EQ(error, nullptr);

    // A piece size the library refuses fails with its message and leaves the outputs alone.
    auto refused = create((dir / "f.bin").string(), 1000);
    // A refused size has a different code from a missing argument, and here the text is present,
    // so the reason can be shown.
    EXPECT_EQ(refused.code, PL_LIBRARY_FAILURE);
    EXPECT_TRUE(refused.error);
    EXPECT_TRUE(refused.torrent.empty());
}

// transmission-show reads the torrent we made and finds the same info hash.
TEST(ShimCreate, IndependentClientReadsTheSameInfoHash) {
    TempDir dir;
    writeRandomFile(dir / "movie" / "movie.mkv", 300000, 6);
    writeRandomFile(dir / "movie" / "movie.srt", 2000, 7);
    const auto torrent = makeTorrent(dir / "movie", 65536);
    {
        // The inner block closes the stream, which flushes the file before the external program
        // opens it.
        std::ofstream out(dir / "movie.torrent", std::ios::binary);
        out.write(reinterpret_cast<const char*>(torrent.data()), static_cast<std::streamsize>(torrent.size()));
    }
    LoopbackSession session;
    const std::string id = addTorrentData(session.get(), torrent, dir.path());
    // 40 hex digits spell the 20 bytes of a SHA-1 info hash, the same length the pattern below
    // captures.
    ASSERT_EQ(id.size(), 40u);

    // Quotes keep a path with spaces as one argument. Error output is merged in, so a failed run
    // explains itself in the assertion message.
    const std::string command = "transmission-show '" + (dir / "movie.torrent").string() + "' 2>&1";
    const auto [status, output] = runCommand(command);
    ASSERT_EQ(status, 0) << output;

    // The match refers into output rather than copying it, so output must stay alive and unchanged
    // while match is used.
    std::smatch match;
    ASSERT_TRUE(std::regex_search(output, match, std::regex("Hash: ([0-9a-f]{40})"))) << output;
    EXPECT_EQ(match[1].str(), id);
    EXPECT_NE(output.find("movie.mkv"), std::string::npos) << output;
}

}  // namespace
}  // namespace pellora::test
