#pragma once
// Runs a synchronous piece of a service's work on the service's strand and resumes the calling
// coroutine on its own executor again; exceptions reach the caller there.

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include <asio/awaitable.hpp>
#include <asio/bind_executor.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace pellora::core::detail {

// The work is taken by reference and must outlive the co_await: pass a named lambda. (g++ 12
// destroys the captures of a temporary lambda written inside a co_await expression twice.)
template <class Strand, class F>
auto onStrand(const Strand& strand, F&& f) -> asio::awaitable<std::invoke_result_t<F&>> {
    using Result = std::invoke_result_t<F&>;
    const auto home = co_await asio::this_coro::executor;
    co_await asio::post(asio::bind_executor(strand, asio::use_awaitable));
    std::exception_ptr error;
    if constexpr (std::is_void_v<Result>) {
        try {
            f();
        } catch (...) {
            error = std::current_exception();
        }
        co_await asio::post(asio::bind_executor(home, asio::use_awaitable));
        if (error) std::rethrow_exception(error);
    } else {
        std::optional<Result> result;
        try {
            result.emplace(f());
        } catch (...) {
            error = std::current_exception();
        }
        co_await asio::post(asio::bind_executor(home, asio::use_awaitable));
        if (error) std::rethrow_exception(error);
        co_return std::move(*result);
    }
}

}  // namespace pellora::core::detail
