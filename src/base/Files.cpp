/*
 * Reads, replaces and creates files through POSIX calls, reporting failures as FileError with a
 * sentence for the user and a technical detail. A save writes a temporary file beside the target
 * and renames it into place; the leftover cleanup recognises that file by the shape of its name,
 * so the two must change together. Both optional readers end in one loop that enforces the byte
 * limit. Readers hold their descriptor in a FileDescriptor, while the save closes its own by hand
 * on each path out.
 */
#include "base/Files.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/Error.hpp"
#include "base/Uuid.hpp"

namespace pellora::base {

namespace {

std::string systemDetail(std::string_view call, const std::filesystem::path& path, int error) {
    return fmt::format("{} {}: {}", call, path.string(), systemErrorText(error));
}

// `path` is the file the user asked to save and is named in the sentence; `subject` is what the
// failing call worked on, often the temporary file. Taking `error` by value fixes errno before any
// formatting can change it.
[[noreturn]] void failSave(const std::filesystem::path& path, std::string_view call,
                           const std::filesystem::path& subject, int error) {
    throw FileError(fmt::format("Pellora couldn't save the file \"{}\".", path.filename().string()),
                    systemDetail(call, subject, error));
}

// One write may take only part of the bytes, so the loop drops what was written and goes on with
// the rest. Empty content makes no call and leaves the file empty.
void writeAll(int fd, std::string_view bytes, const std::filesystem::path& path,
              const std::filesystem::path& temporary) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            failSave(path, "write", temporary, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

FileError tooLargeToRead(const std::filesystem::path& path, std::size_t maxBytes) {
    return FileError(fmt::format("The file \"{}\" is too large to read.", path.filename().string()),
                     fmt::format("{}: more than {} bytes", path.string(), maxBytes));
}

// Every byte from the file's position to its end; more than `maxBytes` is an error.
std::string readToEnd(const FileDescriptor& file, const std::filesystem::path& path, std::size_t maxBytes,
                      std::size_t expected) {
    std::string content;
    // Only a hint to save reallocations: the unlimited reader passes 0, the limited one the size
    // found by fstat.
    content.reserve(expected);
    char buffer[65536];
    while (true) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw FileError(fmt::format("Pellora couldn't read the file \"{}\".", path.filename().string()),
                            systemDetail("read", path, errno));
        }
        if (got == 0) break;
        // Checked before appending, so the content never passes the limit: with a limit of 10 and
        // 8 bytes held, 3 more throw, while 2 more are accepted.
        if (content.size() + static_cast<std::size_t>(got) > maxBytes) throw tooLargeToRead(path, maxBytes);
        content.append(buffer, static_cast<std::size_t>(got));
    }
    return content;
}

void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // The rename is done; a folder that can't be synced (some file systems refuse) only weakens
    // durability, so it is not reported as a failed save.
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

FileDescriptor::~FileDescriptor() {
    if (m_fd >= 0) ::close(m_fd);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    // Without this test, assigning an object to itself would close the descriptor it is meant to
    // keep.
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

FileDescriptor openRegularFileForReading(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    // O_NOCTTY keeps a terminal opened by this path from becoming the process's controlling
    // terminal.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) {
        throw FileError(fmt::format("Pellora couldn't open the file \"{}\".", name), systemDetail("open", path, errno));
    }
    struct stat info {};
    // Asks about the open descriptor rather than the path, so the file checked is the one that
    // will be read even if the path is replaced meanwhile.
    if (::fstat(file.get(), &info) != 0) {
        throw FileError(fmt::format("Pellora couldn't open the file \"{}\".", name),
                        systemDetail("fstat", path, errno));
    }
    if (!S_ISREG(info.st_mode)) {
        throw FileError(fmt::format("\"{}\" isn't a regular file, so Pellora won't read it.", name),
                        fmt::format("{}: not a regular file (mode {:o})", path.string(), info.st_mode & S_IFMT));
    }
    // The current flags are read first so that only O_NONBLOCK is cleared and the others stay.
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        throw FileError(fmt::format("Pellora couldn't open the file \"{}\".", name),
                        systemDetail("fcntl", path, errno));
    }
    return file;
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    // A bare file name has no parent, so the current folder is used. The temporary file must share
    // the target's folder because rename cannot cross file systems.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    std::filesystem::path temporary;
    int fd = -1;
    // O_EXCL makes the open fail if the name is taken; only then is another random name tried, up
    // to eight times. Any other error ends the save at once.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary =
            folder / fmt::format(".{}.{}.tmp", path.filename().string(), Uuid::random().lowerText().substr(0, 8));
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) failSave(path, "open", temporary, errno);
    }
    if (fd < 0) failSave(path, "open", temporary, EEXIST);

    try {
        writeAll(fd, bytes, path, temporary);
        // Must come before the rename: otherwise a crash could leave the target's name on content
        // that never reached the disk.
        if (::fsync(fd) != 0) failSave(path, "fsync", temporary, errno);
        const int closed = ::close(fd);
        // Cleared before the result is checked, so the handler below does not close the same
        // number again, which another thread may have been given by then.
        fd = -1;
        if (closed != 0) failSave(path, "close", temporary, errno);
        if (::rename(temporary.c_str(), path.c_str()) != 0) failSave(path, "rename", path, errno);
    } catch (...) {
        if (fd >= 0) ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    syncFolder(folder);
}

void removeAtomicWriteLeftovers(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    const std::string prefix = "." + path.filename().string() + ".";
    constexpr std::string_view suffix = ".tmp";
    // Must equal the number of UUID characters writeFileAtomically puts in the temporary name.
    constexpr std::size_t kTagLength = 8;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) return;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        // For "settings.json" the prefix is ".settings.json." (15 characters), so only names of 15
        // + 8 + 4 = 27 characters go further, such as ".settings.json.1a2b3c4d.tmp".
        if (name.size() != prefix.size() + kTagLength + suffix.size() || !name.starts_with(prefix) ||
            !name.ends_with(suffix))
            continue;
        const std::string_view tag = std::string_view(name).substr(prefix.size(), kTagLength);
        if (!std::all_of(tag.begin(), tag.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
            continue;
        std::error_code ignored;
        if (entry.is_regular_file(ignored)) std::filesystem::remove(entry.path(), ignored);
    }
}

std::optional<std::string> readFileIfExists(const std::filesystem::path& path) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) {
        // Only a missing file counts as absent; other failures, such as denied permission, throw.
        if (errno == ENOENT) return std::nullopt;
        throw FileError(fmt::format("Pellora couldn't read the file \"{}\".", path.filename().string()),
                        systemDetail("open", path, errno));
    }
    return readToEnd(file, path, std::numeric_limits<std::size_t>::max(), 0);
}

std::optional<std::string> readFileIfExists(const std::filesystem::path& path, std::size_t maxBytes) {
    const std::string name = path.filename().string();
    std::error_code error;
    // Asked first because openRegularFileForReading throws for a missing file too. Any other
    // status error falls through to that open, which reports it.
    if (std::filesystem::status(path, error).type() == std::filesystem::file_type::not_found) return std::nullopt;
    const FileDescriptor file = openRegularFileForReading(path);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        throw FileError(fmt::format("Pellora couldn't read the file \"{}\".", name),
                        systemDetail("fstat", path, errno));
    }
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) throw tooLargeToRead(path, maxBytes);
    // The limit is passed on because the file may grow after its size was taken.
    return readToEnd(file, path, maxBytes, static_cast<std::size_t>(info.st_size));
}

std::string readFile(const std::filesystem::path& path) {
    auto content = readFileIfExists(path);
    if (!content) {
        throw FileError(fmt::format("The file \"{}\" doesn't exist.", path.filename().string()),
                        systemDetail("open", path, ENOENT));
    }
    return std::move(*content);
}

std::optional<std::uint64_t> availableSpace(const std::filesystem::path& path) {
    std::filesystem::path probe = path.lexically_normal();
    std::error_code error;
    // Climbs one parent at a time: for "/data/new/file" with only "/data" present, it tries
    // "/data/new" and stops at "/data". The link itself is examined, so a dangling link counts as
    // existing.
    while (!std::filesystem::exists(std::filesystem::symlink_status(probe, error))) {
        std::filesystem::path parent = probe.parent_path();
        // Ends the climb when a relative path runs out of parents or the root is its own parent;
        // the current folder or the root is measured then.
        if (parent.empty() || parent == probe) {
            probe = probe.is_absolute() ? probe.root_path() : std::filesystem::path(".");
            break;
        }
        probe = std::move(parent);
    }
    struct statvfs info {};
    if (::statvfs(probe.c_str(), &info) != 0) return std::nullopt;
    // f_bavail counts blocks of f_frsize bytes: 1000 blocks of 4096 give 4,096,000. Widening both
    // first keeps the product in 64 bits.
    return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

void createOwnerOnlyFolders(const std::filesystem::path& folder) {
    if (folder.empty()) return;
    std::error_code ec;
    if (std::filesystem::exists(folder, ec)) return;
    const std::filesystem::path parent = folder.parent_path();
    // Parents are made first, since mkdir creates one level only. The comparison stops the
    // recursion at the root, whose parent is itself.
    if (parent != folder) createOwnerOnlyFolders(parent);
    // EEXIST is accepted because another thread or process may create the folder after the check
    // above.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw FileError("Pellora couldn't create a folder for its data. Check the folder's permissions.",
                        fmt::format("mkdir {}: {}", folder.string(), systemErrorText(errno)));
    }
}

void createOwnerOnlyFile(const std::filesystem::path& path) {
    // O_EXCL makes the check and the creation one step, so an existing file is neither opened nor
    // changed.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    if (errno == EEXIST) return;
    throw FileError("Pellora couldn't create one of its data files. Check the folder's permissions.",
                    fmt::format("create {}: {}", path.string(), systemErrorText(errno)));
}

}  // namespace pellora::base
