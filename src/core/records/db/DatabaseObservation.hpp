#pragma once
// Observation of a query's result. The fetch runs at once on a reader, and again after every
// committed write transaction that changed a table the previous run read (the tables come from
// SQLite's authorizer when the fetch's statements are prepared, the changes from the writer's
// update, commit and rollback hooks, so rows written by cascades and triggers count). Notification
// happens only after COMMIT has returned. At most one fetch of an observation runs at a time;
// commits that arrive while it runs are answered by one more fetch, so close commits coalesce.
// Results are not compared: an unchanged result is delivered again.
//
// Results and the error reach the callbacks on a database thread, in order, never two at once;
// callbacks must be quick (push into a queue). The observation ends when its handle is cancelled
// or destroyed (from any thread), or after a failed fetch, whose error goes to `onError` once.
// Once cancel() has returned, no callback runs any more (a callback may itself cancel).

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "core/records/db/DatabaseWriter.hpp"

namespace pellora::core {

class ObservationCore : public std::enable_shared_from_this<ObservationCore> {
public:
    // Runs the fetch in a read transaction and returns what delivers its result afterwards.
    using Fetch = std::function<std::function<void()>(SqlConnection&)>;
    using Failure = std::function<void(std::exception_ptr)>;

    ObservationCore(std::weak_ptr<DatabaseWriter> writer, Fetch fetch, Failure onError);

    void start();
    void cancel();
    bool isCancelled() const;
    // Called on the writer thread after a commit that changed `tables`.
    void databaseChanged(const TableSet& tables);

private:
    void schedule();
    void run(SqlConnection& connection);
    void fail(std::exception_ptr error);

    std::weak_ptr<DatabaseWriter> m_writer;
    Fetch m_fetch;
    Failure m_onError;
    mutable std::mutex m_mutex;
    std::recursive_mutex m_deliveryMutex;  // held while a callback runs; cancel() waits for it
    TableSet m_tables;                     // read by the latest fetch
    TableSet m_changedDuringFetch;         // committed while a fetch was running
    bool m_fetching = false;
    bool m_cancelled = false;
};

// Ends its observation when cancelled or destroyed. Movable; an empty handle does nothing.
class ObservationHandle {
public:
    ObservationHandle() = default;
    explicit ObservationHandle(std::shared_ptr<ObservationCore> core) : m_core(std::move(core)) {}
    ObservationHandle(ObservationHandle&&) noexcept = default;
    ObservationHandle& operator=(ObservationHandle&& other) noexcept {
        if (this != &other) {
            cancel();
            m_core = std::move(other.m_core);
        }
        return *this;
    }
    ~ObservationHandle() { cancel(); }

    void cancel() {
        if (m_core) {
            m_core->cancel();
            m_core.reset();
        }
    }
    bool isActive() const { return m_core && !m_core->isCancelled(); }
    // Lets go of the observation without ending it: it then lasts until the database goes, its
    // fetch fails, or whoever holds the returned pointer cancels it.
    std::weak_ptr<ObservationCore> detach() noexcept {
        std::weak_ptr<ObservationCore> weak = m_core;
        m_core.reset();
        return weak;
    }

private:
    std::shared_ptr<ObservationCore> m_core;
};

// Observes `fetch(SqlConnection&) -> R`; each result goes to `onChange(R)`.
template <class F, class OnChange>
ObservationHandle observe(const std::shared_ptr<DatabaseWriter>& writer, F fetch, OnChange onChange,
                          std::function<void(std::exception_ptr)> onError) {
    using R = std::invoke_result_t<F&, SqlConnection&>;
    auto deliver = std::make_shared<OnChange>(std::move(onChange));
    auto core = std::make_shared<ObservationCore>(
        writer,
        [fetch = std::move(fetch), deliver](SqlConnection& connection) mutable -> std::function<void()> {
            auto value = std::make_shared<R>(fetch(connection));
            return [deliver, value]() { (*deliver)(std::move(*value)); };
        },
        std::move(onError));
    core->start();
    return ObservationHandle(std::move(core));
}

}  // namespace pellora::core
