/*
 * Opens or creates the lock file, tries a non-blocking flock on it, and moves the descriptor into
 * the returned object, which holds the lock from then on.
 */
#include "base/ProfileLock.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>

#include <fmt/format.h>

namespace pellora::base {

std::optional<ProfileLock> ProfileLock::acquire(const std::filesystem::path& folder) {
    createOwnerOnlyFolders(folder);
    const std::filesystem::path path = folder / kFileName;
    // Close-on-exec: a child that kept the descriptor would keep the lock after the program ends.
    FileDescriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    // A file left by an earlier run opens normally, since only the flock counts, not the file's
    // existence; a symbolic link under that name fails here because of O_NOFOLLOW.
    if (!file) {
        throw FileError("Pellora couldn't lock your library for its use.",
                        fmt::format("open {}: {}", path.string(), systemErrorText(errno)));
    }
    while (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        // The lock belongs to the open file description, so a second acquire within this same
        // process also ends here while the first lock is held.
        if (errno == EWOULDBLOCK) return std::nullopt;
        throw FileError("Pellora couldn't lock your library for its use.",
                        fmt::format("flock {}: {}", path.string(), systemErrorText(errno)));
    }
    return ProfileLock(std::move(file));
}

}  // namespace pellora::base
