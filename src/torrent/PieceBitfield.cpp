/*
 * Packs one bit per piece and answers queries about single pieces and the total; the constructor
 * pads a short buffer, so a lookup below the piece count stays inside the vector.
 */
#include "torrent/PieceBitfield.hpp"

#include <algorithm>
#include <bit>
#include <numeric>

namespace pellora::torrent {

PieceBitfield::PieceBitfield(int pieceCount, std::vector<uint8_t> bytes)
    : m_pieceCount(std::max(pieceCount, 0)), m_bytes(std::move(bytes)) {
    // Rounds up to whole bytes: 10 pieces need (10 + 7) / 8 = 2.
    const auto needed = (static_cast<size_t>(m_pieceCount) + 7) / 8;
    if (m_bytes.size() < needed) m_bytes.resize(needed, 0);
}

bool PieceBitfield::operator[](PieceIndex index) const {
    const int64_t piece = index.value;
    if (piece < 0 || piece >= m_pieceCount) return false;
    return (m_bytes[static_cast<size_t>(piece / 8)] >> (piece % 8)) & 1u;
}

int PieceBitfield::completedCount() const {
    return std::accumulate(m_bytes.begin(), m_bytes.end(), 0,
                           [](int sum, uint8_t byte) { return sum + std::popcount(byte); });
}

}  // namespace pellora::torrent
