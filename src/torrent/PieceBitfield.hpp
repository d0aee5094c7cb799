#pragma once
// The pieces a torrent holds: piece i is bit (i mod 8) of byte i / 8, least significant bit first.

#include <cstdint>
#include <vector>

#include "torrent/TorrentIndex.hpp"

namespace pellora::torrent {

class PieceBitfield {
public:
    PieceBitfield() = default;
    // Bytes missing for `pieceCount` pieces read as pieces not held.
    PieceBitfield(int pieceCount, std::vector<uint8_t> bytes);

    int pieceCount() const { return m_pieceCount; }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    // False for a piece outside 0..<pieceCount.
    bool operator[](PieceIndex piece) const;
    int completedCount() const;
    bool isComplete() const { return completedCount() == m_pieceCount; }

    bool operator==(const PieceBitfield&) const = default;

private:
    int m_pieceCount = 0;
    std::vector<uint8_t> m_bytes;
};

}  // namespace pellora::torrent
