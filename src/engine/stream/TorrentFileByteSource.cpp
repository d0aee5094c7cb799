/*
 * Joins a torrent file's metadata to the bytes on disk: the file's offset and size become a piece
 * map, its path a location under the save folder, and an inner growing-file source does the
 * reading from both. The factory checks the index and the map and wires the session to the inner
 * source through a piece availability; the constructor checks the path. Reads and file spans pass
 * through to the inner source, and a file that turns out unavailable is reported to the failure
 * observer before the error goes on to the caller.
 */
#include "engine/stream/TorrentFileByteSource.hpp"

#include <utility>

#include "engine/stream/StreamControllerError.hpp"
#include "engine/stream/TorrentPieceAvailability.hpp"

namespace pellora::engine {
namespace {

// The save folder with the file's path in the torrent appended. A path from a torrent is outside
// input: one that is empty, rooted or climbs with ".." could name a file outside the folder.
std::filesystem::path fileLocation(const std::filesystem::path& savePath, const std::string& pathInTorrent) {
    const std::filesystem::path relative(pathInTorrent);
    // Becomes true at the first component that is neither empty nor ".", so "./" is refused while
    // "sub/film.mkv" passes. A ".." is refused wherever it stands, even in "a/../b", which would
    // stay inside the folder.
    bool named = false;
    for (const auto& part : relative) {
        if (part == "..") throw StreamControllerError::noPlayableFile();
        if (!part.empty() && part != ".") named = true;
    }
    // The root check has to come before the join: operator/ drops its left side when the right one
    // is absolute, so "/etc/x" would replace the save folder instead of extending it.
    if (!named || relative.has_root_path()) throw StreamControllerError::noPlayableFile();
    return savePath / relative;
}

}  // namespace

std::optional<core::PieceMap> TorrentFileByteSource::pieceMapFor(const torrent::TorrentFile& file,
                                                                 const torrent::TorrentMetadata& metadata) {
    return core::PieceMap::make(metadata.pieceLength, metadata.dataSize(), file.offset, file.size);
}

std::shared_ptr<TorrentFileByteSource> TorrentFileByteSource::create(
    const asio::any_io_executor& executor, std::shared_ptr<torrent::TorrentSession> session,
    const torrent::TorrentID& torrent, const torrent::TorrentMetadata& metadata, torrent::FileIndex fileIndex,
    const std::filesystem::path& savePath, std::shared_ptr<PlayheadObserver> observer) {
    // The index is compared while still signed; a negative one cast to size_t first would turn
    // into a huge position.
    if (fileIndex.value < 0 || fileIndex.value >= static_cast<std::int64_t>(metadata.files.size())) {
        throw StreamControllerError::noPlayableFile();
    }
    const torrent::TorrentFile& file = metadata.files[static_cast<std::size_t>(fileIndex.value)];
    const std::optional<core::PieceMap> map = pieceMapFor(file, metadata);
    if (!map) throw StreamControllerError::noPlayableFile();
    // The availability and the source get the same map, so piece numbers mean the same to both. No
    // failure observer is passed on here, so a source made this way reports a missing file by the
    // exception alone.
    auto availability = std::make_shared<TorrentPieceAvailability>(executor, std::move(session), torrent, fileIndex,
                                                                   *map, std::move(observer));
    return std::make_shared<TorrentFileByteSource>(executor, savePath, file, *map, std::move(availability));
}

// Members are initialised in the order the header declares them: m_fileURL has to stay ahead of
// m_inner, which is built from it. A refused path throws before the inner source exists.
TorrentFileByteSource::TorrentFileByteSource(const asio::any_io_executor& executor,
                                             const std::filesystem::path& savePath, const torrent::TorrentFile& file,
                                             core::PieceMap pieceMap,
                                             std::shared_ptr<core::PieceAvailabilityProvider> availability,
                                             FileFailureObserver onFileFailure)
    : m_fileIndex(file.index),
      m_pieceMap(pieceMap),
      m_fileURL(fileLocation(savePath, file.path)),
      m_inner(executor, m_fileURL, std::nullopt, pieceMap, std::move(availability)),
      m_onFileFailure(std::move(onFileFailure)) {}

asio::awaitable<core::ByteBuffer> TorrentFileByteSource::readInto(std::int64_t offset, std::int64_t length,
                                                                  core::ByteBuffer buffer) {
    try {
        // Awaited inside the try block on purpose: the inner read throws while it is awaited, so
        // handing its awaitable back unawaited would bypass the handler.
        co_return co_await m_inner.readInto(offset, length, std::move(buffer));
    } catch (const core::StreamSourceError& error) {
        // The observer runs before the rethrow, so an exception of its own would reach the caller
        // in place of this error.
        if (m_onFileFailure && error.kind() == core::StreamSourceError::Kind::fileUnavailable) m_onFileFailure(error);
        throw;
    }
}

asio::awaitable<std::optional<core::FileSpan>> TorrentFileByteSource::fileSpan(std::int64_t offset,
                                                                               std::int64_t length) {
    // The bytes sent straight from the file meet a vanished file here, not in read.
    try {
        co_return co_await m_inner.fileSpan(offset, length);
    } catch (const core::StreamSourceError& error) {
        if (m_onFileFailure && error.kind() == core::StreamSourceError::Kind::fileUnavailable) m_onFileFailure(error);
        throw;
    }
}

asio::awaitable<void> TorrentFileByteSource::prioritize(std::int64_t offset, std::int64_t length) {
    // Not a coroutine: the caller awaits the inner awaitable directly.
    return m_inner.prioritize(offset, length);
}

}  // namespace pellora::engine
