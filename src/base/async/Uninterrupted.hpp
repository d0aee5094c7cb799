#pragma once
// A step of work that a cancellation must not cut half-way, such as recording what another service
// was already handed.

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <asio/awaitable.hpp>
#include <asio/cancellation_state.hpp>
#include <asio/cancellation_type.hpp>
#include <asio/this_coro.hpp>

#include "base/async/Cancellation.hpp"

namespace pellora::base {

// Runs `step` to its end even when the calling coroutine is cancelled meanwhile: the cancellation
// reaches none of the step's waits (nor its checks of the cancellation state), and once the step has
// ended it is thrown, unless the step failed, whose failure is thrown instead. A caller cancelled
// before the call never starts the step. The step must not reset the cancellation state itself.
template <class T>
asio::awaitable<T> runUninterrupted(asio::awaitable<T> step) {
    const bool throwing = co_await asio::this_coro::throw_if_cancelled();
    const asio::cancellation_state before = co_await asio::this_coro::cancellation_state;
    bool cancelled = before.cancelled() != asio::cancellation_type::none;
    co_await asio::this_coro::throw_if_cancelled(false);
    // Noted here only: neither passed on to what the step waits for nor visible to the step's own
    // checks of the coroutine's cancellation state.
    const auto arrived = std::make_shared<bool>(false);
    auto note = [arrived](asio::cancellation_type_t type) {
        if (type != asio::cancellation_type::none) *arrived = true;
        return asio::cancellation_type::none;
    };
    co_await asio::this_coro::reset_cancellation_state(std::move(note), asio::disable_cancellation());
    std::exception_ptr failure;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(step);
            value.emplace(true);
        } else {
            value.emplace(co_await std::move(step));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    cancelled = cancelled || *arrived;
    co_await asio::this_coro::reset_cancellation_state();
    co_await asio::this_coro::throw_if_cancelled(throwing);
    if (failure) std::rethrow_exception(failure);
    if (cancelled) throwCancellation();
    if constexpr (!std::is_void_v<T>) co_return std::move(*value);
}

}  // namespace pellora::base
