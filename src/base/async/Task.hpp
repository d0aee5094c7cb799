#pragma once
// A cancellable, joinable handle to a coroutine started with `spawnTask`. Copies refer to the same
// task; dropping every handle does not cancel it. The task runs on a strand: the one given, or a new
// strand over the executor given. Its value or exception is kept in the handle: a failure is
// rethrown by `join`, and one that nobody ever looked at goes to the unobserved-error handler
// instead of being lost. All members are thread-safe.
//
// As everywhere in Asio, a `co_await` in a coroutine that has been cancelled throws the
// cancellation error at once; cleanup code that must still wait turns that off with
// `co_await asio::this_coro::throw_if_cancelled(false)` first.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>

namespace pellora::base {

using Strand = asio::strand<asio::any_io_executor>;

// Receives the failures of tasks whose handles were all dropped without anyone taking the error
// (cancellations excepted). The default writes one line to standard error.
void setUnobservedTaskErrorHandler(std::function<void(std::exception_ptr)> handler);

namespace detail {

template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

class TaskStateBase : public std::enable_shared_from_this<TaskStateBase> {
public:
    enum class JoinMode {
        stopWaiting,  // cancelling the waiter ends its wait; the task goes on
        linked,       // cancelling the waiter cancels the task; the wait lasts until the task ends
        shielded,     // the wait ignores cancellation
    };

    explicit TaskStateBase(Strand strand);
    virtual ~TaskStateBase();

    void cancel();
    bool isDone() const;
    // Waits until the task has ended. Throws only the cancellation error (mode `stopWaiting`).
    asio::awaitable<void> waitDone(JoinMode mode);
    void complete(std::exception_ptr error);
    // The failure, once ended; marks it as seen.
    std::exception_ptr takeError();
    std::exception_ptr peekError() const;

    const Strand& strand() const { return m_strand; }
    asio::cancellation_slot slot() { return m_signal.slot(); }

private:
    struct Waiting;
    Strand m_strand;
    asio::cancellation_signal m_signal;
    std::unique_ptr<Waiting> m_waiting;
};

}  // namespace detail

template <class T>
class Task {
public:
    using Value = T;

    // An empty handle; only assignment and `valid()` may be used.
    Task() = default;

    bool valid() const noexcept { return m_state != nullptr; }
    // Asks the task to stop: cancellation reaches whatever it waits on. Idempotent; returns at once.
    void cancel() const { m_state->cancel(); }
    bool isDone() const { return m_state->isDone(); }

    // Waits for the task's value or rethrows its failure. Cancelling the caller only ends the wait.
    // Joining through the last handle, as an rvalue, moves the value out instead of copying it.
    asio::awaitable<T> join() const& { return wait(m_state, detail::TaskStateBase::JoinMode::stopWaiting); }
    asio::awaitable<T> join() && { return wait(std::move(m_state), detail::TaskStateBase::JoinMode::stopWaiting); }
    // Like `join`, but as though the task were part of the caller: cancelling the caller cancels
    // the task, and the caller still waits for its end and gets its outcome.
    asio::awaitable<T> joinLinked() const& { return wait(m_state, detail::TaskStateBase::JoinMode::linked); }
    asio::awaitable<T> joinLinked() && { return wait(std::move(m_state), detail::TaskStateBase::JoinMode::linked); }
    // Cancels the task and waits for its end, whatever it was; the outcome stays in the handle.
    asio::awaitable<void> cancelAndJoin() const {
        m_state->cancel();
        return waitShielded(m_state);
    }
    // The failure of an ended task, or none. Counts as looking at it.
    std::exception_ptr error() const { return m_state->takeError(); }

private:
    struct State final : detail::TaskStateBase {
        using TaskStateBase::TaskStateBase;
        std::optional<detail::Stored<T>> value;
    };

    template <class U>
    friend Task<U> spawnTask(Strand strand, asio::awaitable<U> body);

    explicit Task(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    static asio::awaitable<void> run(std::shared_ptr<State> state, asio::awaitable<T> body) {
        std::exception_ptr failure;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(body);
                state->value.emplace();
            } else {
                state->value.emplace(co_await std::move(body));
            }
        } catch (...) {
            failure = std::current_exception();
        }
        state->complete(failure);
    }

    // The waits hold the state themselves, so a handle may be a temporary.
    static asio::awaitable<T> wait(std::shared_ptr<State> state, detail::TaskStateBase::JoinMode mode) {
        co_await state->waitDone(mode);
        // No other handle can read the value when this wait holds the only reference.
        co_return outcome(*state, state.use_count() == 1);
    }

    static asio::awaitable<void> waitShielded(std::shared_ptr<State> state) {
        const bool throwing = co_await asio::this_coro::throw_if_cancelled();
        co_await asio::this_coro::throw_if_cancelled(false);
        co_await state->waitDone(detail::TaskStateBase::JoinMode::shielded);
        co_await asio::this_coro::throw_if_cancelled(throwing);
    }

    static T outcome(State& state, bool soleOwner) {
        if (auto failure = state.takeError()) std::rethrow_exception(failure);
        if constexpr (std::is_void_v<T>) {
            return;
        } else if constexpr (std::is_copy_constructible_v<T>) {
            if (soleOwner) return std::move(*state.value);
            return *state.value;
        } else {
            return std::move(*state.value);
        }
    }

    std::shared_ptr<State> m_state;
};

// Starts `body` on `strand` and returns its handle. The body never runs inline in this call.
template <class T>
Task<T> spawnTask(Strand strand, asio::awaitable<T> body) {
    auto state = std::make_shared<typename Task<T>::State>(strand);
    // Posted, not dispatched: co_spawn dispatches, and on a strand over the strand the caller runs
    // on that would run the body inside this call (under whatever lock the caller holds).
    asio::post(state->strand(), [state, body = std::move(body)]() mutable {
        asio::co_spawn(state->strand(), Task<T>::run(state, std::move(body)),
                       asio::bind_cancellation_slot(state->slot(), [](const std::exception_ptr&) {}));
    });
    return Task<T>(std::move(state));
}

// Starts `body` on a new strand over `executor`.
template <class T>
Task<T> spawnTask(const asio::any_io_executor& executor, asio::awaitable<T> body) {
    return spawnTask(asio::make_strand(executor), std::move(body));
}

}  // namespace pellora::base
