/*
 * Reads byte ranges of a file without blocking the caller's executor on the disk read.
 * PReadFile::read opens the descriptor if needed, posts the blocking work to a small shared pool,
 * and sends the result or the error back to the executor the caller was running on. Reads share
 * one descriptor but no file position, so they can overlap freely.
 */
#include "core/streaming/PReadFile.hpp"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "base/NamedThread.hpp"
#include "base/async/Cancellation.hpp"
#include "base/async/PostHome.hpp"

namespace pellora::core {
namespace {

// A few threads for blocking positional reads; they live until the process exits.
class ReadPool {
public:
    // The work guard keeps run() from returning while the queue is empty; without it the threads
    // could end before the first read.
    ReadPool() : m_work(asio::make_work_guard(m_context)) {
        // hardware_concurrency may return 0 when unknown, which becomes 2 threads; 16 becomes 4.
        const unsigned count = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
        for (unsigned i = 0; i < count; ++i) {
            m_threads.push_back(base::startNamedThread("pellora.strm.io", [this] { m_context.run(); }));
        }
    }
    // stop() lets run() return without draining the queue, and the joins finish before m_context,
    // which the threads use, is destroyed.
    ~ReadPool() {
        m_work.reset();
        m_context.stop();
        for (auto& thread : m_threads) thread.join();
    }

    asio::any_io_executor executor() { return m_context.get_executor(); }

private:
    asio::io_context m_context;
    asio::executor_work_guard<asio::io_context::executor_type> m_work;
    std::vector<std::thread> m_threads;
};

// pread may return less than asked: for 10 bytes, a first result of 6 makes the next call ask for
// 4 at offset + 6. A call interrupted by a signal is repeated.
ByteBuffer readFully(int fd, std::int64_t offset, std::int64_t count, ByteBuffer buffer) {
    buffer.resize(static_cast<std::size_t>(count));
    std::int64_t filled = 0;
    while (filled < count) {
        const ssize_t n =
            ::pread(fd, buffer.data() + filled, static_cast<std::size_t>(count - filled), offset + filled);
        if (n > 0) {
            filled += n;
        } else if (n == 0) {
            throw StreamSourceError::shortRead();
        } else if (errno != EINTR) {
            throw StreamSourceError::fileUnavailable(errno);
        }
    }
    return buffer;
}

}  // namespace

PReadFile::PReadFile(std::filesystem::path path) : m_path(std::move(path)) {}

PReadFile::~PReadFile() {
    if (const int fd = m_fd.load(); fd >= 0) ::close(fd);
}

int PReadFile::open() {
    // Readers of an open file take no lock: eight connections on one source do not queue here.
    if (const int fd = m_fd.load(std::memory_order_acquire); fd >= 0) return fd;
    const std::lock_guard lock(m_mutex);
    // Another reader may have opened the file while this one waited for the lock; opening again
    // would leak the first descriptor.
    if (m_fd.load(std::memory_order_relaxed) < 0) {
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw StreamSourceError::fileUnavailable(errno);
        m_fd.store(fd, std::memory_order_release);
    }
    return m_fd.load(std::memory_order_relaxed);
}

asio::any_io_executor PReadFile::readPool() {
    static ReadPool pool;
    return pool.executor();
}

// A read cancelled beforehand does not open the file, and an open error is thrown before anything
// is posted. The posted work carries just the descriptor number, so this object must outlive the
// read.
asio::awaitable<ByteBuffer> PReadFile::read(std::int64_t offset, std::int64_t count, ByteBuffer into) {
    co_await base::checkCancellation();
    const int fd = open();
    co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(std::exception_ptr, ByteBuffer)>(
        [fd, offset, count, &into](auto handler) {
            // Taken before the handler is moved away. Tracked work keeps the caller's context
            // running while the read is in the pool.
            auto home = asio::prefer(asio::get_associated_executor(handler), asio::execution::outstanding_work.tracked);
            asio::post(readPool(), [handler = std::move(handler), home = std::move(home), fd, offset, count,
                                    into = std::move(into)]() mutable {
                // Exceptions are carried back as a value; one that escaped here would leave run()
                // on the pool thread.
                std::exception_ptr error;
                ByteBuffer buffer;
                try {
                    buffer = readFully(fd, offset, count, std::move(into));
                } catch (...) {
                    error = std::current_exception();
                }
                base::postHome(std::move(home),
                               [handler = std::move(handler), error, buffer = std::move(buffer)]() mutable {
                                   std::move(handler)(error, std::move(buffer));
                               });
            });
        },
        asio::use_awaitable);
}

}  // namespace pellora::core
