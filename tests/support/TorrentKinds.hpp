#pragma once
// Torrent files of the kinds the application's own creator does not write, made by libtorrent's
// creator: hybrid (version 1 and 2 hashes, every file but the last followed by a pad file up to a
// piece boundary) and version 2 only. No libtorrent type crosses this header.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace pellora::test {

// The torrent of the file or folder at `path`, hashed from its parent folder.
std::vector<std::uint8_t> makeHybridTorrent(const std::filesystem::path& path, int pieceSize);
std::vector<std::uint8_t> makeVersion2Torrent(const std::filesystem::path& path, int pieceSize);

}  // namespace pellora::test
