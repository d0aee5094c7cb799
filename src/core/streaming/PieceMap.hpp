#pragma once
// Byte and piece arithmetic for one file inside a torrent whose payload is cut into equal pieces
// (the last one shorter). A plain value, safe to copy between threads.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/streaming/PieceRange.hpp"

namespace pellora::core {

class PieceMap {
public:
    // Absent unless pieceLength > 0, the other values are 0 or more, the file ends within the
    // torrent, and the sums the map needs stay within 64 bits.
    static std::optional<PieceMap> make(std::int64_t pieceLength, std::int64_t torrentSize, std::int64_t fileOffset,
                                        std::int64_t fileLength);

    std::int64_t pieceLength() const noexcept { return m_pieceLength; }
    std::int64_t torrentSize() const noexcept { return m_torrentSize; }
    std::int64_t fileOffset() const noexcept { return m_fileOffset; }
    std::int64_t fileLength() const noexcept { return m_fileLength; }

    // Pieces in the whole torrent.
    std::int64_t pieceCount() const noexcept;
    // Pieces that hold any byte of the file; empty (at the file's place) for an empty file.
    PieceRange pieceRange() const noexcept;
    // Bytes in a piece; 0 outside the torrent.
    std::int64_t pieceSize(std::int64_t index) const noexcept;
    // The piece's bytes within the payload; 0..<0 outside the torrent.
    ByteRange torrentByteRange(std::int64_t index) const noexcept;
    // The part of the piece inside the file, relative to the file's first byte; 0..<0 when none.
    ByteRange fileByteRange(std::int64_t index) const noexcept;
    // The piece holding a file offset, after clamping the offset into the file.
    std::int64_t pieceIndex(std::int64_t fileOffset) const noexcept;
    // Pieces covering a byte range of the file, clamped to the file; empty for an empty range.
    PieceRange pieces(ByteRange fileRange) const noexcept;
    PieceRange pieces(std::int64_t offset, std::int64_t length) const noexcept;

    friend bool operator==(const PieceMap&, const PieceMap&) = default;

private:
    PieceMap(std::int64_t pieceLength, std::int64_t torrentSize, std::int64_t fileOffset,
             std::int64_t fileLength) noexcept
        : m_pieceLength(pieceLength), m_torrentSize(torrentSize), m_fileOffset(fileOffset), m_fileLength(fileLength) {}

    std::int64_t m_pieceLength;
    std::int64_t m_torrentSize;
    std::int64_t m_fileOffset;
    std::int64_t m_fileLength;
};

}  // namespace pellora::core

template <>
struct std::hash<pellora::core::PieceMap> {
    std::size_t operator()(const pellora::core::PieceMap& map) const noexcept;
};
