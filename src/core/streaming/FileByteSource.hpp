#pragma once
// A byte source over a complete file on disk; its length is measured once, at construction.
// Immutable after construction; read from any number of coroutines at once.

#include <filesystem>
#include <optional>
#include <string>

#include "core/streaming/PReadFile.hpp"
#include "core/streaming/StreamByteSource.hpp"

namespace pellora::core {

class FileByteSource final : public StreamByteSource {
public:
    // Opens and measures the file; throws StreamSourceError::fileUnavailable. An absent content
    // type is taken from the file name.
    explicit FileByteSource(const std::filesystem::path& path, std::optional<std::string> contentType = std::nullopt);

    std::int64_t length() const override { return m_length; }
    std::string contentType() const override { return m_contentType; }
    asio::awaitable<ByteBuffer> readInto(std::int64_t offset, std::int64_t length, ByteBuffer buffer) override;
    // The whole file is there: never waits.
    asio::awaitable<std::optional<FileSpan>> fileSpan(std::int64_t offset, std::int64_t length) override;

private:
    mutable PReadFile m_file;
    std::int64_t m_length = 0;
    std::string m_contentType;
};

}  // namespace pellora::core
