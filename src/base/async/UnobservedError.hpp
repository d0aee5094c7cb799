#pragma once
// Failures of background coroutines that nobody will look at go to one handler (set with
// `setUnobservedTaskErrorHandler`, Task.hpp), never silently away.

#include <exception>

namespace pellora::base {

// Hands `error` to the unobserved-error handler; the default writes one line to standard error.
void reportUnobservedTaskError(const std::exception_ptr& error);

}  // namespace pellora::base
