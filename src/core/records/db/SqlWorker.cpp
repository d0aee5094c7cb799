#include "core/records/db/SqlWorker.hpp"

#include "base/NamedThread.hpp"

namespace pellora::core::detail {

SqlWorker::SqlWorker(std::string name, std::size_t maxThreads, ConnectionFactory factory,
                     std::unique_ptr<SqlConnection> first)
    : m_shared(std::make_shared<Shared>()),
      m_name(std::move(name)),
      m_maxThreads(maxThreads == 0 ? 1 : maxThreads),
      m_factory(std::move(factory)) {
    if (first) {
        std::unique_lock lock(m_shared->mutex);
        spawn(lock, std::move(first));
    }
}

SqlWorker::~SqlWorker() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
        threads = std::move(m_shared->threads);
    }
    m_shared->wake.notify_all();
    for (std::thread& thread : threads) {
        // The last owner of the database may let go of it inside a job on one of these threads;
        // that thread finishes on its own, holding the shared state it needs.
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();
        } else {
            thread.join();
        }
    }
}

void SqlWorker::post(SqlJob job) {
    std::unique_lock lock(m_shared->mutex);
    m_shared->jobs.push_back(std::move(job));
    if (m_shared->idle == 0 && m_shared->threads.size() < m_maxThreads && !m_shared->stopping) {
        spawn(lock, nullptr);
    }
    lock.unlock();
    m_shared->wake.notify_one();
}

void SqlWorker::spawn(std::unique_lock<std::mutex>&, std::unique_ptr<SqlConnection> connection) {
    const std::string threadName = m_name + std::to_string(m_shared->threads.size() + 1);
    m_shared->threads.emplace_back(&SqlWorker::run, m_shared, threadName, m_factory, std::move(connection));
}

void SqlWorker::run(std::shared_ptr<Shared> shared, std::string name, ConnectionFactory factory,
                    std::unique_ptr<SqlConnection> connection) {
    base::nameCurrentThread(name);
    std::exception_ptr openError;
    if (!connection) {
        try {
            connection = factory();
        } catch (...) {
            openError = std::current_exception();
        }
    }
    std::unique_lock lock(shared->mutex);
    for (;;) {
        ++shared->idle;
        shared->wake.wait(lock, [&] { return shared->stopping || !shared->jobs.empty(); });
        --shared->idle;
        if (shared->jobs.empty()) {
            break;  // stopping, and nothing is left to run
        }
        SqlJob job = std::move(shared->jobs.front());
        shared->jobs.pop_front();
        lock.unlock();
        job(connection.get(), openError);
        job = nullptr;  // let go of what the job captured before taking the lock again
        lock.lock();
    }
    lock.unlock();
    connection.reset();
}

}  // namespace pellora::core::detail
