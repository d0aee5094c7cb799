#pragma once
// The set of pieces of one torrent that are held: a bitset, least significant bit first within each
// 64-bit word (piece i is bit i % 64 of word i / 64). The peer protocol's wire bitfield, most
// significant bit first within each byte, is only read by its own constructor. A plain value.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/TorrentIndex.hpp"
#include "core/streaming/PieceMap.hpp"
#include "core/streaming/PieceRange.hpp"

namespace pellora::core {

class PieceAvailability {
public:
    PieceAvailability() = default;
    // All pieces missing; a negative count is taken as 0.
    explicit PieceAvailability(std::int64_t pieceCount);
    // From any list of indices; those outside the set are skipped, repeats counted once.
    template <typename Indices>
    PieceAvailability(std::int64_t pieceCount, const Indices& completed) : PieceAvailability(pieceCount) {
        for (const auto index : completed) insert(base::PieceIndex{static_cast<std::int64_t>(index)});
    }
    // From a bitfield in the BitTorrent peer protocol's order: byte k, mask 0x80 >> j is piece 8k + j.
    static PieceAvailability fromWireBitfield(std::span<const std::uint8_t> bytes, std::int64_t pieceCount);

    std::int64_t pieceCount() const noexcept { return m_pieceCount; }
    std::int64_t count() const noexcept { return m_count; }
    bool isComplete() const noexcept { return m_count == m_pieceCount; }

    // True when the piece was newly added.
    bool insert(base::PieceIndex piece) noexcept;
    bool contains(base::PieceIndex piece) const noexcept;
    // True for an empty range; false for one reaching outside the set.
    bool containsAll(PieceRange range) const noexcept;
    // The lowest index of the range (clamped to the set) that is not held.
    std::optional<std::int64_t> firstMissing(PieceRange range) const noexcept;
    // Bytes of the file available without a gap from a file offset.
    std::int64_t contiguousBytes(std::int64_t fileOffset, const PieceMap& map) const noexcept;

    friend bool operator==(const PieceAvailability&, const PieceAvailability&) = default;

private:
    std::int64_t m_pieceCount = 0;
    std::vector<std::uint64_t> m_words;
    std::int64_t m_count = 0;
};

}  // namespace pellora::core
