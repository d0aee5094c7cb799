#pragma once
// File helpers that keep data safe across crashes and full disks. Every function may be called from
// any thread; each blocks on the file system.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/Error.hpp"

namespace pellora::base {

class FileError : public Error {
public:
    using Error::Error;
};

// Replaces the file at `path` with `bytes` so that a crash or a failure leaves either the old or the
// new content, never a mix: a temporary file in the same folder, created with `mode` (less the
// umask), is written, synced and renamed over the target, then the folder is synced. On failure the
// temporary file is removed, the old file is untouched and a FileError is thrown.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0644);
// Removes the temporary files writeFileAtomically left beside `path` when a crash or a kill came
// between their creation and the rename. Only for a file no other process is writing: its
// temporary file would go too. Failures are ignored (what stays is removed the next time).
void removeAtomicWriteLeftovers(const std::filesystem::path& path);

// An open file descriptor that closes itself; empty (-1) when moved from.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) noexcept : m_fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const noexcept { return m_fd; }
    explicit operator bool() const noexcept { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Opens `path` for reading only if it is a regular file (links followed), before a byte is read:
// the open does not block, so a FIFO or a device put in a file's place cannot hold the caller; the
// open file is checked, then set back to blocking reads. FileError when it cannot be opened or is
// something else.
FileDescriptor openRegularFileForReading(const std::filesystem::path& path);

// The whole content of a file; FileError when it cannot be read.
std::string readFile(const std::filesystem::path& path);
// Like readFile, but absent when the file does not exist.
std::optional<std::string> readFileIfExists(const std::filesystem::path& path);
// Like readFileIfExists for a regular file only (opened as openRegularFileForReading does), and
// never more than `maxBytes`: FileError for a larger file, found before a byte is read or while
// reading one that grows.
std::optional<std::string> readFileIfExists(const std::filesystem::path& path, std::size_t maxBytes);

// Creates every missing folder of `folder` owner-only (mode 0700, less the umask); folders that exist
// already are left exactly as they are. FileError when one cannot be created.
void createOwnerOnlyFolders(const std::filesystem::path& folder);

// Creates an empty file owner-only (mode 0600, less the umask) unless something exists at `path`.
// FileError when it cannot.
void createOwnerOnlyFile(const std::filesystem::path& path);

// Bytes available to an unprivileged user on the volume that holds `path`. A path that does not
// exist yet is measured at its nearest existing ancestor. Absent when the volume can't be read.
std::optional<std::uint64_t> availableSpace(const std::filesystem::path& path);

}  // namespace pellora::base
