#pragma once
// The base of a service: a class owned by `std::shared_ptr` whose state belongs to its own strand.
// Its public operations are awaitables that run on the strand and resume the caller on the
// caller's own executor; an operation keeps the service alive while it runs. Like an actor's,
// operations interleave at their suspension points: the state is consistent between them, and an
// operation that suspends must expect other operations to have run in the meantime.
//
//   class Library : public Service<Library> {
//   public:
//       asio::awaitable<int> count() { return runOnStrand(countOnStrand()); }
//   private:
//       asio::awaitable<int> countOnStrand();  // touches members freely
//   };

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/bind_executor.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "base/async/Task.hpp"

namespace pellora::base {

template <class Derived>
class Service : public std::enable_shared_from_this<Derived> {
public:
    const Strand& strand() const noexcept { return m_strand; }

protected:
    explicit Service(const asio::any_io_executor& executor) : m_strand(asio::make_strand(executor)) {}

    // Runs `operation` (a coroutine of the service) on the strand. Cancelling the caller cancels
    // the operation; the caller resumes once it has ended, with its outcome.
    template <class T>
    asio::awaitable<T> runOnStrand(asio::awaitable<T> operation) {
        return run(m_strand, this->shared_from_this(), std::move(operation));
    }

    // Runs a synchronous `work()` on the strand: cheaper than `runOnStrand` for code that does
    // not suspend. `work` is taken by reference; pass a named callable.
    template <class F>
    asio::awaitable<std::invoke_result_t<F&>> callOnStrand(F& work) {
        return call(m_strand, this->shared_from_this(), work);
    }

private:
    template <class F>
    static asio::awaitable<std::invoke_result_t<F&>> call(Strand strand,
                                                          [[maybe_unused]] std::shared_ptr<Derived> keepAlive,
                                                          F& work) {
        using R = std::invoke_result_t<F&>;
        const asio::any_io_executor home = co_await asio::this_coro::executor;
        co_await asio::post(asio::bind_executor(strand, asio::use_awaitable));
        std::exception_ptr failure;
        std::optional<detail::Stored<R>> result;
        try {
            if constexpr (std::is_void_v<R>) {
                work();
                result.emplace();
            } else {
                result.emplace(work());
            }
        } catch (...) {
            failure = std::current_exception();
        }
        co_await asio::post(asio::bind_executor(home, asio::use_awaitable));
        if (failure) std::rethrow_exception(failure);
        if constexpr (!std::is_void_v<R>) co_return std::move(*result);
    }

    template <class T>
    static asio::awaitable<T> run(Strand strand, [[maybe_unused]] std::shared_ptr<Derived> keepAlive,
                                  asio::awaitable<T> operation) {
        Task<T> task = spawnTask(std::move(strand), std::move(operation));
        auto joined = std::move(task).joinLinked();
        co_return co_await std::move(joined);
    }

    Strand m_strand;
};

}  // namespace pellora::base
