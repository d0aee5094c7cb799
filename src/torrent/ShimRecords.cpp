/*
 * Copies the C interface's records into values that own their strings and vectors, so the results
 * outlive the C memory they were read from. Null pointers have a fixed meaning: an absent name or
 * bit buffer reads as empty, an absent file path throws.
 */
#include "torrent/ShimRecords.hpp"

#include "torrent/TorrentError.hpp"
#include "torrentshim/TorrentShim.h"

namespace pellora::torrent {

TorrentStatus statusFromRecord(const pl_torrent_status& record) {
    // A state number that torrentStateFrom does not know reads as downloading, so the rest of the
    // status still reaches the caller.
    return {
        .state = torrentStateFrom(record.state).value_or(TorrentState::downloading),
        .isPaused = record.paused != 0,
        .hasMetadata = record.has_metadata != 0,
        .hasError = record.has_error != 0,
        .progress = static_cast<double>(record.progress),
        .totalWanted = record.total_wanted,
        .totalWantedDone = record.total_wanted_done,
        .payloadDownloaded = record.total_payload_download,
        .payloadUploaded = record.total_payload_upload,
        .downloadRate = record.download_rate,
        .uploadRate = record.upload_rate,
        .peerCount = record.peers,
        .seedCount = record.seeds,
        .piecesHave = record.pieces_have,
        .pieceCount = record.piece_count,
        .allTimeUploaded = record.all_time_upload,
    };
}

TorrentMetadata metadataFromRecords(const pl_torrent_info& info, const pl_file_entry* files, size_t count) {
    TorrentMetadata metadata{
        .name = info.name != nullptr ? info.name : "",
        .totalSize = info.total_size,
        .pieceLength = info.piece_length,
        .pieceCount = info.piece_count,
        .files = {},
    };
    metadata.files.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (files[i].path == nullptr) {
            throw TorrentError::libtorrent("out of memory while reading the torrent's file list");
        }
        metadata.files.push_back({
            .index = FileIndex{static_cast<std::int64_t>(i)},
            .path = files[i].path,
            .size = files[i].size,
            .offset = files[i].offset,
            .priority = files[i].priority,
            .pad = files[i].is_pad != 0,
        });
    }
    // The size shown and checked against free space is the content's; the pieces also cover the pads.
    for (const TorrentFile& file : metadata.files) {
        if (file.pad) metadata.padSize += file.size;
    }
    // With 1000 bytes of content and one 24-byte pad, a record total of 1024 becomes totalSize
    // 1000 and padSize 24, and dataSize() gives 1024 again.
    metadata.totalSize -= metadata.padSize;
    return metadata;
}

PieceBitfield bitfieldFromBuffer(int pieceCount, const uint8_t* bits, size_t length) {
    std::vector<uint8_t> bytes;
    // Without a buffer the vector stays empty, and PieceBitfield fills it with zero bytes: every
    // piece reads as not held.
    if (bits != nullptr && length > 0) bytes.assign(bits, bits + length);
    return PieceBitfield(pieceCount, std::move(bytes));
}

}  // namespace pellora::torrent
