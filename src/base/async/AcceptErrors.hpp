#pragma once
// Which failures of an accept are the machine's, not the listener's: a server that meets one pauses
// briefly and accepts again instead of stopping.

#include <cerrno>
#include <chrono>
#include <system_error>

#include <asio/error.hpp>

namespace pellora::base {

// How long an accept loop waits after a transient failure before it accepts again.
inline constexpr std::chrono::milliseconds kAcceptPause{100};

// Out of descriptors (the process's or the system's), buffer space or memory. Asio reports them in
// its own system category, which compares with no std::errc value.
inline bool isTransientAcceptError(const std::error_code& error) {
    if (error.category() != asio::error::get_system_category() && error.category() != std::system_category()) {
        return false;
    }
    const int value = error.value();
    return value == EMFILE || value == ENFILE || value == ENOBUFS || value == ENOMEM;
}

}  // namespace pellora::base
