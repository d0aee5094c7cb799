#pragma once
// A dynamic set of child tasks whose results are taken in the order the children finish, with an
// optional bound on how many run at once (the others wait their turn in the order they were added).
// Owned by one coroutine (its methods are called from the owner's executor); the children run on
// new strands over the group's executor. Before the group goes away its owner waits for the
// children (`next` until none, or `join`); dropping a group with children left cancels them.

#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/this_coro.hpp>

#include "base/async/Cancellation.hpp"
#include "base/async/Task.hpp"
#include "base/async/detail/Parking.hpp"

namespace pellora::base {

template <class T>
class TaskGroup {
public:
    // What `next()` returns: the next value, none when no child is left (for void children: true
    // while a child finished, false when none is left).
    using Next = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;

    explicit TaskGroup(asio::any_io_executor executor, std::optional<std::size_t> maxConcurrent = std::nullopt)
        : m_state(std::make_shared<State>(std::move(executor), maxConcurrent)) {}
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;
    ~TaskGroup() { m_state->cancelAll(); }

    // Adds a child. It starts now, or once a running child has finished when the bound is reached.
    // A child added after `cancelAll` starts cancelled.
    void spawn(asio::awaitable<T> child) { m_state->add(std::move(child)); }

    // The result of the next child to finish: its value, or its failure rethrown (further calls go
    // on with the other children). Cancelling the caller cancels every child and keeps waiting, so
    // the answer is then that of whichever child ends first.
    asio::awaitable<Next> next() { return nextOf(m_state); }

    // Cancels every running child and every child still waiting for its turn. Returns at once.
    void cancelAll() { m_state->cancelAll(); }

    // Waits until every child has ended, results not taken are dropped. Cancelling the caller
    // cancels the children; the wait still lasts until they have ended.
    asio::awaitable<void> join() { return joinOf(m_state); }

    // Children added and not yet taken by `next` (running, waiting for their turn, or finished).
    std::size_t size() const { return m_state->size(); }

private:
    struct State;

    static asio::awaitable<Next> nextOf(std::shared_ptr<State> state) {
        const auto arm = [&state](const detail::ParkedPtr& parked) { return state->arm(parked); };
        const detail::Parked::CancelAction onCancel = [weak = std::weak_ptr<State>(state)](const detail::ParkedPtr&) {
            if (auto strong = weak.lock()) strong->cancelAll();
        };
        co_await detail::park(arm, onCancel);
        std::optional<Outcome> outcome = state->take();
        if (!outcome) {
            if constexpr (std::is_void_v<T>) {
                co_return false;
            } else {
                co_return std::nullopt;
            }
        }
        if (outcome->error) std::rethrow_exception(outcome->error);
        if constexpr (std::is_void_v<T>) {
            co_return true;
        } else {
            co_return std::move(outcome->value);
        }
    }

    static asio::awaitable<void> joinOf(std::shared_ptr<State> state) {
        const auto arm = [&state](const detail::ParkedPtr& parked) { return state->armJoin(parked); };
        const detail::Parked::CancelAction onCancel = [weak = std::weak_ptr<State>(state)](const detail::ParkedPtr&) {
            if (auto strong = weak.lock()) strong->cancelAll();
        };
        co_await detail::park(arm, onCancel);
        state->dropResults();
    }

    struct Outcome {
        std::optional<detail::Stored<T>> value;
        std::exception_ptr error;
    };

    struct State : std::enable_shared_from_this<State> {
        State(asio::any_io_executor ex, std::optional<std::size_t> bound)
            : executor(std::move(ex)), maxConcurrent(bound) {}

        mutable std::mutex mutex;
        asio::any_io_executor executor;
        std::optional<std::size_t> maxConcurrent;
        std::size_t nextId = 0;
        std::vector<std::pair<std::size_t, Task<void>>> running;
        std::deque<asio::awaitable<T>> waiting;
        std::deque<Outcome> finished;
        detail::ParkedPtr waiter;      // a parked `next`
        detail::ParkedPtr joinWaiter;  // a parked `join`
        bool cancelled = false;

        void add(asio::awaitable<T> child) {
            std::unique_lock lock(mutex);
            if (maxConcurrent && running.size() >= std::max<std::size_t>(*maxConcurrent, 1)) {
                waiting.push_back(std::move(child));
                return;
            }
            start(lock, std::move(child));
        }

        // Starts a child; called with the lock held, which it releases to cancel a late child.
        void start(std::unique_lock<std::mutex>& lock, asio::awaitable<T> child) {
            const std::size_t id = nextId++;
            Task<void> task = spawnTask(executor, runChild(this->shared_from_this(), id, std::move(child)));
            running.emplace_back(id, task);
            if (cancelled) {
                lock.unlock();
                task.cancel();
                lock.lock();
            }
        }

        static asio::awaitable<void> runChild(std::shared_ptr<State> self, std::size_t id, asio::awaitable<T> child) {
            Outcome outcome;
            try {
                if constexpr (std::is_void_v<T>) {
                    co_await std::move(child);
                    outcome.value.emplace();
                } else {
                    outcome.value.emplace(co_await std::move(child));
                }
            } catch (...) {
                outcome.error = std::current_exception();
            }
            self->childEnded(id, std::move(outcome));
        }

        void childEnded(std::size_t id, Outcome outcome) {
            detail::ParkedPtr wake;
            detail::ParkedPtr wakeJoin;
            {
                std::unique_lock lock(mutex);
                for (auto it = running.begin(); it != running.end(); ++it) {
                    if (it->first == id) {
                        running.erase(it);
                        break;
                    }
                }
                finished.push_back(std::move(outcome));
                if (!waiting.empty()) {
                    asio::awaitable<T> child = std::move(waiting.front());
                    waiting.pop_front();
                    start(lock, std::move(child));
                }
                wake = std::exchange(waiter, nullptr);
                if (running.empty() && waiting.empty()) wakeJoin = std::exchange(joinWaiter, nullptr);
            }
            if (wake) wake->resume(false);
            if (wakeJoin) wakeJoin->resume(false);
        }

        bool arm(const detail::ParkedPtr& parked) {
            std::lock_guard lock(mutex);
            if (!finished.empty() || (running.empty() && waiting.empty())) return false;
            waiter = parked;
            return true;
        }

        bool armJoin(const detail::ParkedPtr& parked) {
            std::lock_guard lock(mutex);
            if (running.empty() && waiting.empty()) return false;
            joinWaiter = parked;
            return true;
        }

        std::optional<Outcome> take() {
            std::lock_guard lock(mutex);
            if (finished.empty()) return std::nullopt;
            Outcome outcome = std::move(finished.front());
            finished.pop_front();
            return outcome;
        }

        void dropResults() {
            std::deque<Outcome> dropped;
            std::lock_guard lock(mutex);
            dropped.swap(finished);
        }

        void cancelAll() {
            std::vector<Task<void>> toCancel;
            std::deque<asio::awaitable<T>> neverStarted;
            detail::ParkedPtr wake;
            detail::ParkedPtr wakeJoin;
            {
                std::lock_guard lock(mutex);
                cancelled = true;
                for (auto& [id, task] : running) toCancel.push_back(task);
                // Children still waiting for their turn start cancelled, each when its turn comes;
                // with nothing running, their turn never comes, so they end here.
                if (running.empty()) {
                    neverStarted.swap(waiting);
                    for (std::size_t i = 0; i < neverStarted.size(); ++i)
                        finished.push_back(Outcome{std::nullopt, cancellationError()});
                    if (!neverStarted.empty()) wake = std::exchange(waiter, nullptr);
                    wakeJoin = std::exchange(joinWaiter, nullptr);
                }
            }
            for (auto& task : toCancel) task.cancel();
            if (wake) wake->resume(false);
            if (wakeJoin) wakeJoin->resume(false);
        }

        std::size_t size() const {
            std::lock_guard lock(mutex);
            return running.size() + waiting.size() + finished.size();
        }
    };

    std::shared_ptr<State> m_state;
};

}  // namespace pellora::base
