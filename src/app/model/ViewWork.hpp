#pragma once
// The threads the view models hand their long computations to (the rows of a new title list, a
// library page's filter and sort), so that the main thread never holds them.

#include <asio/any_io_executor.hpp>

namespace pellora::app {

asio::any_io_executor viewWorkExecutor();

}  // namespace pellora::app
