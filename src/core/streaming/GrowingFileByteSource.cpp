/*
 * Serves a file whose pieces may still be arriving. Reads and spans are clipped to the piece map's
 * file length and translated to pieces; readInto waits for every piece it touches, while fileSpan
 * waits for the first at most and returns what is held from there. prioritize passes a range's
 * pieces on to the provider.
 */
#include "core/streaming/GrowingFileByteSource.hpp"

#include <algorithm>

namespace pellora::core {

GrowingFileByteSource::GrowingFileByteSource(asio::any_io_executor executor, const std::filesystem::path& path,
                                             std::optional<std::string> contentType, PieceMap pieceMap,
                                             std::shared_ptr<PieceAvailabilityProvider> availability)
    : m_contentType(contentType ? std::move(*contentType) : contentTypeForFileName(path.filename().string())),
      m_pieceMap(pieceMap),
      m_file(path),
      m_provider(std::move(availability)),
      m_tracker(PieceAvailabilityTracker::create(std::move(executor), m_provider, pieceMap.pieceCount())) {}

asio::awaitable<ByteBuffer> GrowingFileByteSource::readInto(std::int64_t offset, std::int64_t length,
                                                            ByteBuffer buffer) {
    if (offset < 0 || length < 0) throw StreamSourceError::invalidRange();
    const std::int64_t n = std::min(m_pieceMap.fileLength() - offset, length);
    if (n <= 0) co_return ByteBuffer{};
    co_await m_tracker->waitFor(m_pieceMap.pieces(ByteRange{offset, offset + n}));
    co_return co_await m_file.read(offset, n, std::move(buffer));
}

asio::awaitable<std::optional<FileSpan>> GrowingFileByteSource::fileSpan(std::int64_t offset, std::int64_t length) {
    if (offset < 0 || length < 0) throw StreamSourceError::invalidRange();
    const std::int64_t n = std::min(m_pieceMap.fileLength() - offset, length);
    if (n <= 0) co_return std::nullopt;
    const PieceRange pieces = m_pieceMap.pieces(ByteRange{offset, offset + n});
    std::int64_t held = m_tracker->heldRun(pieces);
    if (held == 0) {
        // Waiting for the first piece alone lets a span start without the rest of the range.
        co_await m_tracker->waitFor(PieceRange{pieces.lowerBound, pieces.lowerBound + 1});
        // The awaited piece counts as held, so at least one piece is served even if heldRun
        // reports 0.
        held = std::max<std::int64_t>(1, m_tracker->heldRun(pieces));
    }
    // With 100-byte pieces from the file's start, offset 150, length 400 and only pieces 1 and 2
    // held, heldEnd is 300 and the span covers 150 bytes.
    const std::int64_t heldEnd = m_pieceMap.fileByteRange(pieces.lowerBound + held - 1).upperBound;
    co_return FileSpan{m_file.open(), offset, std::min(n, heldEnd - offset)};
}

asio::awaitable<void> GrowingFileByteSource::prioritize(std::int64_t offset, std::int64_t length) {
    if (offset < 0 || length <= 0) co_return;
    std::int64_t end = 0;
    // An end that overflows leaves an empty byte range.
    if (__builtin_add_overflow(offset, length, &end)) end = offset;
    const PieceRange pieces = m_pieceMap.pieces(ByteRange{offset, end});
    if (!pieces.empty()) co_await m_provider->prioritize(pieces);
}

}  // namespace pellora::core
