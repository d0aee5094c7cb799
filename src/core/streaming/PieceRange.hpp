#pragma once
// Half-open ranges of piece indices and of byte offsets, kept as distinct types so the two never mix.

#include <algorithm>
#include <cstdint>

namespace pellora::core {

// Pieces lowerBound ..< upperBound of one torrent.
struct PieceRange {
    std::int64_t lowerBound = 0;
    std::int64_t upperBound = 0;

    bool empty() const noexcept { return lowerBound >= upperBound; }
    std::int64_t size() const noexcept { return empty() ? 0 : upperBound - lowerBound; }
    bool contains(std::int64_t index) const noexcept { return index >= lowerBound && index < upperBound; }
    friend bool operator==(const PieceRange&, const PieceRange&) = default;
};

// Bytes lowerBound ..< upperBound, of a file or of a torrent's payload, as the caller says.
struct ByteRange {
    std::int64_t lowerBound = 0;
    std::int64_t upperBound = 0;

    bool empty() const noexcept { return lowerBound >= upperBound; }
    std::int64_t size() const noexcept { return empty() ? 0 : upperBound - lowerBound; }
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

}  // namespace pellora::core
