#pragma once
// Makes a torrent file from a file or folder on disk, without a session. Blocks while it reads and
// hashes every byte of the content: call it off the shared pool. Any thread; no shared state.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace pellora::torrent::TorrentCreator {

// The bencoded torrent file of the content at `path`; throws TorrentError.
std::vector<uint8_t> createTorrent(const std::filesystem::path& path, int pieceLength);

}  // namespace pellora::torrent::TorrentCreator
