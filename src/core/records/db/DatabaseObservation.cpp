/*
 * Runs a fetch, delivers its result and repeats this when a commit touches a table the last fetch
 * read. `start` registers with the writer and posts the first read; `databaseChanged` either posts
 * another or, while one is under way, notes the tables for `run` to check at its end. `m_mutex`
 * guards the flags and table sets, and `m_deliveryMutex` is held around callbacks so that `cancel`
 * can wait for them.
 */
#include "core/records/db/DatabaseObservation.hpp"

namespace pellora::core {

ObservationCore::ObservationCore(std::weak_ptr<DatabaseWriter> writer, Fetch fetch, Failure onError)
    : m_writer(std::move(writer)), m_fetch(std::move(fetch)), m_onError(std::move(onError)) {}

void ObservationCore::start() {
    auto writer = m_writer.lock();
    if (!writer) {
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        // Set before registering, so a commit arriving at once is noted instead of posting a
        // second read.
        m_fetching = true;
    }
    // Registered before the first fetch, so a commit during it is seen.
    writer->addObserver(shared_from_this());
    schedule();
}

void ObservationCore::cancel() {
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled) {
            return;
        }
        // Set before waiting below, so a delivery that has not begun yet sees it and stops.
        m_cancelled = true;
    }
    {
        // Waits for a callback that is running on a database thread (re-entrant for a callback
        // that cancels its own observation).
        std::lock_guard delivery(m_deliveryMutex);
    }
    if (auto writer = m_writer.lock()) {
        writer->removeObserver(this);
    }
}

bool ObservationCore::isCancelled() const {
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

void ObservationCore::databaseChanged(const TableSet& tables) {
    std::unique_lock lock(m_mutex);
    if (m_cancelled) {
        return;
    }
    if (m_fetching) {
        for (const std::string& table : tables) {
            insertTable(m_changedDuringFetch, table);
        }
        return;
    }
    // Only tables read by the last fetch matter: after one that read `torrent`, a commit to
    // `streamSession` alone posts nothing.
    if (intersects(m_tables, tables)) {
        m_fetching = true;
        lock.unlock();
        schedule();
    }
}

void ObservationCore::schedule() {
    auto writer = m_writer.lock();
    if (!writer) {
        return;
    }
    // The shared pointer keeps this object alive until the posted read has run.
    writer->postRead([self = shared_from_this()](SqlConnection* connection, std::exception_ptr openError) {
        if (openError) {
            self->fail(openError);
        } else {
            self->run(*connection);
        }
    });
}

void ObservationCore::run(SqlConnection& connection) {
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled) {
            m_fetching = false;
            return;
        }
        // Earlier changes are visible to the transaction about to start, so only those from here
        // on need another run.
        m_changedDuringFetch.clear();
    }
    TableSet read;
    std::function<void()> deliver;
    connection.setReadTracker(&read);
    try {
        // The fetch returns a callable instead of delivering, so the callback runs after the
        // transaction has ended.
        deliver = connection.transaction(TransactionKind::deferred, [this](SqlConnection& c) { return m_fetch(c); });
    } catch (...) {
        connection.setReadTracker(nullptr);
        fail(std::current_exception());
        return;
    }
    // `read` is a local, so the connection must let go of it on this path and on the failing one.
    connection.setReadTracker(nullptr);
    {
        std::lock_guard delivery(m_deliveryMutex);
        {
            std::lock_guard lock(m_mutex);
            if (m_cancelled) {
                m_fetching = false;
                return;
            }
            // Replaced on each run, because a fetch may read different tables from the time
            // before.
            m_tables = std::move(read);
        }
        // Called without `m_mutex`, so the callback may itself call `cancel`, which locks it.
        deliver();
    }
    std::unique_lock lock(m_mutex);
    if (!m_cancelled && intersects(m_changedDuringFetch, m_tables)) {
        lock.unlock();
        schedule();  // still fetching: one more run answers every commit seen meanwhile
    } else {
        m_fetching = false;
    }
}

void ObservationCore::fail(std::exception_ptr error) {
    // Held through the error callback, so a `cancel` from another thread waits for that one too.
    std::unique_lock delivery(m_deliveryMutex);
    {
        std::lock_guard lock(m_mutex);
        m_fetching = false;
        if (m_cancelled) {
            return;
        }
    }
    // Sets the cancelled flag before reporting, so the error is the last thing delivered.
    cancel();
    if (m_onError) {
        m_onError(error);
    }
}

}  // namespace pellora::core
