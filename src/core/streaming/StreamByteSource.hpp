#pragma once
// A readable stream body as the stream server serves it: a length, a content type, a ranged read
// that may wait (for a growing file, until its pieces are held) and a hint about what is read next.
// Implementations may be read by any number of coroutines at once; reads resume on the caller's
// executor. A cancelled read ends with Asio's operation_aborted system_error.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/Error.hpp"

namespace pellora::core {

// A read's bytes: one allocation sized in advance and filled by the read, never zeroed first. A
// buffer handed back to a read keeps its allocation when it is large enough. Move-only.
class ByteBuffer {
public:
    ByteBuffer() = default;
    explicit ByteBuffer(std::size_t size)
        : m_data(size ? new std::uint8_t[size] : nullptr), m_size(size), m_capacity(size) {}
    ByteBuffer(ByteBuffer&& other) noexcept
        : m_data(std::move(other.m_data)),
          m_size(std::exchange(other.m_size, 0)),
          m_capacity(std::exchange(other.m_capacity, 0)) {}
    ByteBuffer& operator=(ByteBuffer&& other) noexcept {
        m_data = std::move(other.m_data);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
        return *this;
    }
    template <class Iterator>
    ByteBuffer(Iterator first, Iterator last) : ByteBuffer(static_cast<std::size_t>(std::distance(first, last))) {
        std::copy(first, last, m_data.get());
    }

    std::uint8_t* data() noexcept { return m_data.get(); }
    const std::uint8_t* data() const noexcept { return m_data.get(); }
    std::size_t size() const noexcept { return m_size; }
    std::size_t capacity() const noexcept { return m_capacity; }
    // Makes the size `size`; allocates afresh (the bytes undefined) only beyond the capacity.
    void resize(std::size_t size) {
        if (size > m_capacity) {
            m_data.reset(new std::uint8_t[size]);
            m_capacity = size;
        }
        m_size = size;
    }
    bool empty() const noexcept { return m_size == 0; }
    const std::uint8_t* begin() const noexcept { return m_data.get(); }
    const std::uint8_t* end() const noexcept { return m_data.get() + m_size; }

private:
    std::unique_ptr<std::uint8_t[]> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

class StreamSourceError : public base::Error {
public:
    enum class Kind {
        fileUnavailable,  // open, measure or read failed; errnoValue() says why
        invalidRange,     // negative offset or length
        unavailable,      // pieces are missing and no more will arrive
        shortRead,        // the file ended before the asked bytes
    };

    static StreamSourceError fileUnavailable(int errnoValue);
    static StreamSourceError invalidRange();
    static StreamSourceError unavailable();
    static StreamSourceError shortRead();

    Kind kind() const noexcept { return m_kind; }
    int errnoValue() const noexcept { return m_errno; }

    friend bool operator==(const StreamSourceError& a, const StreamSourceError& b) {
        return a.m_kind == b.m_kind && a.m_errno == b.m_errno;
    }

private:
    StreamSourceError(Kind kind, int errnoValue, std::string userMessage, std::string detail);

    Kind m_kind;
    int m_errno;
};

// Bytes of a source that lie, as they stand, in an open file: sent from there without a copy. The
// descriptor belongs to the source and stays open while the source lives.
struct FileSpan {
    int descriptor = -1;
    std::int64_t fileOffset = 0;
    std::int64_t length = 0;
};

class StreamByteSource {
public:
    virtual ~StreamByteSource() = default;

    virtual std::int64_t length() const = 0;
    virtual std::string contentType() const = 0;
    // min(length, this->length() - offset) bytes from offset; empty when that is 0 or less.
    asio::awaitable<ByteBuffer> read(std::int64_t offset, std::int64_t length);
    // The same, filling `buffer` (whose allocation is reused when large enough) and returning it.
    virtual asio::awaitable<ByteBuffer> readInto(std::int64_t offset, std::int64_t length, ByteBuffer buffer) = 0;
    // The range will be read soon. Does nothing by default.
    virtual asio::awaitable<void> prioritize(std::int64_t offset, std::int64_t length);
    // Where the bytes from offset can be sent straight from a file: at least one byte and at most
    // min(length, this->length() - offset), waiting (as read does) until one is there. None when the
    // bytes do not lie in a file as they stand (the default); read serves them then. Same errors as
    // read.
    virtual asio::awaitable<std::optional<FileSpan>> fileSpan(std::int64_t offset, std::int64_t length);
};

// The media type of a file name by its extension (case-insensitive); "application/octet-stream"
// for any other or none.
std::string contentTypeForFileName(std::string_view fileName);

}  // namespace pellora::core
