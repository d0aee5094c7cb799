#include "base/async/WorkerPool.hpp"

#include <algorithm>
#include <latch>
#include <memory>
#include <mutex>
#include <vector>

#include <asio/post.hpp>

#include "base/NamedThread.hpp"

namespace pellora::base {

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<WorkerPool*> pools;
};

// Never destroyed: pools that are function-local statics unregister during exit handlers.
Registry& registry() {
    static auto* instance = new Registry();
    return *instance;
}

}  // namespace

WorkerPool::WorkerPool(std::string name, std::size_t threads) : m_pool(threads) {
    // Each naming job holds its thread until every thread has taken one, so no thread takes two and
    // leaves another unnamed; the constructor waits too, so a stop cannot strand a job at the latch.
    auto started = std::make_shared<std::latch>(static_cast<std::ptrdiff_t>(threads) + 1);
    for (std::size_t i = 0; i < threads; ++i)
        asio::post(m_pool, [name, started] {
            nameCurrentThread(name);
            started->arrive_and_wait();
        });
    started->arrive_and_wait();
    Registry& all = registry();
    std::lock_guard lock(all.mutex);
    all.pools.push_back(this);
}

WorkerPool::~WorkerPool() {
    {
        Registry& all = registry();
        std::lock_guard lock(all.mutex);
        std::erase(all.pools, this);
    }
    stop();
}

asio::any_io_executor WorkerPool::executor() { return m_pool.get_executor(); }

void WorkerPool::stop() {
    m_pool.stop();
    m_stopped.store(true);
    m_pool.join();
}

void WorkerPool::stopAll() {
    Registry& all = registry();
    // Held throughout, so no pool goes while it is being stopped.
    std::lock_guard lock(all.mutex);
    for (WorkerPool* pool : all.pools) pool->stop();
}

}  // namespace pellora::base
