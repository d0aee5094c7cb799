/*
 * Opens a database's connections, gives them to worker threads and passes jobs to those workers. A
 * pool's writer connection must be in write-ahead-log mode before a reader opens: the direct form
 * opens it on the calling thread first, the background form makes readers wait on a shared future.
 * An in-memory database has no reader worker, and that null pointer sends reads to the writer's
 * queue. After a write, the changed tables go from the connection to the registered observers.
 * Their list is shared between threads, so it is touched under its mutex, while observers are
 * called with the mutex released.
 */
#include "core/records/db/DatabaseWriter.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/records/db/DatabaseError.hpp"
#include "core/records/db/DatabaseObservation.hpp"

namespace pellora::core {

namespace {

std::unique_ptr<SqlConnection> openWriterConnection(const std::filesystem::path& path,
                                                    const ConnectionOptions& options) {
    // The deadline is checked after a failed attempt, so even a zero time-out gives one try. With
    // 20 ms, tries follow about 5 ms apart until one fails at or after the 20 ms mark.
    auto connection = SqlConnection::openFile(path, SqlConnection::Mode::readWrite, options);
    // Switching the journal mode answers "busy" at once, without the busy handler, while another
    // connection (another process opening the same new file) holds a lock: retry within the busy
    // time-out.
    const auto giveUp = std::chrono::steady_clock::now() + options.busyTimeout;
    for (;;) {
        try {
            auto statement = connection->prepare("PRAGMA journal_mode = WAL");
            if (!statement.step() || statement.columnText(0) != "wal") {
                throw DatabaseError(DatabaseError::Kind::sqlite,
                                    "Pellora couldn't open its library database on this disk.",
                                    "the database could not be switched to write-ahead logging: " + path.string());
            }
            break;
        } catch (const DatabaseError& error) {
            const int code = error.primarySqliteCode();
            if ((code != 5 /* SQLITE_BUSY */ && code != 6 /* SQLITE_LOCKED */) ||
                std::chrono::steady_clock::now() >= giveUp) {
                throw;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return connection;
}

std::unique_ptr<SqlConnection> openReaderConnection(const std::filesystem::path& path,
                                                    const ConnectionOptions& options) {
    // Opened read-write because connections in write-ahead-log mode also use a shared-memory file
    // beside the database; query_only then makes SQLite refuse changes made through this
    // connection.
    auto reader = SqlConnection::openFile(path, SqlConnection::Mode::readWrite, options);
    reader->execute("PRAGMA query_only = ON");
    return reader;
}

}  // namespace

std::shared_ptr<DatabaseWriter> DatabaseWriter::openPool(const std::filesystem::path& path,
                                                         const ConnectionOptions& options, std::size_t maxReaders) {
    // Opened on the calling thread, so a failure throws here before any worker exists.
    auto connection = openWriterConnection(path, options);
    std::shared_ptr<DatabaseWriter> writer(new DatabaseWriter());
    writer->m_writer = std::make_unique<detail::SqlWorker>("pellora.dbw", 1, nullptr, std::move(connection));
    // The factory holds copies of the path and options, since it can run after the caller's
    // references are gone.
    writer->m_readers = std::make_unique<detail::SqlWorker>(
        "pellora.dbr", maxReaders, [path, options]() { return openReaderConnection(path, options); }, nullptr);
    return writer;
}

std::shared_ptr<DatabaseWriter> DatabaseWriter::openPoolInBackground(const std::filesystem::path& path,
                                                                     const ConnectionOptions& options,
                                                                     std::function<void()> beforeOpening,
                                                                     std::function<void(SqlConnection&)> prepare,
                                                                     std::size_t maxReaders) {
    // Set once, by the writer's one thread; the readers wait for it before they open.
    auto opening = std::make_shared<std::promise<void>>();
    // Shared because several readers may each call get(), which a plain future allows once.
    std::shared_future<void> opened = opening->get_future().share();
    std::shared_ptr<DatabaseWriter> writer(new DatabaseWriter());
    writer->m_writer = std::make_unique<detail::SqlWorker>(
        "pellora.dbw", 1,
        [path, options, beforeOpening = std::move(beforeOpening), prepare = std::move(prepare), opening]() {
            try {
                if (beforeOpening) beforeOpening();
                auto connection = openWriterConnection(path, options);
                // Runs before the promise is fulfilled, so no reader can open on a schema that is
                // still being migrated.
                if (prepare) prepare(*connection);
                opening->set_value();
                return connection;
            } catch (...) {
                // The error goes two ways: through the future to the readers, and by the rethrow
                // to the writer's own worker.
                opening->set_exception(std::current_exception());
                throw;
            }
        },
        nullptr);
    writer->m_readers = std::make_unique<detail::SqlWorker>(
        "pellora.dbr", maxReaders,
        [path, options, opened]() {
            // Blocks this reader's thread until the writer has opened, and rethrows the opening
            // error if there was one.
            opened.get();
            return openReaderConnection(path, options);
        },
        nullptr);
    // The writer's thread starts with this job, and opens the database first.
    writer->m_writer->post([](SqlConnection*, std::exception_ptr) {});
    return writer;
}

std::shared_ptr<DatabaseWriter> DatabaseWriter::openInMemory(const ConnectionOptions& options) {
    std::shared_ptr<DatabaseWriter> writer(new DatabaseWriter());
    // The reader worker stays null: each private in-memory connection is a separate database, so a
    // second one would not see this one's tables.
    writer->m_writer =
        std::make_unique<detail::SqlWorker>("pellora.dbm", 1, nullptr, SqlConnection::openInMemory(options));
    return writer;
}

std::shared_ptr<DatabaseWriter> DatabaseWriter::openInMemoryInBackground(const ConnectionOptions& options,
                                                                         std::function<void(SqlConnection&)> prepare) {
    std::shared_ptr<DatabaseWriter> writer(new DatabaseWriter());
    writer->m_writer = std::make_unique<detail::SqlWorker>(
        "pellora.dbm", 1,
        [options, prepare = std::move(prepare)] {
            auto connection = SqlConnection::openInMemory(options);
            if (prepare) prepare(*connection);
            return connection;
        },
        nullptr);
    // An empty job gets the opening under way without waiting for the first read or write.
    writer->m_writer->post([](SqlConnection*, std::exception_ptr) {});
    return writer;
}

DatabaseWriter::~DatabaseWriter() {
    std::vector<std::shared_ptr<ObservationCore>> observers;
    {
        // The list is emptied under the lock but cancelled outside it, because cancel() can wait
        // for a running callback, and that callback may need the same mutex.
        std::lock_guard lock(m_observersMutex);
        observers.swap(m_observers);
    }
    for (auto& observer : observers) {
        observer->cancel();
    }
    // Readers first: their queued work may still schedule nothing new once observers are gone.
    m_readers.reset();
    // The writer goes last, so a reader still waiting for a background opening can get its answer
    // while the readers wind down.
    m_writer.reset();
}

void DatabaseWriter::postRead(detail::SqlJob job) {
    if (m_readers) {
        m_readers->post(std::move(job));
    } else {
        // Reached when observation queues a fetch on an in-memory database, where it takes its
        // turn among the writes.
        m_writer->post(std::move(job));
    }
}

void DatabaseWriter::postWrite(detail::SqlJob job) { m_writer->post(std::move(job)); }

void DatabaseWriter::addObserver(const std::shared_ptr<ObservationCore>& observer) {
    std::lock_guard lock(m_observersMutex);
    // The list shares ownership, which keeps a detached observation alive. Duplicates are not
    // checked: one added twice would be notified twice.
    m_observers.push_back(observer);
}

void DatabaseWriter::removeObserver(const ObservationCore* observer) {
    std::lock_guard lock(m_observersMutex);
    // Matches by address and drops every match; an unknown pointer changes nothing.
    std::erase_if(m_observers, [observer](const auto& o) { return o.get() == observer; });
}

void DatabaseWriter::didCommit(SqlConnection& connection) {
    // Callers reach this from a destructor, so also when the work threw; an empty set then ends
    // the call without waking an observer.
    TableSet changed = connection.takeCommittedChanges();
    if (changed.empty()) {
        return;
    }
    std::vector<std::shared_ptr<ObservationCore>> observers;
    {
        std::lock_guard lock(m_observersMutex);
        // Copying the pointers keeps each observer alive through the loop, even if another thread
        // removes it meanwhile.
        observers = m_observers;
    }
    for (auto& observer : observers) {
        observer->databaseChanged(changed);
    }
}

}  // namespace pellora::core
