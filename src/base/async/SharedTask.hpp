#pragma once
// A task whose one result many callers wait for. The starter keeps the `SharedTask` (it alone can
// cancel, and its own wait is linked: cancelling the starter cancels the task); everyone else gets
// a `Waiter`, whose wait a cancellation only ends. Every waiter receives the task's outcome, its
// cancellation included. Thread-safe.

#include <utility>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "base/async/Task.hpp"

namespace pellora::base {

template <class T>
class SharedTask {
public:
    class Waiter {
    public:
        // The task's value or failure. Cancelling the caller ends only this wait.
        asio::awaitable<T> value() const { return m_task.join(); }
        bool isDone() const { return m_task.isDone(); }

    private:
        friend class SharedTask;
        explicit Waiter(Task<T> task) : m_task(std::move(task)) {}
        Task<T> m_task;
    };

    SharedTask() = default;
    // Starts `body` on a new strand over `executor`.
    SharedTask(const asio::any_io_executor& executor, asio::awaitable<T> body)
        : m_task(spawnTask(executor, std::move(body))) {}
    SharedTask(SharedTask&&) noexcept = default;
    SharedTask& operator=(SharedTask&&) noexcept = default;
    SharedTask(const SharedTask&) = delete;
    SharedTask& operator=(const SharedTask&) = delete;

    bool valid() const noexcept { return m_task.valid(); }
    bool isDone() const { return m_task.isDone(); }
    Waiter waiter() const { return Waiter(m_task); }
    void cancel() const { m_task.cancel(); }
    // The starter's wait: cancelling the caller cancels the task, and the caller then gets the
    // task's outcome like everyone else.
    asio::awaitable<T> value() const { return m_task.joinLinked(); }

private:
    Task<T> m_task;
};

}  // namespace pellora::base
