#pragma once
// Runs blocking work on another executor (a thread of its own) and resumes the caller on its own
// executor with the result or the exception. The work cannot be cancelled once it has started.

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include <asio/any_io_executor.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/use_awaitable.hpp>

namespace pellora::base {

template <class F>
asio::awaitable<std::invoke_result_t<F&>> runOffloaded(asio::any_io_executor executor, F work) {
    using R = std::invoke_result_t<F&>;
    using Stored = std::conditional_t<std::is_void_v<R>, bool, R>;
    std::optional<Stored> result = co_await asio::async_initiate<decltype(asio::use_awaitable),
                                                                 void(std::exception_ptr, std::optional<Stored>)>(
        [executor](auto handler, F body) {
            auto home = asio::prefer(asio::get_associated_executor(handler), asio::execution::outstanding_work.tracked);
            asio::post(executor, [handler = std::move(handler), home = std::move(home), body = std::move(body)]() mutable {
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
                // The work guard travels with the completion, so the caller's context outlives it.
                const auto target = asio::prefer(home, asio::execution::outstanding_work.untracked);
                asio::post(target, [handler = std::move(handler), guard = std::move(home), error,
                                    value = std::move(value)]() mutable {
                    const auto keep = std::move(guard);
                    std::move(handler)(error, std::move(value));
                });
            });
        },
        asio::use_awaitable, std::move(work));
    if constexpr (!std::is_void_v<R>) co_return std::move(*result);
}

}  // namespace pellora::base
