#pragma once
// A torrent's metadata and its files, once the session knows them.

#include <cstdint>
#include <string>
#include <vector>

#include "torrent/TorrentIndex.hpp"

namespace pellora::torrent {

struct TorrentFile {
    FileIndex index;
    std::string path;  // inside the torrent; multi-file torrents begin with the torrent's folder
    int64_t size = 0;
    int64_t offset = 0;  // where the file's first byte lies in the torrent's data
    int priority = 4;    // 0 skip to 7 top
    bool pad = false;    // a pad file of a version 2 or hybrid torrent: alignment bytes, never content

    bool operator==(const TorrentFile&) const = default;
};

struct TorrentMetadata {
    std::string name;
    int64_t totalSize = 0;  // bytes of content: the files, pad files left out
    int pieceLength = 0;
    int pieceCount = 0;
    std::vector<TorrentFile> files;
    int64_t padSize = 0;  // bytes of the pad files

    // The length of the torrent's data as its pieces cover it, pad files included.
    int64_t dataSize() const { return totalSize + padSize; }

    bool operator==(const TorrentMetadata&) const = default;
};

}  // namespace pellora::torrent
