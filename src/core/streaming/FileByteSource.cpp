/*
 * Serves reads and file spans clipped to the length measured in the constructor, so a file that
 * grows later is still served at its first size.
 */
#include "core/streaming/FileByteSource.hpp"

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>

namespace pellora::core {

FileByteSource::FileByteSource(const std::filesystem::path& path, std::optional<std::string> contentType)
    : m_file(path),
      m_contentType(contentType ? std::move(*contentType) : contentTypeForFileName(path.filename().string())) {
    const int fd = m_file.open();
    struct stat info {};
    if (::fstat(fd, &info) != 0) throw StreamSourceError::fileUnavailable(errno);
    m_length = info.st_size;
}

asio::awaitable<ByteBuffer> FileByteSource::readInto(std::int64_t offset, std::int64_t length, ByteBuffer buffer) {
    if (offset < 0 || length < 0) throw StreamSourceError::invalidRange();
    // Subtracting from the length avoids the overflow that offset + length could have. An offset
    // at or past the end gives n <= 0 and an empty buffer.
    const std::int64_t available = m_length - offset;
    const std::int64_t n = std::min(available, length);
    if (n <= 0) co_return ByteBuffer{};
    co_return co_await m_file.read(offset, n, std::move(buffer));
}

asio::awaitable<std::optional<FileSpan>> FileByteSource::fileSpan(std::int64_t offset, std::int64_t length) {
    if (offset < 0 || length < 0) throw StreamSourceError::invalidRange();
    const std::int64_t n = std::min(m_length - offset, length);
    if (n <= 0) co_return std::nullopt;
    co_return FileSpan{m_file.open(), offset, n};
}

}  // namespace pellora::core
