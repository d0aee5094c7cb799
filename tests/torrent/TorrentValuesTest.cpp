/*
 * Checks how the plain C records, return codes and byte buffers of the shim become C++ values.
 * Each test fills a record by hand, passes it through one conversion function and compares the
 * result with a value built directly, so no session runs. Much of the weight lies on the odd
 * inputs: unknown numbers, null pointers, short buffers and missing ids. Some of these fall back
 * to a default, some yield an empty optional and some throw, and callers depend on which one it
 * is. The event cases share the record() helper, which starts from a zeroed event.
 */
#include <gtest/gtest.h>

#include "torrent/AddOptions.hpp"
#include "torrent/PieceBitfield.hpp"
#include "torrent/SessionConfiguration.hpp"
#include "torrent/ShimRecords.hpp"
#include "torrent/TorrentError.hpp"
#include "torrent/TorrentEvent.hpp"
#include "torrent/TorrentID.hpp"
#include "torrentshim/TorrentShim.h"

namespace pellora::torrent {
namespace {

using Code = TorrentError::Code;

// The record starts zeroed, so what the test leaves unset must read as its neutral value; that is
// where the expected absence of an error comes from.
TEST(TorrentStatus, ComesFromTheCRecord) {
    pl_torrent_status record{};
    record.state = PL_STATE_SEEDING;
    record.paused = 1;
    record.has_metadata = 1;
    // One half has an exact binary form, so the float survives widening and EXPECT_EQ needs no
    // tolerance. A value such as 0.1f would not equal 0.1.
    record.progress = 0.5f;
    // 2^40 does not fit in 32 bits, so a narrowing step anywhere in the conversion would show
    // here.
    record.total_wanted = 1LL << 40;
    record.download_rate = 1234;
    record.peers = 3;
    record.piece_count = 9;
    const TorrentStatus status = statusFromRecord(record);
    EXPECT_EQ(status.state, TorrentState::seeding);
    EXPECT_TRUE(status.isPaused);
    EXPECT_TRUE(status.hasMetadata);
    EXPECT_FALSE(status.hasError);
    EXPECT_EQ(status.progress, 0.5);
    EXPECT_EQ(status.totalWanted, 1LL << 40);
    EXPECT_EQ(status.downloadRate, 1234);
    EXPECT_EQ(status.peerCount, 3);
    EXPECT_EQ(status.pieceCount, 9);

    // A status has to carry some state, so these numbers fall back to downloading instead of
    // throwing.
    for (int32_t code : {0, 9, -1}) {
        record.state = code;
        EXPECT_EQ(statusFromRecord(record).state, TorrentState::downloading) << code;
    }
}

TEST(TorrentMetadata, FilesAreExactlyTheEntriesReturned) {
    // The names sit in stack arrays, so the conversion may read them but must not release them.
    char name[] = "Show";
    char first[] = "Show/a.mkv";
    char second[] = "Show/b.srt";
    // Both trailing counts say 3 while only two entries are passed below. The file list must
    // follow the number of entries handed over, not a count in the info record.
    pl_torrent_info info{name, 3000, 1024, 3, 3};
    pl_file_entry files[2] = {{first, 2000, 0, 4}, {second, 1000, 2000, 0}};
    const TorrentMetadata metadata = metadataFromRecords(info, files, 2);
    EXPECT_EQ(metadata.name, "Show");
    EXPECT_EQ(metadata.pieceLength, 1024);
    ASSERT_EQ(metadata.files.size(), 2u);
    // The index is the entry's position in the array. The offset 2000 is where the first file,
    // 2000 bytes long, ends.
    EXPECT_EQ(metadata.files[1], (TorrentFile{FileIndex{1}, "Show/b.srt", 1000, 2000, 0}));

    // An entry without a path fails the whole conversion rather than yielding a file with an empty
    // name.
    pl_file_entry broken[1] = {{nullptr, 1, 0, 4}};
    EXPECT_THROW(metadataFromRecords(info, broken, 1), TorrentError);
}

TEST(PieceBitfield, ReadsBitsLeastSignificantFirst) {
    // Bit 0 of each byte is set, which gives pieces 0 and 8; read from the top bit they would be 7
    // and 15. The vector is a temporary that dies with this statement, so the bitfield needs its
    // own copy of the bytes.
    const PieceBitfield nine = bitfieldFromBuffer(9, std::vector<uint8_t>{0x01, 0x01}.data(), 2);
    EXPECT_TRUE(nine[PieceIndex{0}]);
    EXPECT_TRUE(nine[PieceIndex{8}]);
    EXPECT_FALSE(nine[PieceIndex{1}]);
    // Piece 9 still has a bit in the second byte but lies past the count of nine. Indexes out of
    // range, negative ones included, read as not held.
    EXPECT_FALSE(nine[PieceIndex{9}]);
    EXPECT_FALSE(nine[PieceIndex{-1}]);
    EXPECT_EQ(nine.completedCount(), 2);
    EXPECT_FALSE(nine.isComplete());

    // With no pieces, zero held out of zero counts as complete, and a null buffer is accepted.
    const PieceBitfield empty = bitfieldFromBuffer(0, nullptr, 0);
    EXPECT_EQ(empty.completedCount(), 0);
    EXPECT_TRUE(empty.isComplete());

    // Bytes missing for the piece count read as pieces not held.
    const PieceBitfield shortBuffer(20, {0xff});
    EXPECT_TRUE(shortBuffer[PieceIndex{7}]);
    EXPECT_FALSE(shortBuffer[PieceIndex{19}]);
    // Storage is padded to the full length: 20 pieces need (20 + 7) / 8 = 3 bytes, though one was
    // given.
    EXPECT_EQ(shortBuffer.bytes().size(), 3u);
}

TEST(TorrentError, ReturnCodesMapByOneRule) {
    struct Case {
        int code;
        std::optional<std::string> message;
        std::optional<TorrentError> expected;
    };
    // Code 0 is no error. For -2 and -4 a message from the library wins; without one, -2 becomes a
    // fixed code, while -4 and the unlisted -7 put the number into the text so that it is not
    // lost.
    const Case cases[] = {
        {0, std::nullopt, std::nullopt},
        {-1, std::nullopt, TorrentError(Code::notFound)},
        {-2, "bad magnet", TorrentError::libtorrent("bad magnet")},
        {-2, std::nullopt, TorrentError(Code::invalidArgument)},
        {-3, std::nullopt, TorrentError(Code::noMetadata)},
        {-4, "disk full", TorrentError::libtorrent("disk full")},
        {-4, std::nullopt, TorrentError::libtorrent("libtorrent error -4")},
        {-7, std::nullopt, TorrentError::libtorrent("libtorrent error -7")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorFromReturnCode(c.code, c.message), c.expected) << c.code;
    }
    EXPECT_FALSE(TorrentError(Code::timedOut).userMessage().empty());
    EXPECT_EQ(TorrentError::libtorrent("x").technicalDetail(), "x");
}

TEST(SessionConfiguration, DefaultsAndLoopback) {
    const SessionConfiguration defaults;
    EXPECT_TRUE(defaults.enableDHT && defaults.enableLocalServiceDiscovery && defaults.enableUPnP &&
                defaults.enableNATPMP && defaults.enableUTP && defaults.enableOutgoingUTP);
    EXPECT_FALSE(defaults.orderedDiskIO || defaults.allowMultipleConnectionsPerAddress);
    EXPECT_EQ(defaults.encryption, EncryptionMode::preferred);
    EXPECT_FALSE(defaults.listenInterfaces);

    // The application profile accepts uTP but does not open it outward, so the two switches must
    // stay independent.
    const auto application = SessionConfiguration::application();
    EXPECT_TRUE(application.enableUTP && application.enableDHT && application.allowMultipleConnectionsPerAddress);
    EXPECT_FALSE(application.enableOutgoingUTP || application.orderedDiskIO);

    const auto loopback = SessionConfiguration::loopbackOnly(EncryptionMode::disabled);
    // Port 0 lets the system pick a free port, so sessions running side by side do not collide.
    EXPECT_EQ(loopback.listenInterfaces, "127.0.0.1:0");
    EXPECT_FALSE(loopback.bindInterface || loopback.userAgent);
    EXPECT_FALSE(loopback.enableDHT || loopback.enableLocalServiceDiscovery || loopback.enableUPnP ||
                 loopback.enableNATPMP || loopback.enableUTP);
    EXPECT_EQ(loopback.encryption, EncryptionMode::disabled);
    EXPECT_FALSE(loopback.orderedDiskIO);
    EXPECT_TRUE(loopback.allowMultipleConnectionsPerAddress);

    EXPECT_EQ(encryptionModeFrom(2), EncryptionMode::disabled);
    EXPECT_FALSE(encryptionModeFrom(3));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    // The two flags add up to 6, leaving bit 1 to paused.
    EXPECT_EQ((AddOptions{.holdDownload = true, .sequential = true}).rawValue(), 6u);
    EXPECT_EQ(AddOptions::fromRawValue(1), AddOptions{.paused = true});
}

// The event keeps the id pointer, not a copy, so the string must outlive the event. Piece is set
// to -1 because the zeroed value would name a real piece.
pl_event record(int kind, const char* id = "00112233445566778899aabbccddeeff00112233") {
    pl_event event{};
    event.kind = kind;
    event.torrent_id = id;
    event.piece = -1;
    return event;
}

TEST(TorrentEvent, ConvertsCRecords) {
    pl_event listening = record(PL_EVENT_LISTENING, nullptr);
    listening.value = 6881;
    // An unknown listen kind is kept as other, so the event still arrives with its port and
    // address.
    listening.listen_kind = 7;
    listening.message = "127.0.0.1";
    EXPECT_EQ(torrentEventFrom(listening), TorrentEvent(events::Listening{6881, "127.0.0.1", ListenKind::other}));

    const TorrentID id = TorrentID::from("00112233445566778899aabbccddeeff00112233");
    // The message pointer is null here and becomes an empty string.
    EXPECT_EQ(torrentEventFrom(record(PL_EVENT_METADATA_FAILED)), TorrentEvent(events::MetadataFailed{id, ""}));

    pl_event piece = record(PL_EVENT_PIECE_FINISHED, nullptr);
    piece.piece = 3;
    EXPECT_FALSE(torrentEventFrom(piece));

    pl_event state = record(PL_EVENT_STATE_CHANGED);
    // The zeroed value is no valid state, so the event is dropped. This differs from
    // statusFromRecord, which turns the same 0 into downloading.
    EXPECT_FALSE(torrentEventFrom(state));
    state.value = 6;
    EXPECT_EQ(torrentEventFrom(state), TorrentEvent(events::StateChanged{id, TorrentState::checkingResumeData}));

    EXPECT_FALSE(torrentEventFrom(record(20)));
    EXPECT_FALSE(torrentEventFrom(record(0)));

    const uint8_t bytes[] = {1, 2, 3};
    pl_event read = record(PL_EVENT_PIECE_READ);
    read.piece = 4;
    read.data = bytes;
    read.size = 3;
    EXPECT_EQ(torrentEventFrom(read), TorrentEvent(events::PieceRead{id, PieceIndex{4}, {1, 2, 3}}));

    pl_event fileError = record(PL_EVENT_FILE_ERROR);
    fileError.message = "disk full";
    // Piece is still -1 from record(), so the file index 0 is not a plain copy of that field.
    EXPECT_EQ(torrentEventFrom(fileError), TorrentEvent(events::FileError{id, FileIndex{0}, "disk full"}));

    const auto removed = torrentEventFrom(record(PL_EVENT_REMOVED));
    // These assertions stop the test before an empty optional or a null pointer is dereferenced.
    ASSERT_TRUE(removed);
    ASSERT_NE(torrentOf(*removed), nullptr);
    EXPECT_EQ(*torrentOf(*removed), id);
    EXPECT_EQ(torrentOf(*torrentEventFrom(listening)), nullptr);
    // An event about something that is no info hash names no torrent.
    EXPECT_FALSE(torrentEventFrom(record(PL_EVENT_REMOVED, "not a hash")));
}

}  // namespace
}  // namespace pellora::torrent
