#pragma once
// The one owner of a database's connections, through which every read and write passes.
//
// A file database is a write-ahead-log pool: one writer connection on its own thread
// ("pellora.dbw1") runs the write transactions one at a time, and up to `maxReaders` reader
// connections ("pellora.dbr1" ...) run reads concurrently with it, each read inside one
// transaction, so it sees one consistent snapshot of the last commit. An in-memory database is one
// serial connection on one thread that runs reads and writes in turn. SQLite calls block, so they
// never run on the caller's executor: `read` and `write` are awaitables that run the work on the
// database's threads and resume the awaiting coroutine on its own executor.
//
// Work is a callable taking `SqlConnection&`; it runs on a database thread, must not block on
// anything but SQLite, and must not capture references into the awaiting coroutine's frame that
// could go away (the coroutine stays suspended until the work is done, so its locals are safe).
// Work already runs inside its transaction: it must not BEGIN another (use SAVEPOINT for a nested
// scope). Observation of a query re-runs a fetch after every committed write that changes a table
// the previous run read: see DatabaseObservation.hpp, and ../ObservationStream.hpp for the stream
// form that repositories hand out.
//
// Owned by std::shared_ptr; safe to use from any thread. Destroying it runs the queued work first.

#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/use_awaitable.hpp>

#include "base/async/PostHome.hpp"
#include "core/records/db/SqlConnection.hpp"
#include "core/records/db/SqlWorker.hpp"

namespace pellora::core {

class ObservationCore;

class DatabaseWriter : public std::enable_shared_from_this<DatabaseWriter> {
public:
    static constexpr std::size_t kDefaultMaxReaders = 5;

    // Opens (creating when missing) the file at `path` in write-ahead-log mode.
    static std::shared_ptr<DatabaseWriter> openPool(const std::filesystem::path& path, const ConnectionOptions& options,
                                                    std::size_t maxReaders = kDefaultMaxReaders);
    // The same pool, opened on the writer's own thread: `beforeOpening` runs there first, then the
    // writer connection opens and `prepare` runs on it outside any transaction (the migrations);
    // readers open only once that has succeeded. Returns at once; every read and write waits for
    // the opening, and fails with its error when it failed.
    static std::shared_ptr<DatabaseWriter> openPoolInBackground(const std::filesystem::path& path,
                                                                const ConnectionOptions& options,
                                                                std::function<void()> beforeOpening,
                                                                std::function<void(SqlConnection&)> prepare,
                                                                std::size_t maxReaders = kDefaultMaxReaders);
    // A new private in-memory database with one serial connection.
    static std::shared_ptr<DatabaseWriter> openInMemory(const ConnectionOptions& options);
    // The same, opened on its own thread, where `prepare` then runs on it (the migrations). Returns
    // at once; every read and write waits for the opening, and fails with its error when it failed.
    static std::shared_ptr<DatabaseWriter> openInMemoryInBackground(const ConnectionOptions& options,
                                                                    std::function<void(SqlConnection&)> prepare);

    ~DatabaseWriter();
    DatabaseWriter(const DatabaseWriter&) = delete;
    DatabaseWriter& operator=(const DatabaseWriter&) = delete;

    bool isPool() const noexcept { return m_readers != nullptr; }

    template <class F>
    using WorkResult = std::invoke_result_t<F&, SqlConnection&>;

    // Runs `work` in one read transaction (a snapshot) and returns its result or rethrows its error.
    template <class F>
    asio::awaitable<WorkResult<F>> read(F work);
    // Runs `work` in one write transaction of the single writer (BEGIN IMMEDIATE): committed when
    // it returns, rolled back when it throws, the error handed on.
    template <class F>
    asio::awaitable<WorkResult<F>> write(F work);

    // The same, blocking the calling thread until done: for opening, tests and tools. Never call
    // these from an executor's thread or from inside database work.
    template <class F>
    WorkResult<F> readNow(F work);
    template <class F>
    WorkResult<F> writeNow(F work);
    // Runs `work` on the writer connection outside any transaction (the migrator needs to switch
    // pragmas between transactions). Blocking, like writeNow.
    template <class F>
    WorkResult<F> withWriterNow(F work);

    // Internal to observation: queue a read job, register and drop observers.
    void postRead(detail::SqlJob job);
    void addObserver(const std::shared_ptr<ObservationCore>& observer);
    void removeObserver(const ObservationCore* observer);

private:
    DatabaseWriter() = default;
    void postWrite(detail::SqlJob job);
    // Called on the writer thread after a transaction has committed.
    void didCommit(SqlConnection& connection);

    template <class R, class Fn>
    asio::awaitable<R> runAsync(bool onWriter, Fn fn);
    template <class R, class Fn>
    R runNow(bool onWriter, Fn fn);

    std::unique_ptr<detail::SqlWorker> m_writer;
    std::unique_ptr<detail::SqlWorker> m_readers;  // null for an in-memory database
    std::mutex m_observersMutex;
    std::vector<std::shared_ptr<ObservationCore>> m_observers;
};

// ---- implementation ----

namespace detail {

// Wraps `fn` into a database job that hands its outcome to an Asio completion handler, posted to
// the handler's executor (tracked as outstanding work until then). The handler travels inside what
// is posted too: the caller's context may end before the worker has let go of the job.
template <class R, class Fn, class Handler>
SqlJob completionJob(std::shared_ptr<Fn> fn, Handler handler) {
    auto h = std::make_shared<Handler>(std::move(handler));
    auto executor = asio::prefer(asio::get_associated_executor(*h), asio::execution::outstanding_work.tracked);
    return [h, fn, executor](SqlConnection* connection, std::exception_ptr openError) mutable {
        std::exception_ptr error = openError;
        if constexpr (std::is_void_v<R>) {
            if (!error) {
                try {
                    (*fn)(*connection);
                } catch (...) {
                    error = std::current_exception();
                }
            }
            base::postHome(std::move(executor), [h = std::move(h), error]() { std::move (*h)(error); });
        } else {
            auto value = std::make_shared<std::optional<R>>();
            if (!error) {
                try {
                    value->emplace((*fn)(*connection));
                } catch (...) {
                    error = std::current_exception();
                }
            }
            base::postHome(std::move(executor),
                           [h = std::move(h), error, value]() { std::move (*h)(error, std::move(*value)); });
        }
    };
}

template <class R>
struct CompletionSignature {
    using type = void(std::exception_ptr, std::optional<R>);
};
template <>
struct CompletionSignature<void> {
    using type = void(std::exception_ptr);
};

template <class R>
asio::awaitable<R> unwrapResult(asio::awaitable<std::optional<R>> inner) {
    co_return std::move(*(co_await std::move(inner)));
}

}  // namespace detail

template <class R, class Fn>
asio::awaitable<R> DatabaseWriter::runAsync(bool onWriter, Fn fn) {
    auto shared = std::make_shared<Fn>(std::move(fn));
    auto self = shared_from_this();
    auto initiate = [self, shared, onWriter](auto handler) {
        auto job = detail::completionJob<R>(shared, std::move(handler));
        onWriter ? self->postWrite(std::move(job)) : self->postRead(std::move(job));
    };
    using Signature = typename detail::CompletionSignature<R>::type;
    if constexpr (std::is_void_v<R>) {
        return asio::async_initiate<decltype(asio::use_awaitable), Signature>(std::move(initiate), asio::use_awaitable);
    } else {
        return detail::unwrapResult<R>(
            asio::async_initiate<decltype(asio::use_awaitable), Signature>(std::move(initiate), asio::use_awaitable));
    }
}

template <class R, class Fn>
R DatabaseWriter::runNow(bool onWriter, Fn fn) {
    std::promise<R> promise;
    auto future = promise.get_future();
    auto job = [&promise, &fn](SqlConnection* connection, std::exception_ptr openError) {
        if (openError) {
            promise.set_exception(openError);
            return;
        }
        try {
            if constexpr (std::is_void_v<R>) {
                fn(*connection);
                promise.set_value();
            } else {
                promise.set_value(fn(*connection));
            }
        } catch (...) {
            promise.set_exception(std::current_exception());
        }
    };
    onWriter ? postWrite(std::move(job)) : postRead(std::move(job));
    return future.get();
}

template <class F>
asio::awaitable<DatabaseWriter::WorkResult<F>> DatabaseWriter::read(F work) {
    using R = WorkResult<F>;
    return runAsync<R>(!isPool(), [work = std::move(work)](SqlConnection& connection) mutable -> R {
        return connection.transaction(TransactionKind::deferred, work);
    });
}

template <class F>
asio::awaitable<DatabaseWriter::WorkResult<F>> DatabaseWriter::write(F work) {
    using R = WorkResult<F>;
    return runAsync<R>(true, [this, work = std::move(work)](SqlConnection& connection) mutable -> R {
        struct Notify {
            DatabaseWriter* writer;
            SqlConnection& connection;
            ~Notify() { writer->didCommit(connection); }
        } notify{this, connection};
        return connection.transaction(TransactionKind::immediate, work);
    });
}

template <class F>
DatabaseWriter::WorkResult<F> DatabaseWriter::readNow(F work) {
    using R = WorkResult<F>;
    return runNow<R>(!isPool(), [&work](SqlConnection& connection) -> R {
        return connection.transaction(TransactionKind::deferred, work);
    });
}

template <class F>
DatabaseWriter::WorkResult<F> DatabaseWriter::writeNow(F work) {
    using R = WorkResult<F>;
    return runNow<R>(true, [this, &work](SqlConnection& connection) -> R {
        struct Notify {
            DatabaseWriter* writer;
            SqlConnection& connection;
            ~Notify() { writer->didCommit(connection); }
        } notify{this, connection};
        return connection.transaction(TransactionKind::immediate, work);
    });
}

template <class F>
DatabaseWriter::WorkResult<F> DatabaseWriter::withWriterNow(F work) {
    using R = WorkResult<F>;
    return runNow<R>(true, [this, &work](SqlConnection& connection) -> R {
        struct Notify {
            DatabaseWriter* writer;
            SqlConnection& connection;
            ~Notify() { writer->didCommit(connection); }
        } notify{this, connection};
        return work(connection);
    });
}

}  // namespace pellora::core
