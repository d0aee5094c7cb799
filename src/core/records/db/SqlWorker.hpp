#pragma once
// Threads that own SQLite connections and run jobs on them, one job per thread at a time. The
// writer has one thread and one connection; the reader pool grows on demand up to its limit, one
// connection per thread. Internal to DatabaseWriter.

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/records/db/SqlConnection.hpp"

namespace pellora::core::detail {

// A job gets the worker's connection, or the error that kept the worker from opening one.
using SqlJob = std::function<void(SqlConnection* connection, std::exception_ptr openError)>;
using ConnectionFactory = std::function<std::unique_ptr<SqlConnection>()>;

class SqlWorker {
public:
    // `first` is a connection already open (its errors surfaced to the caller); further threads
    // open theirs through `factory`. `name` prefixes the thread names (at most 12 characters).
    SqlWorker(std::string name, std::size_t maxThreads, ConnectionFactory factory,
              std::unique_ptr<SqlConnection> first);
    // Runs every queued job, then closes the connections.
    ~SqlWorker();
    SqlWorker(const SqlWorker&) = delete;
    SqlWorker& operator=(const SqlWorker&) = delete;

    void post(SqlJob job);

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<SqlJob> jobs;
        std::vector<std::thread> threads;
        std::size_t idle = 0;
        bool stopping = false;
    };

    void spawn(std::unique_lock<std::mutex>& lock, std::unique_ptr<SqlConnection> connection);
    static void run(std::shared_ptr<Shared> shared, std::string name, ConnectionFactory factory,
                    std::unique_ptr<SqlConnection> connection);

    std::shared_ptr<Shared> m_shared;
    std::string m_name;
    std::size_t m_maxThreads;
    ConnectionFactory m_factory;
};

}  // namespace pellora::core::detail
