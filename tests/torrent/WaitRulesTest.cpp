/*
 * Tests the rules that decide, one event at a time, whether a wait is over. A rule has three
 * outcomes: a value ends the wait, an empty optional lets it go on, and a thrown TorrentError
 * fails it. Events of another kind, torrent or piece must give the empty result, or one torrent's
 * failure would end a wait for another. The last test covers the clamping of deadlines and
 * integers to 32 bits.
 */
#include <gtest/gtest.h>

#include "torrent/TorrentError.hpp"
#include "torrent/TorrentSession.hpp"
#include "torrent/WaitRules.hpp"

namespace pellora::torrent {
namespace {

using namespace std::chrono_literals;

const TorrentID kWaitedTorrent = TorrentID::from("00112233445566778899aabbccddeeff00112233");
const TorrentID kOther = TorrentID::from("ffeeddccbbaa99887766554433221100ffeeddcc");

TEST(WaitRules, ListenPortWaitsForTcpOnly) {
    EXPECT_EQ(waits::listenPort(events::Listening{6881, "127.0.0.1", ListenKind::tcp}), 6881);
    EXPECT_FALSE(waits::listenPort(events::Listening{6881, "127.0.0.1", ListenKind::udp}));
    // A UDP failure does not end the wait for the TCP port.
    EXPECT_FALSE(waits::listenPort(events::ListenFailed{6881, "address in use", ListenKind::udp}));
    EXPECT_THROW(waits::listenPort(events::ListenFailed{6881, "address in use", ListenKind::tcp}), TorrentError);
    // An unrelated event is passed over, so a caller can feed the rule a mixed stream.
    EXPECT_FALSE(waits::listenPort(events::Checked{kWaitedTorrent}));
}

TEST(WaitRules, PieceReadsMatchTorrentAndPiece) {
    EXPECT_EQ(waits::pieceRead(events::PieceRead{kWaitedTorrent, PieceIndex{4}, {1, 2}}, kWaitedTorrent, PieceIndex{4}),
              (std::vector<uint8_t>{1, 2}));
    EXPECT_FALSE(
        waits::pieceRead(events::PieceRead{kWaitedTorrent, PieceIndex{5}, {1}}, kWaitedTorrent, PieceIndex{4}));
    EXPECT_FALSE(waits::pieceRead(events::PieceRead{kOther, PieceIndex{4}, {1}}, kWaitedTorrent, PieceIndex{4}));
    // The failure concerns piece 5 while the wait is for piece 4, so it must not throw.
    EXPECT_FALSE(waits::pieceRead(events::PieceReadFailed{kWaitedTorrent, PieceIndex{5}, "gone"}, kWaitedTorrent,
                                  PieceIndex{4}));
    // EXPECT_THROW would check only the type; catching by hand lets the test compare the message
    // carried over from the event.
    try {
        waits::pieceRead(events::PieceReadFailed{kWaitedTorrent, PieceIndex{4}, "gone"}, kWaitedTorrent, PieceIndex{4});
        ADD_FAILURE() << "a failed read of the piece must fail the wait";
    } catch (const TorrentError& error) {
        EXPECT_EQ(error, TorrentError::libtorrent("gone"));
    }
}

TEST(WaitRules, MetadataAndResumeDataMatchTheirTorrent) {
    // Arrival of the metadata has no payload in the event, so the result is just true.
    EXPECT_EQ(waits::metadata(events::MetadataReceived{kWaitedTorrent}, kWaitedTorrent), true);
    EXPECT_FALSE(waits::metadata(events::MetadataReceived{kOther}, kWaitedTorrent));
    EXPECT_THROW(waits::metadata(events::MetadataFailed{kWaitedTorrent, "bad"}, kWaitedTorrent), TorrentError);
    EXPECT_FALSE(waits::metadata(events::MetadataFailed{kOther, "bad"}, kWaitedTorrent));
    EXPECT_EQ(waits::resumeData(events::ResumeData{kWaitedTorrent, {7}}, kWaitedTorrent), (std::vector<uint8_t>{7}));
    EXPECT_FALSE(waits::resumeData(events::ResumeData{kOther, {7}}, kWaitedTorrent));
    EXPECT_THROW(waits::resumeData(events::ResumeDataFailed{kWaitedTorrent, "no"}, kWaitedTorrent), TorrentError);
}

TEST(TorrentSessionArguments, DeadlinesAndIntegersAreClamped) {
    // Fractions are cut toward zero: 1900 µs gives 1 and -1900 µs gives -1, where rounding down
    // would give -2. Negative deadlines stay negative.
    EXPECT_EQ(deadlineMilliseconds(1900us), 1);
    EXPECT_EQ(deadlineMilliseconds(-5ms), -5);
    EXPECT_EQ(deadlineMilliseconds(-1900us), -1);
    // A year is 31,536,000,000 ms, far beyond 32 bits, so it stops at the largest value instead of
    // wrapping.
    EXPECT_EQ(deadlineMilliseconds(std::chrono::hours(24 * 365)), 2147483647);
    EXPECT_EQ(clampToInt32(3'000'000'000LL), 2147483647);
    // The lowest value is written as a subtraction because 2147483648 does not fit in a 32-bit int
    // before the minus sign applies.
    EXPECT_EQ(clampToInt32(-3'000'000'000LL), -2147483647 - 1);
    EXPECT_EQ(clampToInt32(42), 42);
}

}  // namespace
}  // namespace pellora::torrent
