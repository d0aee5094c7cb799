#pragma once
// A worker pool of the process's own (the artwork decoder's, the views' background work, …): an
// Asio thread pool that registers itself while it lives, so that the program can stop every one
// at quit, before the objects their work uses go (the application object, the model, the
// libraries' own state that exit handlers take down). `stopAll` abandons the queued work, waits
// for the work under way and leaves every pool stopped: work given to it later never runs. Any
// thread; a pool is never stopped from one of its own threads.

#include <atomic>
#include <cstddef>
#include <string>

#include <asio/any_io_executor.hpp>
#include <asio/thread_pool.hpp>

namespace pellora::base {

class WorkerPool {
public:
    // `threads` threads, each named `name` (at most 15 bytes are kept).
    WorkerPool(std::string name, std::size_t threads);
    // Stops the pool and waits for the work under way.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    asio::any_io_executor executor();
    asio::thread_pool& pool() { return m_pool; }
    // True once stop() or stopAll() has run: no more work runs here.
    bool stopped() const { return m_stopped.load(); }
    void stop();

    // Stops every pool that exists now and waits for the work under way in each.
    static void stopAll();

private:
    asio::thread_pool m_pool;
    std::atomic<bool> m_stopped{false};
};

}  // namespace pellora::base
