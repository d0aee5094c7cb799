#pragma once
// The byte source the stream server serves for one file of a torrent in the torrent session: the
// file at the save folder plus its path in the torrent, read as it grows (each read waits until its
// pieces are on disk) through a GrowingFileByteSource, whose look-ahead reaches the piece
// availability. Immutable; any number of concurrent reads from any thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <asio/any_io_executor.hpp>

#include "core/streaming/GrowingFileByteSource.hpp"
#include "core/streaming/PieceAvailabilityProvider.hpp"
#include "core/streaming/PieceMap.hpp"
#include "core/streaming/StreamByteSource.hpp"
#include "engine/stream/PlayheadObserver.hpp"
#include "torrent/TorrentID.hpp"
#include "torrent/TorrentMetadata.hpp"

namespace pellora::torrent {
class TorrentSession;
}

namespace pellora::engine {

class TorrentFileByteSource final : public core::StreamByteSource {
public:
    // The file's piece map, or none when its place in the torrent is not valid (no positive piece
    // length, a negative size, offset or total, or a file reaching past the torrent's end).
    static std::optional<core::PieceMap> pieceMapFor(const torrent::TorrentFile& file,
                                                     const torrent::TorrentMetadata& metadata);

    // The source of file `fileIndex` of the metadata's file list, fed by a TorrentPieceAvailability
    // over the session that reports look-ahead to `observer`. Throws
    // StreamControllerError::noPlayableFile for an index outside the list, a file whose place in
    // the torrent is not valid, or a path that would lead outside the save folder.
    static std::shared_ptr<TorrentFileByteSource> create(
        const asio::any_io_executor& executor, std::shared_ptr<torrent::TorrentSession> session,
        const torrent::TorrentID& torrent, const torrent::TorrentMetadata& metadata, torrent::FileIndex fileIndex,
        const std::filesystem::path& savePath, std::shared_ptr<PlayheadObserver> observer);

    // Told, on the reading thread, when a read or a file span finds the file gone or unreadable on
    // disk (deleted or moved after the stream was registered); it fails all the same.
    using FileFailureObserver = std::function<void(const core::StreamSourceError&)>;

    // Over any provider, with the map as given. Throws StreamControllerError::noPlayableFile for a
    // path that would lead outside the save folder.
    TorrentFileByteSource(const asio::any_io_executor& executor, const std::filesystem::path& savePath,
                          const torrent::TorrentFile& file, core::PieceMap pieceMap,
                          std::shared_ptr<core::PieceAvailabilityProvider> availability,
                          FileFailureObserver onFileFailure = nullptr);

    torrent::FileIndex fileIndex() const noexcept { return m_fileIndex; }
    const core::PieceMap& pieceMap() const noexcept { return m_pieceMap; }
    const std::filesystem::path& fileURL() const noexcept { return m_fileURL; }

    std::int64_t length() const override { return m_inner.length(); }
    // By the file name's extension.
    std::string contentType() const override { return m_inner.contentType(); }
    asio::awaitable<core::ByteBuffer> readInto(std::int64_t offset, std::int64_t length,
                                               core::ByteBuffer buffer) override;
    asio::awaitable<void> prioritize(std::int64_t offset, std::int64_t length) override;
    asio::awaitable<std::optional<core::FileSpan>> fileSpan(std::int64_t offset, std::int64_t length) override;

private:
    torrent::FileIndex m_fileIndex;
    core::PieceMap m_pieceMap;
    std::filesystem::path m_fileURL;
    core::GrowingFileByteSource m_inner;
    FileFailureObserver m_onFileFailure;
};

}  // namespace pellora::engine
