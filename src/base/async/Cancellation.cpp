/*
 * Both recognisers rest on one test, a dynamic cast to Asio's `system_error` and a comparison of
 * its code, and whatever is raised here carries that same code.
 */
#include "base/async/Cancellation.hpp"

#include <asio/cancellation_state.hpp>
#include <asio/error.hpp>
#include <asio/system_error.hpp>
#include <asio/this_coro.hpp>

namespace pellora::base {

bool isCancellation(const std::exception& error) noexcept {
    const auto* system = dynamic_cast<const asio::system_error*>(&error);
    return system != nullptr && system->code() == asio::error::operation_aborted;
}

bool isCancellation(const std::exception_ptr& error) noexcept {
    if (!error) return false;
    try {
        // A stored exception can be examined only by rethrowing it; the catch-all keeps one
        // outside `std::exception` from escaping this noexcept function.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return isCancellation(e);
    } catch (...) {
        return false;
    }
}

std::exception_ptr cancellationError() {
    return std::make_exception_ptr(asio::system_error(asio::error::operation_aborted));
}

void throwCancellation() { throw asio::system_error(asio::error::operation_aborted); }

asio::awaitable<void> checkCancellation() {
    const asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
    // Whichever cancellation type the coroutine's filter let through counts.
    if (state.cancelled() != asio::cancellation_type::none) throwCancellation();
}

}  // namespace pellora::base
