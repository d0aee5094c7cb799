#pragma once
// One file of a torrent as pack mapping sees it: its place in the file list, its path inside the
// torrent, its size and the offset of its first byte in the torrent's payload. A plain value.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/TorrentIndex.hpp"

namespace pellora::core {

struct PackFile {
    base::FileIndex index;
    std::string path;
    std::int64_t size = 0;
    std::int64_t offset = 0;

    // The torrent's files in order, each placed after the ones before it.
    static std::vector<PackFile> layout(const std::vector<std::pair<std::string, std::int64_t>>& entries);

    friend bool operator==(const PackFile&, const PackFile&) = default;
};

}  // namespace pellora::core
