/*
 * Converts between byte positions in one file and piece indices of the whole torrent. The factory
 * checks the four sizes once, and the other methods rely on that to add and divide without checks
 * of their own. Pieces are counted from the start of the payload, so conversions shift by the
 * file's offset. The examples below use pieces of 100 bytes, a torrent of 250 and a file at
 * 80..<200.
 */
#include "core/streaming/PieceMap.hpp"

#include <algorithm>
#include <limits>

namespace pellora::core {

std::optional<PieceMap> PieceMap::make(std::int64_t pieceLength, std::int64_t torrentSize, std::int64_t fileOffset,
                                       std::int64_t fileLength) {
    if (pieceLength <= 0 || torrentSize < 0 || fileOffset < 0 || fileLength < 0) return std::nullopt;
    // Compares by subtraction, because fileOffset + fileLength could overflow; the first test
    // keeps the difference from being negative.
    if (fileOffset > torrentSize || torrentSize - fileOffset < fileLength) return std::nullopt;
    // The piece count rounds up through torrentSize + pieceLength; refuse sizes where that overflows.
    std::int64_t sum = 0;
    if (__builtin_add_overflow(torrentSize, pieceLength, &sum)) return std::nullopt;
    return PieceMap(pieceLength, torrentSize, fileOffset, fileLength);
}

std::int64_t PieceMap::pieceCount() const noexcept { return (m_torrentSize + m_pieceLength - 1) / m_pieceLength; }

PieceRange PieceMap::pieceRange() const noexcept {
    if (m_fileLength > 0) {
        // Divides the last byte, not the end: 199 / 100 + 1 gives 0..<2, while a file ending on a
        // piece boundary would otherwise gain a piece.
        return {m_fileOffset / m_pieceLength, (m_fileOffset + m_fileLength - 1) / m_pieceLength + 1};
    }
    const std::int64_t p = std::min(m_fileOffset / m_pieceLength, pieceCount());
    return {p, p};
}

std::int64_t PieceMap::pieceSize(std::int64_t index) const noexcept {
    if (index < 0 || index >= pieceCount()) return 0;
    // The last piece is cut short: piece 2 has min(250 - 200, 100) = 50 bytes.
    return std::min(m_torrentSize - index * m_pieceLength, m_pieceLength);
}

ByteRange PieceMap::torrentByteRange(std::int64_t index) const noexcept {
    if (index < 0 || index >= pieceCount()) return {};
    const std::int64_t start = index * m_pieceLength;
    return {start, start + pieceSize(index)};
}

ByteRange PieceMap::fileByteRange(std::int64_t index) const noexcept {
    const ByteRange t = torrentByteRange(index);
    if (t.empty()) return {};
    // Piece 1 covers payload bytes 100..<200, which become 20..<120 in the file. Piece 2 starts
    // after the file, so its bounds cross and the result is empty.
    const std::int64_t lower = std::max(t.lowerBound, m_fileOffset) - m_fileOffset;
    const std::int64_t upper = std::min(m_fileOffset + m_fileLength, t.upperBound) - m_fileOffset;
    if (lower < upper) return {lower, upper};
    return {};
}

std::int64_t PieceMap::pieceIndex(std::int64_t offset) const noexcept {
    // The inner max keeps the upper limit at 0 for an empty file, as std::clamp needs limits in
    // order.
    const std::int64_t clamped = std::clamp<std::int64_t>(offset, 0, std::max<std::int64_t>(m_fileLength - 1, 0));
    return (m_fileOffset + clamped) / m_pieceLength;
}

// File bytes 10..<30 are payload bytes 90..<110, so the result is 0..<2.
PieceRange PieceMap::pieces(ByteRange r) const noexcept {
    const std::int64_t lower = std::max<std::int64_t>(r.lowerBound, 0);
    const std::int64_t upper = std::min(r.upperBound, m_fileLength);
    if (lower >= upper) {
        const std::int64_t p = pieceIndex(lower);
        return {p, p};
    }
    return {(m_fileOffset + lower) / m_pieceLength, (m_fileOffset + upper - 1) / m_pieceLength + 1};
}

PieceRange PieceMap::pieces(std::int64_t offset, std::int64_t length) const noexcept {
    std::int64_t end = 0;
    // A sum that overflows counts as an empty range and is not cut at the file's end.
    if (length <= 0 || __builtin_add_overflow(offset, length, &end)) return pieces(ByteRange{offset, offset});
    return pieces(ByteRange{offset, end});
}

}  // namespace pellora::core

// Mixes the same four values that equality compares, so equal maps hash alike; the shifted seed
// makes their order matter.
std::size_t std::hash<pellora::core::PieceMap>::operator()(const pellora::core::PieceMap& map) const noexcept {
    std::size_t seed = 0;
    for (const std::int64_t v : {map.pieceLength(), map.torrentSize(), map.fileOffset(), map.fileLength()}) {
        seed ^= std::hash<std::int64_t>{}(v) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
    return seed;
}
