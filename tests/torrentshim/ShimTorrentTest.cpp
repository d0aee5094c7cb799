// Torrent operations on one loopback session with the content already on disk.

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/InfoHash.hpp"
#include "support/TempDir.hpp"
#include "support/TorrentKinds.hpp"
#include "torrentshim/ShimHarness.hpp"
#include "torrentshim/TorrentShim.h"

namespace pellora::test {
namespace {

constexpr int kPiece = 16 * 1024;

// Gives each test its own folder and session with a three-piece torrent, 2 + 1 pieces or 49,152
// bytes. The data is on disk before the add, so the check alone makes it a seed and no peer is
// needed. `session` is declared after `dir` and is therefore destroyed before it.
class ShimTorrent : public ::testing::Test {
protected:
    void SetUp() override {
        // Two files whose sizes are whole pieces, so the torrent needs no padding files.
        first = writeRandomFile(dir / "multi" / "1.bin", 2 * kPiece, 11);
        second = writeRandomFile(dir / "multi" / "2.bin", kPiece, 12);
        torrent = makeTorrent(dir / "multi", kPiece);
        // The save path is the parent of "multi", because the torrent's own name supplies that
        // folder.
        id = addTorrentData(session.get(), torrent, dir.path());
        // A failed add returns an empty id, so this also stops the test before it waits for an
        // event that cannot match.
        ASSERT_EQ(id.size(), 40u);
        // Without this wait the tests would race the disk check, and the state, piece counts and
        // reads could be seen half done.
        ASSERT_TRUE(session.events().waitFor(isKind(PL_EVENT_CHECKED, id)));
    }

    pl_session* s() { return session.get(); }

    TempDir dir;
    LoopbackSession session;
    std::vector<char> first, second;
    std::vector<uint8_t> torrent;
    std::string id;
};

// Ids are handed out in lower case but looked up in either case. Anything that is not a
// well-formed id, here 39 digits, 41 digits, a leading "g" or an empty string, is reported as an
// unknown torrent and not as a bad argument; a null id or session gives the same code.
TEST_F(ShimTorrent, IdsAreFortyHexDigitsInEitherCase) {
    pl_torrent_status status{};
    EXPECT_EQ(std::count_if(id.begin(), id.end(), [](char c) { return std::isxdigit(c) && !std::isupper(c); }), 40);
    std::string upper = id;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return std::toupper(c); });
    EXPECT_EQ(pl_torrent_get_status(s(), upper.c_str(), &status), PL_OK);

    for (const std::string& bad : {id.substr(0, 39), id + "0", "g" + id.substr(1), std::string()}) {
        EXPECT_EQ(pl_torrent_get_status(s(), bad.c_str(), &status), PL_UNKNOWN_TORRENT) << bad;
    }
    EXPECT_EQ(pl_torrent_get_status(s(), nullptr, &status), PL_UNKNOWN_TORRENT);
    EXPECT_EQ(pl_torrent_get_status(nullptr, id.c_str(), &status), PL_UNKNOWN_TORRENT);
    // A missing output record is reported before the lookup.
    EXPECT_EQ(pl_torrent_get_status(s(), "0000000000000000000000000000000000000000", nullptr), PL_INVALID_ARGUMENT);
    EXPECT_EQ(pl_torrent_pause(s(), "0000000000000000000000000000000000000000"), PL_UNKNOWN_TORRENT);
}

// A duplicate add is a success, not an error: the caller gets the id of the torrent already there
// and needs no check beforehand.
TEST_F(ShimTorrent, AddingTheSameTorrentAgainGivesTheSameId) {
    int code = 0;
    EXPECT_EQ(addTorrentData(s(), torrent, dir.path(), 0, &code), id);
    EXPECT_EQ(code, PL_OK);
}

TEST_F(ShimTorrent, StatusInfoAndFilesDescribeTheSeed) {
    pl_torrent_status status{};
    ASSERT_EQ(pl_torrent_get_status(s(), id.c_str(), &status), PL_OK);
    EXPECT_EQ(status.state, PL_STATE_SEEDING);
    EXPECT_EQ(status.has_metadata, 1);
    EXPECT_EQ(status.has_error, 0);
    EXPECT_EQ(status.paused, 0);
    EXPECT_FLOAT_EQ(status.progress, 1.0f);
    EXPECT_EQ(status.pieces_have, 3);
    EXPECT_EQ(status.piece_count, 3);
    // All three pieces are wanted and held, so both totals are 3 * 16,384 = 49,152 bytes.
    EXPECT_EQ(status.total_wanted, 3 * kPiece);
    EXPECT_EQ(status.total_wanted_done, 3 * kPiece);
    // A torrent without an error gives a null message, not an empty string.
    EXPECT_EQ(pl_torrent_error_message(s(), id.c_str()), nullptr);

    pl_torrent_info info{};
    ASSERT_EQ(pl_torrent_get_info(s(), id.c_str(), &info), PL_OK);
    EXPECT_STREQ(info.name, "multi");
    EXPECT_EQ(info.total_size, 3 * kPiece);
    EXPECT_EQ(info.piece_length, kPiece);
    EXPECT_EQ(info.piece_count, 3);
    EXPECT_EQ(info.file_count, 2);
    // The name was allocated for the caller, so each successful info call needs this pl_free.
    pl_free(info.name);

    pl_file_entry* files = nullptr;
    size_t count = 0;
    ASSERT_EQ(pl_torrent_get_files(s(), id.c_str(), &files, &count), PL_OK);
    ASSERT_EQ(count, 2u);
    // The folder's files come in the order the file system lists them.
    const size_t big = std::string(files[0].path) == "multi/1.bin" ? 0 : 1;
    EXPECT_STREQ(files[big].path, "multi/1.bin");
    EXPECT_EQ(files[big].size, 2 * kPiece);
    EXPECT_STREQ(files[1 - big].path, "multi/2.bin");
    EXPECT_EQ(files[1 - big].size, kPiece);
    EXPECT_EQ(files[0].offset, 0);
    // Both sizes are whole pieces, so nothing lies between the files and the second starts where
    // the first ends.
    EXPECT_EQ(files[1].offset, files[0].size);
    // 4 is the library's default priority, as none was given in the add.
    EXPECT_EQ(files[0].priority, 4);
    // The array is released with its own function, which also takes the count; the paths must not
    // be used after it.
    pl_files_free(files, count);
    EXPECT_EQ(pl_torrent_get_files(s(), id.c_str(), nullptr, &count), PL_INVALID_ARGUMENT);
}

// Asks for five values though the torrent has two files. The slots start at -1, so a slot left
// alone would show: the three surplus ones must come back as 0. The sum and the maximum, 49,152
// and 32,768, pin down both real values without relying on the file order.
TEST_F(ShimTorrent, FileProgressWritesExactlyTheCountAsked) {
    std::vector<int64_t> bytes(5, -1);
    ASSERT_EQ(pl_torrent_get_file_progress(s(), id.c_str(), bytes.data(), bytes.size()), PL_OK);
    EXPECT_EQ(bytes[0] + bytes[1], 3 * kPiece);
    EXPECT_EQ(std::max(bytes[0], bytes[1]), 2 * kPiece);
    EXPECT_EQ(std::vector<int64_t>(bytes.begin() + 2, bytes.end()), (std::vector<int64_t>{0, 0, 0}));
    EXPECT_EQ(pl_torrent_get_file_progress(s(), id.c_str(), nullptr, 1), PL_INVALID_ARGUMENT);
}

// Priorities go by file index, so the order of the files doesn't matter here: 9 is lowered to 7
// and 0 stays 0. A null array with a count above zero is refused.
TEST_F(ShimTorrent, FilePrioritiesAreClampedToSevenAndInForceOnReturn) {
    const uint8_t priorities[] = {9, 0};
    ASSERT_EQ(pl_torrent_set_file_priorities(s(), id.c_str(), priorities, 2), PL_OK);
    EXPECT_EQ(pl_torrent_set_file_priorities(s(), id.c_str(), nullptr, 2), PL_INVALID_ARGUMENT);
    // The library puts them in force through its disk thread; the call has waited for that, so they
    // read back at once (and a piece deadline set now keeps the priority it raises).
    pl_file_entry* files = nullptr;
    size_t count = 0;
    ASSERT_EQ(pl_torrent_get_files(s(), id.c_str(), &files, &count), PL_OK);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(files[0].priority, 7);
    EXPECT_EQ(files[1].priority, 0);
    pl_files_free(files, count);
}

// With three pieces the valid indexes are 0 to 2, so 3 and -1 are refused. Only the index is
// judged this way: priorities 9 and -3 and a deadline of -50 are outside the usual range, yet the
// calls succeed.
TEST_F(ShimTorrent, PiecePrioritiesAndDeadlinesCheckTheirPiece) {
    EXPECT_EQ(pl_torrent_set_piece_priority(s(), id.c_str(), 0, 9), PL_OK);
    EXPECT_EQ(pl_torrent_set_piece_priority(s(), id.c_str(), 1, -3), PL_OK);
    EXPECT_EQ(pl_torrent_set_piece_priority(s(), id.c_str(), 3, 4), PL_INVALID_ARGUMENT);
    EXPECT_EQ(pl_torrent_set_piece_priority(s(), id.c_str(), -1, 4), PL_INVALID_ARGUMENT);
    EXPECT_EQ(pl_torrent_set_piece_deadline(s(), id.c_str(), 0, -50), PL_OK);
    EXPECT_EQ(pl_torrent_set_piece_deadline(s(), id.c_str(), 3, 10), PL_INVALID_ARGUMENT);
    EXPECT_EQ(pl_torrent_clear_piece_deadline(s(), id.c_str(), 0), PL_OK);
    EXPECT_EQ(pl_torrent_clear_piece_deadline(s(), id.c_str(), 3), PL_INVALID_ARGUMENT);

    // The batch calls are more lenient than the single ones: only piece 2 exists here, yet -1 and
    // 10000 don't make the call fail. A missing array is still refused, unless the count is 0 and
    // there is nothing to read from it.
    const int pieces[] = {2, -1, 10000};
    const int deadlines[] = {100, 200, 300};
    EXPECT_EQ(pl_torrent_set_piece_deadlines(s(), id.c_str(), pieces, deadlines, 3), PL_OK);
    EXPECT_EQ(pl_torrent_set_piece_deadlines(s(), id.c_str(), pieces, nullptr, 3), PL_INVALID_ARGUMENT);
    EXPECT_EQ(pl_torrent_set_piece_deadlines(s(), id.c_str(), nullptr, nullptr, 0), PL_OK);
    EXPECT_EQ(pl_torrent_clear_piece_deadlines(s(), id.c_str(), pieces, 3), PL_OK);
    EXPECT_EQ(pl_torrent_clear_piece_deadlines(s(), id.c_str(), nullptr, 1), PL_INVALID_ARGUMENT);
    EXPECT_EQ(pl_torrent_clear_all_piece_deadlines(s(), id.c_str()), PL_OK);
}

// A bad index is refused at once by the return code. For a valid one PL_OK means only that the
// read was requested; the bytes come later in an event.
TEST_F(ShimTorrent, ReadPieceDeliversItsBytes) {
    EXPECT_EQ(pl_torrent_read_piece(s(), id.c_str(), 3), PL_INVALID_ARGUMENT);
    ASSERT_EQ(pl_torrent_read_piece(s(), id.c_str(), 2), PL_OK);
    auto read = session.events().waitFor(
        [&](const RecordedEvent& event) { return event.kind == PL_EVENT_PIECE_READ && event.piece == 2; });
    // Piece 2 is the last piece of the data: the end of whichever file comes last.
    pl_file_entry* files = nullptr;
    size_t count = 0;
    ASSERT_EQ(pl_torrent_get_files(s(), id.c_str(), &files, &count), PL_OK);
    const std::vector<char>& last = std::string(files[1].path) == "multi/2.bin" ? second : first;
    pl_files_free(files, count);
    // Takes the last 16,384 bytes of the file that ends the torrent. For 1.bin that is its second
    // half, bytes 16,384 to 32,767; for 2.bin it is the whole file.
    const std::vector<char> expected(last.end() - kPiece, last.end());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->torrentId, id);
    EXPECT_EQ(read->size, kPiece);
    EXPECT_EQ(read->data, expected);
}

TEST_F(ShimTorrent, PauseAndResumeAreAnnounced) {
    ASSERT_EQ(pl_torrent_pause(s(), id.c_str()), PL_OK);
    // The status is read only after the event, so it can't still show the torrent as running.
    ASSERT_TRUE(session.events().waitFor(isKind(PL_EVENT_PAUSED, id)));
    pl_torrent_status status{};
    ASSERT_EQ(pl_torrent_get_status(s(), id.c_str(), &status), PL_OK);
    EXPECT_EQ(status.paused, 1);
    ASSERT_EQ(pl_torrent_resume(s(), id.c_str()), PL_OK);
    ASSERT_TRUE(session.events().waitFor(isKind(PL_EVENT_RESUMED, id)));
    // Starting the download is accepted on a torrent that is already complete, and a negative
    // upload limit is not an error.
    EXPECT_EQ(pl_torrent_start_download(s(), id.c_str()), PL_OK);
    EXPECT_EQ(pl_torrent_set_upload_limit(s(), id.c_str(), -5), PL_OK);
    EXPECT_EQ(pl_torrent_set_download_limit(s(), id.c_str(), 1000), PL_OK);
}

// The address text decides the result: it must be a literal IPv4 or IPv6 address. Port 70000 lies
// above the 16-bit maximum of 65,535 and still doesn't fail the call. PL_OK doesn't mean that a
// connection was made.
TEST_F(ShimTorrent, ConnectPeerParsesTheAddress) {
    EXPECT_EQ(pl_torrent_connect_peer(s(), id.c_str(), "not an address", 6881), PL_INVALID_ARGUMENT);
    EXPECT_EQ(pl_torrent_connect_peer(s(), id.c_str(), nullptr, 6881), PL_INVALID_ARGUMENT);
    EXPECT_EQ(pl_torrent_connect_peer(s(), id.c_str(), "127.0.0.1", 70000), PL_OK);
    EXPECT_EQ(pl_torrent_connect_peer(s(), id.c_str(), "::1", 6881), PL_OK);
}

TEST_F(ShimTorrent, RemovalEventCarriesTheIdAndTheTorrentCanComeBack) {
    ASSERT_EQ(pl_torrent_remove(s(), id.c_str(), 0), PL_OK);
    auto removed = session.events().waitFor(isKind(PL_EVENT_REMOVED, id));
    ASSERT_TRUE(removed);
    pl_torrent_status status{};
    // Once the removal event has arrived the id no longer finds anything, though the files stay
    // where the second add below can use them.
    EXPECT_EQ(pl_torrent_get_status(s(), id.c_str(), &status), PL_UNKNOWN_TORRENT);

    // Added again, its events carry the id once more.
    const size_t before = session.events().snapshot().size();
    ASSERT_EQ(addTorrentData(s(), torrent, dir.path()), id);
    // waitFor offers each event once, from the start, so `seen` is the event's position: with 12
    // earlier events the 13th is the first that can match. The lambda is mutable because it
    // carries that counter. It doesn't test the id, which leaves that to the expectation below.
    auto checked = session.events().waitFor([&, seen = size_t{0}](const RecordedEvent& event) mutable {
        return ++seen > before && event.kind == PL_EVENT_CHECKED;
    });
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->torrentId, id);
}

// Resume data alone is enough to rebuild the torrent: the second session gets neither the torrent
// file nor a save path, yet it ends with the same id, the metadata and all three pieces from the
// same folder.
TEST_F(ShimTorrent, ResumeDataRestoresTheTorrentInAnotherSession) {
    ASSERT_EQ(pl_torrent_request_resume_data(s(), id.c_str()), PL_OK);
    auto resume = session.events().waitFor(isKind(PL_EVENT_RESUME_DATA, id));
    ASSERT_TRUE(resume);
    // The recorder copied the buffer, so it can be passed on long after the callback that
    // delivered it.
    ASSERT_FALSE(resume->data.empty());

    LoopbackSession other;
    char restored[PL_ID_SIZE] = {};
    char* error = nullptr;
    // No save path: the one stored in the resume data is kept.
    ASSERT_EQ(
        pl_session_add_resume_data(other.get(), resume->data.data(), resume->data.size(), nullptr, 0, restored, &error),
        PL_OK);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(std::string(restored), id);
    pl_torrent_info info{};
    ASSERT_EQ(pl_torrent_get_info(other.get(), restored, &info), PL_OK);  // the info dictionary came along
    pl_free(info.name);
    // The restored torrent is awaited like a new one, since its piece count is settled only once
    // it has been checked.
    ASSERT_TRUE(other.events().waitFor(isKind(PL_EVENT_CHECKED, id)));
    pl_torrent_status status{};
    ASSERT_EQ(pl_torrent_get_status(other.get(), restored, &status), PL_OK);
    EXPECT_EQ(status.pieces_have, 3);
}

// A hybrid torrent aligns each file but the last to a piece with a pad file.
TEST(ShimPadFiles, PadFilesAreFlaggedAndNeverWanted) {
    TempDir dir;
    LoopbackSession session;
    // Neither size is a multiple of 16,384, so whichever file comes first needs a pad. If that is
    // a.bin, it fills two pieces, 32,768 bytes, and the pad takes 32,768 - 20,000 = 12,768.
    writeRandomFile(dir / "pack" / "a.bin", 20000, 21);
    writeRandomFile(dir / "pack" / "b.bin", 10000, 22);
    const std::string id = addTorrentData(session.get(), makeHybridTorrent(dir / "pack", kPiece), dir.path());
    ASSERT_EQ(id.size(), 40u) << "a hybrid torrent keeps its version-1 id";
    ASSERT_TRUE(session.events().waitFor(isKind(PL_EVENT_CHECKED, id)));

    pl_file_entry* files = nullptr;
    size_t count = 0;
    ASSERT_EQ(pl_torrent_get_files(session.get(), id.c_str(), &files, &count), PL_OK);
    int64_t content = 0;
    int pads = 0;
    for (size_t i = 0; i < count; ++i) {
        // The pad is recognised by its path, independently of `is_pad`, so the flag is checked
        // against something other than itself.
        const bool pad = std::string(files[i].path).find(".pad/") != std::string::npos;
        EXPECT_EQ(files[i].is_pad, pad ? 1 : 0) << files[i].path;
        EXPECT_EQ(files[i].priority, pad ? 0 : 4) << files[i].path;
        pads += pad ? 1 : 0;
        if (!pad) content += files[i].size;
    }
    EXPECT_GT(pads, 0);
    // Only real files are added up: 20,000 + 10,000, whatever the size of the pads.
    EXPECT_EQ(content, 30000);
    // Starts at -1 so that a slot the call didn't write can't pass for a pad's 0.
    std::vector<int64_t> progress(count, -1);
    ASSERT_EQ(pl_torrent_get_file_progress(session.get(), id.c_str(), progress.data(), count), PL_OK);
    // The seeder has it all: the files' progress adds up to the content, pads counted as nothing.
    int64_t done = 0;
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(progress[i], files[i].is_pad != 0 ? 0 : files[i].size) << files[i].path;
        done += progress[i];
    }
    EXPECT_EQ(done, content);
    // Released only here, because the loop above still reads the flags, sizes and paths.
    pl_files_free(files, count);
}

// A torrent with only a version-2 hash is named by all 64 digits of it, and found by them.
TEST(ShimAdd, AVersion2OnlyTorrentIsNamedByItsWholeHash) {
    TempDir dir;
    LoopbackSession session;
    writeRandomFile(dir / "v2.bin", 1000, 31);
    const std::vector<uint8_t> torrent = makeVersion2Torrent(dir / "v2.bin", kPiece);
    const std::string id = addTorrentData(session.get(), torrent, dir.path());
    ASSERT_EQ(id.size(), 64u);
    // The expected id is computed from the torrent's bytes by a separate class, not taken from the
    // C interface.
    EXPECT_EQ(id, base::InfoHash::fromTorrentFile(torrent)->hex());
    pl_torrent_status status{};
    EXPECT_EQ(pl_torrent_get_status(session.get(), id.c_str(), &status), PL_OK);
    EXPECT_EQ(pl_torrent_get_status(session.get(), id.substr(0, 40).c_str(), &status), PL_OK)
        << "the first 40 digits, as ids were before, still find it";
    // Only the last digit changes, so the first 40 still match. The lookup must fail all the same:
    // a 64-digit id is compared whole, and the short form works only when exactly that is given.
    std::string other = id;
    other.back() = other.back() == '0' ? '1' : '0';
    EXPECT_EQ(pl_torrent_get_status(session.get(), other.c_str(), &status), PL_UNKNOWN_TORRENT);
}

// Each kind of input has its own failure code: a magnet link without a hash and unreadable resume
// data are invalid arguments, while an unreadable torrent is a library failure. All three store a
// text that the caller must free, so `error` is reset to null before the next call.
TEST(ShimAdd, RejectsInputThatDoesNotParse) {
    TempDir dir;
    LoopbackSession session;
    char id[PL_ID_SIZE] = {};
    char* error = nullptr;
    EXPECT_EQ(pl_session_add_magnet(session.get(), "magnet:?dn=nothing", dir.path().c_str(), 0, id, &error),
              PL_INVALID_ARGUMENT);
    ASSERT_NE(error, nullptr);
    EXPECT_GT(std::string(error).size(), 0u);
    pl_free(error);

    error = nullptr;
    const std::string garbage = "this is not a torrent";
    EXPECT_EQ(pl_session_add_torrent_data(session.get(), garbage.data(), garbage.size(), dir.path().c_str(), 0, nullptr,
                                          0, id, &error),
              PL_LIBRARY_FAILURE);
    ASSERT_NE(error, nullptr);
    pl_free(error);

    error = nullptr;
    EXPECT_EQ(pl_session_add_resume_data(session.get(), garbage.data(), garbage.size(), nullptr, 0, id, &error),
              PL_INVALID_ARGUMENT);
    ASSERT_NE(error, nullptr);
    pl_free(error);

    // Missing arguments store no text.
    error = nullptr;
    EXPECT_EQ(pl_session_add_magnet(session.get(), nullptr, dir.path().c_str(), 0, id, &error), PL_INVALID_ARGUMENT);
    EXPECT_EQ(pl_session_add_torrent_data(session.get(), nullptr, 0, dir.path().c_str(), 0, nullptr, 0, id, &error),
              PL_INVALID_ARGUMENT);
    EXPECT_EQ(pl_session_add_resume_data(session.get(), nullptr, 0, nullptr, 0, id, &error), PL_INVALID_ARGUMENT);
    // Still null after three refused calls, so a caller must not read the text without checking it
    // first.
    EXPECT_EQ(error, nullptr);
}

// Priorities can be given with the add itself and follow the same limit as the later call: 9
// becomes 7, while 4 and 0 are kept. They go by index, so the order in which the three files are
// listed doesn't matter. The error pointer is left out.
TEST(ShimAdd, FilePrioritiesOfAnAddAreClamped) {
    TempDir dir;
    writeRandomFile(dir / "three" / "a.bin", kPiece, 1);
    writeRandomFile(dir / "three" / "b.bin", kPiece, 2);
    writeRandomFile(dir / "three" / "c.bin", kPiece, 3);
    const auto torrent = makeTorrent(dir / "three", kPiece);
    LoopbackSession session;
    const uint8_t priorities[] = {9, 4, 0};
    char id[PL_ID_SIZE] = {};
    ASSERT_EQ(pl_session_add_torrent_data(session.get(), torrent.data(), torrent.size(), dir.path().c_str(), 0,
                                          priorities, 3, id, nullptr),
              PL_OK);
    pl_file_entry* files = nullptr;
    size_t count = 0;
    ASSERT_EQ(pl_torrent_get_files(session.get(), id, &files, &count), PL_OK);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(files[0].priority, 7);
    EXPECT_EQ(files[1].priority, 4);
    EXPECT_EQ(files[2].priority, 0);
    pl_files_free(files, count);
}

TEST(ShimAdd, MagnetWithoutMetadataAnswersNoMetadata) {
    TempDir dir;
    LoopbackSession session;
    // The link names no tracker or peer and the session has DHT and local discovery off, so the
    // metadata can't arrive while the test runs and the answers below stay stable.
    const std::string hash = "0123456789abcdef0123456789abcdef01234567";
    char id[PL_ID_SIZE] = {};
    ASSERT_EQ(pl_session_add_magnet(session.get(), ("magnet:?xt=urn:btih:" + hash).c_str(), dir.path().c_str(),
                                    PL_ADD_HOLD_DOWNLOAD | PL_ADD_SEQUENTIAL, id, nullptr),
              PL_OK);
    EXPECT_EQ(std::string(id), hash);

    pl_torrent_info info{};
    EXPECT_EQ(pl_torrent_get_info(session.get(), id, &info), PL_NO_METADATA);
    pl_file_entry* files = nullptr;
    size_t count = 0;
    EXPECT_EQ(pl_torrent_get_files(session.get(), id, &files, &count), PL_NO_METADATA);
    int64_t bytes = 0;
    EXPECT_EQ(pl_torrent_get_file_progress(session.get(), id, &bytes, 1), PL_NO_METADATA);
    uint8_t* bits = nullptr;
    size_t length = 0;
    EXPECT_EQ(pl_torrent_get_have_pieces(session.get(), id, &bits, &length, nullptr), PL_NO_METADATA);
    // Calls that name a piece can't check the index before the piece count is known, so even piece
    // 0 gets the no-metadata code. Clearing all deadlines names no piece and succeeds.
    EXPECT_EQ(pl_torrent_read_piece(session.get(), id, 0), PL_NO_METADATA);
    EXPECT_EQ(pl_torrent_set_piece_priority(session.get(), id, 0, 4), PL_NO_METADATA);
    EXPECT_EQ(pl_torrent_set_piece_deadline(session.get(), id, 0, 10), PL_NO_METADATA);
    EXPECT_EQ(pl_torrent_clear_all_piece_deadlines(session.get(), id), PL_OK);

    pl_torrent_status status{};
    ASSERT_EQ(pl_torrent_get_status(session.get(), id, &status), PL_OK);
    EXPECT_EQ(status.has_metadata, 0);
    // Holding the download back is not the same as pausing: the torrent was added with the hold
    // flag and still reports itself as not paused.
    EXPECT_EQ(status.paused, 0);
    EXPECT_EQ(status.piece_count, 0);
}

TEST(ShimHavePieces, BitfieldMarksExactlyTheHeldPieces) {
    TempDir dir;
    auto content = writeRandomFile(dir / "nine.bin", 9 * kPiece, 9);
    const auto torrent = makeTorrent(dir / "nine.bin", kPiece);
    // Spoil pieces 1 to 7 on disk: the check keeps only pieces 0 and 8.
    {
        // Opening for both reading and writing keeps the existing content; output alone would
        // truncate the file. The inner scope closes the stream, so the changes are written out
        // before the session checks the file.
        std::fstream file(dir / "nine.bin", std::ios::in | std::ios::out | std::ios::binary);
        for (int piece = 1; piece <= 7; ++piece) {
            file.seekp(piece * kPiece);
            // Inverting a byte always changes it, so one byte per piece is enough to make that
            // piece's hash fail.
            file.put(static_cast<char>(~content[static_cast<size_t>(piece) * kPiece]));
        }
    }
    LoopbackSession session;
    const std::string id = addTorrentData(session.get(), torrent, dir.path());
    ASSERT_TRUE(session.events().waitFor(isKind(PL_EVENT_CHECKED, id)));

    uint8_t* bits = nullptr;
    size_t length = 0;
    int pieceCount = 0;
    ASSERT_EQ(pl_torrent_get_have_pieces(session.get(), id.c_str(), &bits, &length, &pieceCount), PL_OK);
    // Nine pieces need two bytes, eight bits in the first and one in the second.
    ASSERT_EQ(length, 2u);
    // Piece 0 is the lowest bit of the first byte and piece 8 the lowest of the second, so both
    // are 0x01. With the highest bit first they would be 0x80, so holding just these two pieces
    // shows the bit order as well.
    EXPECT_EQ(bits[0], 0x01);
    EXPECT_EQ(bits[1], 0x01);
    EXPECT_EQ(pieceCount, 9);
    pl_free(bits);
    EXPECT_EQ(pl_torrent_get_have_pieces(session.get(), id.c_str(), nullptr, &length, nullptr), PL_INVALID_ARGUMENT);
}

}  // namespace
}  // namespace pellora::test
