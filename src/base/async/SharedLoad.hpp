#pragma once
// One load (or build) shared by overlapping callers: a call while a load runs joins it instead of
// starting another, and the load runs to its end however many of those waiting for it are
// cancelled. Once it has ended, failed or not, the next call starts afresh. Callers use one
// executor (the main thread, a strand); the load runs on a strand of its own over the executor.
//
// Two ways to wait:
// - `join`: every caller gets the load's value or failure; a cancelled caller's wait ends at once
//   with the cancellation error.
// - `startOrJoin`: for callers that apply the result themselves. The caller that started the load
//   gets the value back (a cancelled starter gets the cancellation error and changes nothing); a
//   caller that joined a running load hands the value to its `deliver` and gets nothing back, and
//   when it is cancelled meanwhile, `deliver` still runs once the load ends, on the executor, so
//   a result someone asked for always lands.

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "base/async/Cancellation.hpp"
#include "base/async/SharedTask.hpp"
#include "base/async/Task.hpp"

namespace pellora::base {

template <class T>
class SharedLoad {
public:
    bool isRunning() const { return m_task.valid() && !m_task.isDone(); }

    // `start` makes the load's awaitable (called only when no load runs).
    template <class Start>
    asio::awaitable<T> join(const asio::any_io_executor& executor, const Start& start) {
        if (!isRunning()) m_task = SharedTask<T>(executor, start());
        const typename SharedTask<T>::Waiter waiter = m_task.waiter();
        co_return co_await waiter.value();
    }

    // The value for the caller that started the load; none for one that joined it (its `deliver`
    // has the value, now or, when it was cancelled, once the load ends).
    template <class Start, class Deliver>
    asio::awaitable<std::optional<T>> startOrJoin(const asio::any_io_executor& executor, const Start& start,
                                                  Deliver deliver) {
        static_assert(!std::is_void_v<T>, "a load without a value has nothing to deliver");
        if (!isRunning()) {
            m_task = SharedTask<T>(executor, start());
            const typename SharedTask<T>::Waiter waiter = m_task.waiter();
            T value = co_await waiter.value();
            co_await checkCancellation();  // cancelled after the load ended: still changes nothing
            co_return std::optional<T>(std::move(value));
        }
        const typename SharedTask<T>::Waiter waiter = m_task.waiter();
        std::optional<T> value;
        try {
            value.emplace(co_await waiter.value());
        } catch (...) {
            if (!isCancellation(std::current_exception())) throw;
            spawnTask(executor, deliverLater(waiter, std::move(deliver)));
            throw;
        }
        deliver(std::move(*value));
        co_return std::nullopt;
    }

private:
    template <class Deliver>
    static asio::awaitable<void> deliverLater(typename SharedTask<T>::Waiter waiter, Deliver deliver) {
        deliver(co_await waiter.value());
    }

    SharedTask<T> m_task;
};

}  // namespace pellora::base
