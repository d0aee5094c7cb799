#pragma once
// The one-process-per-profile lock: an exclusive `flock` on a file in the profile's data folder,
// held for as long as the lock object lives (the program keeps it for its whole run), and let go by
// the kernel when the process ends however it ends. It guards everything a profile's files are
// used by (the database, the staging folders and their sweep, the torrent session), with or
// without a desktop bus. Any thread.

#include <filesystem>
#include <optional>

#include "base/Files.hpp"

namespace pellora::base {

class ProfileLock {
public:
    // Takes the lock of the profile whose data folder is `folder` (made owner-only when missing).
    // None when another process holds it; FileError when the lock file can't be made or opened.
    static std::optional<ProfileLock> acquire(const std::filesystem::path& folder);

    ProfileLock(ProfileLock&&) noexcept = default;
    ProfileLock& operator=(ProfileLock&&) noexcept = default;

    static constexpr const char* kFileName = "pellora.lock";

private:
    explicit ProfileLock(FileDescriptor file) : m_file(std::move(file)) {}
    FileDescriptor m_file;
};

}  // namespace pellora::base
