#pragma once
// Runs blocking work on another executor (a thread of its own) and resumes the caller on its own
// executor with the result or the exception. Plain work cannot be cancelled once it has started;
// stoppable work is handed a flag that cancelling the caller raises.

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <asio/any_io_executor.hpp>
#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/cancellation_type.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/use_awaitable.hpp>

#include "base/async/PostHome.hpp"

namespace pellora::base {

namespace detail {

// With `stop`, a cancellation of the caller raises it while the work runs.
template <class F>
asio::awaitable<std::invoke_result_t<F&>> offload(asio::any_io_executor executor, F work,
                                                  std::shared_ptr<std::atomic<bool>> stop) {
    using R = std::invoke_result_t<F&>;
    using Stored = std::conditional_t<std::is_void_v<R>, bool, R>;
    // The initiation and its awaitable are named: GCC 12 destroys temporaries of a co_await
    // expression twice.
    auto initiation = [executor, stop](auto handler, F body) {
        // Assigned and cleared on the caller's executor, where the cancellation is emitted too.
        using Slot = asio::associated_cancellation_slot_t<decltype(handler)>;
        Slot slot = stop ? asio::get_associated_cancellation_slot(handler) : Slot();
        if (slot.is_connected()) {
            slot.assign([stop](asio::cancellation_type) { stop->store(true, std::memory_order_relaxed); });
        }
        auto home = asio::prefer(asio::get_associated_executor(handler), asio::execution::outstanding_work.tracked);
        asio::post(executor, [handler = std::move(handler), home = std::move(home), body = std::move(body),
                              slot]() mutable {
            std::exception_ptr error;
            std::optional<Stored> value;
            try {
                if constexpr (std::is_void_v<R>) {
                    body();
                    value.emplace(true);
                } else {
                    value.emplace(body());
                }
            } catch (...) {
                error = std::current_exception();
            }
            postHome(std::move(home), [handler = std::move(handler), error, value = std::move(value), slot]() mutable {
                if (slot.is_connected()) slot.clear();
                std::move(handler)(error, std::move(value));
            });
        });
    };
    auto operation =
        asio::async_initiate<decltype(asio::use_awaitable), void(std::exception_ptr, std::optional<Stored>)>(
            std::move(initiation), asio::use_awaitable, std::move(work));
    std::optional<Stored> result = co_await std::move(operation);
    if constexpr (!std::is_void_v<R>) co_return std::move(*result);
}

}  // namespace detail

template <class F>
asio::awaitable<std::invoke_result_t<F&>> runOffloaded(asio::any_io_executor executor, F work) {
    return detail::offload(std::move(executor), std::move(work), nullptr);
}

// `work(stop)` on `executor`; cancelling the caller raises `stop`, which long work reads now and
// then to end early (typically by throwing the cancellation error, which the caller then gets).
template <class F>
asio::awaitable<std::invoke_result_t<F&, const std::atomic<bool>&>> runOffloadedStoppable(
    asio::any_io_executor executor, F work) {
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto body = [stop, work = std::move(work)]() mutable { return work(std::as_const(*stop)); };
    return detail::offload(std::move(executor), std::move(body), stop);
}

}  // namespace pellora::base
