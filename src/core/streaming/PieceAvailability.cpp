/*
 * Keeps the set of held pieces and answers how far data runs without a gap. Every construction
 * path adds pieces through insert, which keeps bits past the piece count at zero and the stored
 * count equal to the number of set bits. The range and byte queries build on firstMissing.
 */
#include "core/streaming/PieceAvailability.hpp"

#include <algorithm>
#include <bit>

namespace pellora::core {

// Rounds up to whole words: 65 pieces need 2, none need 0.
PieceAvailability::PieceAvailability(std::int64_t pieceCount)
    : m_pieceCount(std::max<std::int64_t>(pieceCount, 0)),
      m_words(static_cast<std::size_t>((m_pieceCount + 63) / 64), 0) {}

PieceAvailability PieceAvailability::fromWireBitfield(std::span<const std::uint8_t> bytes, std::int64_t pieceCount) {
    PieceAvailability set(pieceCount);
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        const std::uint8_t byte = bytes[k];
        if (byte == 0) continue;
        const auto first = static_cast<std::int64_t>(k) * 8;
        if (first >= set.m_pieceCount) break;
        for (int j = 0; j < 8; ++j) {
            // Byte 1 with value 0xA0 adds pieces 8 and 10. Spare bits of the last byte are refused
            // by insert.
            if (byte & (0x80u >> j)) set.insert(base::PieceIndex{first + j});
        }
    }
    return set;
}

bool PieceAvailability::insert(base::PieceIndex index) noexcept {
    const std::int64_t piece = index.value;
    if (piece < 0 || piece >= m_pieceCount) return false;
    std::uint64_t& word = m_words[static_cast<std::size_t>(piece / 64)];
    const std::uint64_t mask = std::uint64_t{1} << (piece % 64);
    if (word & mask) return false;
    word |= mask;
    ++m_count;
    return true;
}

bool PieceAvailability::contains(base::PieceIndex index) const noexcept {
    const std::int64_t piece = index.value;
    if (piece < 0 || piece >= m_pieceCount) return false;
    return (m_words[static_cast<std::size_t>(piece / 64)] >> (piece % 64)) & 1u;
}

bool PieceAvailability::containsAll(PieceRange range) const noexcept {
    if (range.empty()) return true;
    // Must precede firstMissing, which clamps the range and would miss the part outside.
    if (range.lowerBound < 0 || range.upperBound > m_pieceCount) return false;
    return !firstMissing(range).has_value();
}

std::optional<std::int64_t> PieceAvailability::firstMissing(PieceRange range) const noexcept {
    const std::int64_t lower = std::max<std::int64_t>(range.lowerBound, 0);
    const std::int64_t upper = std::min(range.upperBound, m_pieceCount);
    std::int64_t index = lower;
    while (index < upper) {
        // Inverted, missing pieces are ones, and the shift puts index at bit 0. With pieces 0 to 2
        // held and index 1, two trailing zeros give piece 3.
        const std::uint64_t missing = ~m_words[static_cast<std::size_t>(index / 64)] >> (index % 64);
        if (missing != 0) {
            const std::int64_t candidate = index + std::countr_zero(missing);
            // Unused bits of the last word also look missing.
            if (candidate >= upper) return std::nullopt;
            return candidate;
        }
        index = (index / 64 + 1) * 64;
    }
    return std::nullopt;
}

std::int64_t PieceAvailability::contiguousBytes(std::int64_t offset, const PieceMap& map) const noexcept {
    if (offset < 0 || offset >= map.fileLength()) return 0;
    const std::int64_t first = map.pieceIndex(offset);
    const auto missing = firstMissing({first, map.pieceRange().upperBound});
    if (!missing) return map.fileLength() - offset;
    // If the piece holding offset is itself missing, the difference is zero or negative and
    // becomes 0.
    return std::max<std::int64_t>(map.fileByteRange(*missing).lowerBound - offset, 0);
}

}  // namespace pellora::core
