#pragma once
// Positions inside one torrent: a piece of its piece list and a file of its file list, each its own
// type so that one is never passed for the other, for a count or for a byte offset. Only an explicit
// `PieceIndex{n}` / `FileIndex{n}` makes one. Stored rows and the torrent session's C interface keep
// the plain numbers; their codecs wrap and unwrap them.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>

namespace pellora::base {

struct PieceIndex {
    std::int64_t value = 0;

    constexpr PieceIndex() = default;
    constexpr explicit PieceIndex(std::int64_t index) : value(index) {}

    auto operator<=>(const PieceIndex&) const = default;
};

struct FileIndex {
    std::int64_t value = 0;

    constexpr FileIndex() = default;
    constexpr explicit FileIndex(std::int64_t index) : value(index) {}

    auto operator<=>(const FileIndex&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, PieceIndex piece) { return out << "piece " << piece.value; }
inline std::ostream& operator<<(std::ostream& out, FileIndex file) { return out << "file " << file.value; }

}  // namespace pellora::base

template <>
struct std::hash<pellora::base::PieceIndex> {
    std::size_t operator()(pellora::base::PieceIndex piece) const noexcept {
        return std::hash<std::int64_t>{}(piece.value);
    }
};

template <>
struct std::hash<pellora::base::FileIndex> {
    std::size_t operator()(pellora::base::FileIndex file) const noexcept {
        return std::hash<std::int64_t>{}(file.value);
    }
};
