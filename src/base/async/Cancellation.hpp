#pragma once
// How cancellation looks to Pellora's coroutines. A cancelled wait throws Asio's own
// `system_error(operation_aborted)`, the same error every Asio operation and every `co_await` in a
// cancelled coroutine throws, so there is one cancellation error to recognise.

#include <exception>

#include <asio/awaitable.hpp>

namespace pellora::base {

// True when `error` is the cancellation error.
bool isCancellation(const std::exception_ptr& error) noexcept;
bool isCancellation(const std::exception& error) noexcept;

// The cancellation error, ready to throw or to store.
std::exception_ptr cancellationError();
[[noreturn]] void throwCancellation();

// Throws the cancellation error when the calling coroutine has been cancelled.
asio::awaitable<void> checkCancellation();

}  // namespace pellora::base
