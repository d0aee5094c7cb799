#pragma once
// A byte source over one file of a torrent that is still downloading: a read waits until every
// piece holding its bytes is held, then reads them from disk. No time-out: a read ends when its
// pieces are present, when the reading coroutine is cancelled, or when the provider reports no
// more pieces (StreamSourceError::unavailable). Immutable after construction; any number of
// concurrent reads. The provider is first asked at the first read that needs a piece.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <asio/any_io_executor.hpp>

#include "core/streaming/PReadFile.hpp"
#include "core/streaming/PieceAvailabilityProvider.hpp"
#include "core/streaming/PieceAvailabilityTracker.hpp"
#include "core/streaming/PieceMap.hpp"
#include "core/streaming/StreamByteSource.hpp"

namespace pellora::core {

class GrowingFileByteSource final : public StreamByteSource {
public:
    // Touches neither the file nor the provider. The tracker's strand comes from the executor. An
    // absent content type is taken from the file name.
    GrowingFileByteSource(asio::any_io_executor executor, const std::filesystem::path& path,
                          std::optional<std::string> contentType, PieceMap pieceMap,
                          std::shared_ptr<PieceAvailabilityProvider> availability);

    std::int64_t length() const override { return m_pieceMap.fileLength(); }
    std::string contentType() const override { return m_contentType; }
    const PieceMap& pieceMap() const noexcept { return m_pieceMap; }
    asio::awaitable<ByteBuffer> readInto(std::int64_t offset, std::int64_t length, ByteBuffer buffer) override;
    // The held pieces from offset on, as far as they run without a gap; waits for the first.
    asio::awaitable<std::optional<FileSpan>> fileSpan(std::int64_t offset, std::int64_t length) override;
    // Hands the pieces holding the range to the provider.
    asio::awaitable<void> prioritize(std::int64_t offset, std::int64_t length) override;

private:
    std::string m_contentType;
    PieceMap m_pieceMap;
    mutable PReadFile m_file;
    std::shared_ptr<PieceAvailabilityProvider> m_provider;
    std::shared_ptr<PieceAvailabilityTracker> m_tracker;
};

}  // namespace pellora::core
