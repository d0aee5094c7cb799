/*
 * Checks the arithmetic that ties a file inside a torrent to fixed-size pieces, and the set of
 * pieces held. PieceMap::make validates the sizes and yields a map or nothing; the map then
 * converts between piece numbers, torrent bytes and file bytes. PieceAvailability mostly works on
 * piece numbers alone, and the last test joins the two by asking how many bytes can be read on
 * from a file offset. Ranges leave out their upper bound.
 */
#include "core/streaming/PieceAvailability.hpp"
#include "core/streaming/PieceMap.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace pellora::core {
namespace {

using base::PieceIndex;

// Arguments are piece length, torrent size, file offset and file size. The file covers torrent
// bytes 20000 to 49999, so it starts 3616 bytes into piece 1 and ends in piece 3.
PieceMap sampleMap() { return *PieceMap::make(16384, 100000, 20000, 30000); }

TEST(PieceMap, DerivesPiecesOfAFileInsideATorrent) {
    const PieceMap map = sampleMap();
    EXPECT_EQ(map.pieceCount(), 7);
    EXPECT_EQ(map.pieceRange(), (PieceRange{1, 4}));
    // Six full pieces take 98304 bytes, which leaves 100000 - 98304 = 1696 for the seventh.
    EXPECT_EQ(map.pieceSize(6), 1696);
    EXPECT_EQ(map.pieceSize(7), 0);
    EXPECT_EQ(map.pieceSize(-1), 0);
    EXPECT_EQ(map.torrentByteRange(6), (ByteRange{98304, 100000}));
    EXPECT_EQ(map.torrentByteRange(7), (ByteRange{0, 0}));
    // Piece 1 ends at torrent byte 32768, which is file byte 32768 - 20000 = 12768.
    EXPECT_EQ(map.fileByteRange(1), (ByteRange{0, 12768}));
    EXPECT_EQ(map.fileByteRange(2), (ByteRange{12768, 29152}));
    EXPECT_EQ(map.fileByteRange(3), (ByteRange{29152, 30000}));
    EXPECT_EQ(map.fileByteRange(4), (ByteRange{0, 0}));
    EXPECT_EQ(map.fileByteRange(0), (ByteRange{0, 0}));
}

TEST(PieceMap, RefusesFilesOutsideTheTorrent) {
    // 20000 + 80001 is one byte past the torrent's end; 80000 ends exactly on it.
    EXPECT_FALSE(PieceMap::make(16384, 100000, 20000, 80001));
    EXPECT_TRUE(PieceMap::make(16384, 100000, 20000, 80000));
    EXPECT_FALSE(PieceMap::make(0, 100, 0, 10));
    EXPECT_FALSE(PieceMap::make(16, -1, 0, 0));
    EXPECT_FALSE(PieceMap::make(16, 100, -1, 10));
    EXPECT_FALSE(PieceMap::make(16, 100, 101, 0));
    EXPECT_FALSE(PieceMap::make(16, std::numeric_limits<std::int64_t>::max(), 0, 1));
    const auto empty = PieceMap::make(16, 0, 0, 0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->pieceCount(), 0);
    EXPECT_TRUE(empty->pieceRange().empty());
}

TEST(PieceMap, ClampsRangesToTheFile) {
    const PieceMap map = sampleMap();
    struct Case {
        ByteRange range;
        PieceRange expected;
    };
    // {12767, 12769} holds the last file byte of piece 1 and the first of piece 2, hence {1, 3}.
    const std::vector<Case> cases = {
        {{0, 30000}, {1, 4}},     {{0, 1}, {1, 2}},         {{12767, 12769}, {1, 3}}, {{-500, 10}, {1, 2}},
        {{29999, 90000}, {3, 4}}, {{30000, 30010}, {3, 3}},  // at the end: empty, at the file's last piece
        {{50000, 60000}, {3, 3}}, {{10, 10}, {1, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(map.pieces(c.range), c.expected) << c.range.lowerBound << ".." << c.range.upperBound;
    }
    EXPECT_TRUE(map.pieces(100, 0).empty());
    EXPECT_TRUE(map.pieces(100, -5).empty());
    EXPECT_EQ(map.pieces(0, 12769), (PieceRange{1, 3}));
    // The second argument is a length. 10 plus the largest int64 would overflow, and the result is
    // an empty range at the offset's piece, not the rest of the file.
    EXPECT_EQ(map.pieces(10, std::numeric_limits<std::int64_t>::max()), (PieceRange{1, 1}));
    EXPECT_EQ(map.pieceIndex(-3), 1);
    EXPECT_EQ(map.pieceIndex(1'000'000), 3);

    const PieceMap emptyFile = *PieceMap::make(100, 1000, 350, 0);
    EXPECT_EQ(emptyFile.pieceRange(), (PieceRange{3, 3}));
    EXPECT_EQ(emptyFile.pieces({0, 100}), (PieceRange{3, 3}));
    // An empty file may start at the torrent's very end; its index 1000 / 100 = 10 is then one
    // past the last piece.
    const PieceMap emptyAtEnd = *PieceMap::make(100, 1000, 1000, 0);
    EXPECT_EQ(emptyAtEnd.pieceRange(), (PieceRange{10, 10}));
}

TEST(PieceAvailability, ReadsTheWireBitfieldMostSignificantBitFirst) {
    const std::array<std::uint8_t, 1> first{0x80};
    const auto one = PieceAvailability::fromWireBitfield(first, 3);
    EXPECT_TRUE(one.contains(PieceIndex{0}));
    EXPECT_FALSE(one.contains(PieceIndex{1}));
    EXPECT_EQ(one.count(), 1);

    // Only the top three of the 24 bits stand for pieces; the spare ones must not raise the count.
    const std::array<std::uint8_t, 3> all{0xFF, 0xFF, 0xFF};
    const auto three = PieceAvailability::fromWireBitfield(all, 3);
    EXPECT_EQ(three.count(), 3);
    EXPECT_TRUE(three.isComplete());
    EXPECT_FALSE(three.contains(PieceIndex{3}));

    // 0x40 is the second bit from the top of byte 1: piece 8 + 1 = 9.
    const std::array<std::uint8_t, 2> second{0x00, 0x40};
    const auto nine = PieceAvailability::fromWireBitfield(second, 16);
    EXPECT_EQ(nine.count(), 1);
    EXPECT_TRUE(nine.contains(PieceIndex{9}));
}

TEST(PieceAvailability, InsertsEachPieceOnce) {
    PieceAvailability set(70);
    EXPECT_TRUE(set.insert(PieceIndex{69}));
    EXPECT_FALSE(set.insert(PieceIndex{69}));
    EXPECT_FALSE(set.insert(PieceIndex{70}));
    EXPECT_FALSE(set.insert(PieceIndex{-1}));
    EXPECT_EQ(set.count(), 1);
    // The repeated 0 counts once, and 9 and -2 are dropped, which leaves pieces 0 and 4.
    EXPECT_EQ(PieceAvailability(5, std::vector<int>{0, 0, 4, 9, -2}).count(), 2);
    EXPECT_TRUE(PieceAvailability(0).isComplete());
    EXPECT_EQ(PieceAvailability(-4).pieceCount(), 0);
    EXPECT_EQ(PieceAvailability(5, std::vector<int>{1, 2}), PieceAvailability(5, std::vector<int>{2, 1}));
    EXPECT_NE(PieceAvailability(5, std::vector<int>{1}), PieceAvailability(6, std::vector<int>{1}));
}

TEST(PieceAvailability, FindsTheFirstMissingPieceAcrossWords) {
    std::vector<int> held;
    for (int i = 0; i < 200; ++i) {
        if (i != 130) held.push_back(i);
    }
    const PieceAvailability set(200, held);
    EXPECT_EQ(set.firstMissing({0, 200}), 130);
    EXPECT_EQ(set.firstMissing({64, 131}), 130);
    EXPECT_EQ(set.firstMissing({0, 130}), std::nullopt);
    // firstMissing clips the range to the set, so pieces past 199 or below 0 are not reported as
    // missing.
    EXPECT_EQ(set.firstMissing({131, 500}), std::nullopt);
    EXPECT_EQ(set.firstMissing({-10, 5}), std::nullopt);
    EXPECT_EQ(set.firstMissing({300, 400}), std::nullopt);
    EXPECT_TRUE(PieceAvailability(0).containsAll({0, 0}));
    EXPECT_TRUE(set.containsAll({0, 130}));
    EXPECT_FALSE(set.containsAll({0, 131}));
    // Unlike firstMissing, containsAll does not clip: a range that reaches outside the set is not
    // held.
    EXPECT_FALSE(PieceAvailability(3, std::vector<int>{0, 1, 2}).containsAll({0, 4}));
    EXPECT_FALSE(PieceAvailability(3, std::vector<int>{0, 1, 2}).containsAll({-1, 2}));
}

TEST(PieceAvailability, CountsContiguousBytesOfAFile) {
    const PieceMap map = sampleMap();  // file pieces 1, 2, 3
    const PieceAvailability all(7, std::vector<int>{0, 1, 2, 3, 4, 5, 6});
    EXPECT_EQ(all.contiguousBytes(29999, map), 1);
    EXPECT_EQ(all.contiguousBytes(0, map), 30000);
    EXPECT_EQ(all.contiguousBytes(30000, map), 0);
    EXPECT_EQ(all.contiguousBytes(-1, map), 0);

    const PieceAvailability withoutFirst(7, std::vector<int>{2, 3});
    EXPECT_EQ(withoutFirst.contiguousBytes(0, map), 0);
    EXPECT_EQ(withoutFirst.contiguousBytes(12767, map), 0);
    EXPECT_EQ(withoutFirst.contiguousBytes(12768, map), 30000 - 12768);

    const PieceAvailability withoutLast(7, std::vector<int>{1, 2});
    // Piece 3 is missing, so the run from byte 100 stops at file byte 29152, where that piece
    // begins.
    EXPECT_EQ(withoutLast.contiguousBytes(100, map), 29152 - 100);
}

}  // namespace
}  // namespace pellora::core
