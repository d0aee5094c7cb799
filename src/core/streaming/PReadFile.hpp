#pragma once
// A read-only file handle shared by the reads of one byte source: opened on first need, closed on
// destruction. Positional reads run on the process's stream read pool (threads "pellora.strm.io"),
// never on the caller's executor, and resume on the caller's executor. Thread-safe.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "core/streaming/StreamByteSource.hpp"

namespace pellora::core {

class PReadFile {
public:
    explicit PReadFile(std::filesystem::path path);
    ~PReadFile();
    PReadFile(const PReadFile&) = delete;
    PReadFile& operator=(const PReadFile&) = delete;

    const std::filesystem::path& path() const noexcept { return m_path; }
    // The descriptor, opening the file when it is not open yet; a failed open is tried again next
    // time. Throws StreamSourceError::fileUnavailable.
    int open();
    // Exactly count bytes (count >= 1) from offset, in `buffer` when it is large enough, or throws
    // StreamSourceError (shortRead at end of file, fileUnavailable on a read error) or the
    // cancellation error.
    asio::awaitable<ByteBuffer> read(std::int64_t offset, std::int64_t count, ByteBuffer buffer);

    // The executor of the shared read pool, created on first use.
    static asio::any_io_executor readPool();

private:
    std::filesystem::path m_path;
    std::mutex m_mutex;  // serialises opening only
    std::atomic<int> m_fd{-1};
};

}  // namespace pellora::core
