#pragma once
// Which failures of an accept are the machine's, not the listener's: a server that meets one pauses
// briefly and accepts again instead of stopping.

#include <chrono>
#include <system_error>

namespace pellora::base {

// How long an accept loop waits after a transient failure before it accepts again.
inline constexpr std::chrono::milliseconds kAcceptPause{100};

// Out of descriptors (the process's or the system's), buffer space or memory.
inline bool isTransientAcceptError(const std::error_code& error) {
    return error == std::errc::too_many_files_open || error == std::errc::too_many_files_open_in_system ||
           error == std::errc::no_buffer_space || error == std::errc::not_enough_memory;
}

}  // namespace pellora::base
