#pragma once
// Turns the C interface's records into torrent values. Each takes ownership of nothing: the caller
// releases what the C side allocated.

#include <cstddef>
#include <cstdint>

#include "torrent/PieceBitfield.hpp"
#include "torrent/TorrentMetadata.hpp"
#include "torrent/TorrentStatus.hpp"

struct pl_torrent_status;
struct pl_torrent_info;
struct pl_file_entry;

namespace pellora::torrent {

TorrentStatus statusFromRecord(const pl_torrent_status& record);
// The files are exactly the entries given, indexed by position; the info's file count is not used.
// Throws TorrentError when an entry has no path (the C side could not copy it).
TorrentMetadata metadataFromRecords(const pl_torrent_info& info, const pl_file_entry* files, size_t count);
PieceBitfield bitfieldFromBuffer(int pieceCount, const uint8_t* bits, size_t length);

}  // namespace pellora::torrent
