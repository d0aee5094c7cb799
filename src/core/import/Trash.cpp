#include "core/import/Trash.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <string_view>
#include <system_error>

#include "base/Url.hpp"
#include "base/XdgFolders.hpp"
#include "base/text/Utf8.hpp"

namespace pellora::core::Trash {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throwErrno(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

int renameNoReplace(const fs::path& from, const fs::path& to) {
    return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE));
}

// The device of `path`, or of its nearest existing ancestor.
std::optional<dev_t> deviceOf(fs::path path) {
    struct stat info {};
    while (true) {
        if (::stat(path.c_str(), &info) == 0) return info.st_dev;
        if (!path.has_relative_path()) return std::nullopt;
        path = path.parent_path();
    }
}

// The mount point of the device that holds `folder` (an existing, absolute, resolved folder).
fs::path mountPointOf(const fs::path& folder, dev_t device) {
    fs::path current = folder;
    while (current.has_relative_path()) {
        const fs::path parent = current.parent_path();
        struct stat info {};
        if (::stat(parent.c_str(), &info) != 0 || info.st_dev != device) break;
        current = parent;
    }
    return current;
}

void makeFolder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) throwErrno(errno, "mkdir " + folder.string());
}

// A trash folder (with "files" and "info") ready for use: a real folder owned by us, not a link.
bool usableOwnFolder(const fs::path& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
}

fs::path prepareTrash(const fs::path& folder) {
    makeFolder(folder);
    if (!usableOwnFolder(folder)) throwErrno(EACCES, "trash folder " + folder.string());
    makeFolder(folder / "files");
    makeFolder(folder / "info");
    return folder;
}

struct TrashChoice {
    fs::path folder;
    fs::path topdir;  // empty for the home trash, whose records hold absolute paths
};

TrashChoice chooseTrash(const fs::path& file, const fs::path& homeTrashFolder) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0) throwErrno(errno, "trash " + file.string());
    const auto homeDevice = deviceOf(homeTrashFolder);
    if (homeDevice && *homeDevice == info.st_dev) {
        fs::create_directories(homeTrashFolder.parent_path());
        return {prepareTrash(homeTrashFolder), {}};
    }
    const fs::path topdir = mountPointOf(fs::canonical(file.parent_path()), info.st_dev);
    const std::string uid = std::to_string(::getuid());
    const fs::path shared = topdir / ".Trash";
    struct stat sharedInfo {};
    if (::lstat(shared.c_str(), &sharedInfo) == 0 && S_ISDIR(sharedInfo.st_mode) &&
        (sharedInfo.st_mode & S_ISVTX) != 0) {
        try {
            return {prepareTrash(shared / uid), topdir};
        } catch (const std::system_error&) {
            // Not usable: the per-user folder at the top is the fallback.
        }
    }
    return {prepareTrash(topdir / (".Trash-" + uid)), topdir};
}

constexpr base::UrlCharset kTrashPathCharset{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~/"};

std::string localTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &local);
    return buffer;
}

void writeAll(int fd, const std::string& text, const fs::path& where) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throwErrno(errno, "write " + where.string());
        written += static_cast<std::size_t>(n);
    }
}

// A name in the trash leaves room for its record's ".trashinfo" within the 255 bytes of a name.
constexpr std::size_t kNameMax = 255;
constexpr std::size_t kTrashNameMax = kNameMax - std::char_traits<char>::length(".trashinfo");

// "name", then "name.2.ext", "name.3.ext" and so on; a name too long for the record is cut short
// before its number and extension (never inside a UTF-8 sequence). The record keeps the whole path.
std::string candidateName(const fs::path& original, int attempt) {
    const std::string name = original.filename().string();
    std::string stem = original.stem().string();
    std::string extension = original.extension().string();
    const std::string number = attempt == 1 ? std::string() : "." + std::to_string(attempt);
    if (attempt == 1 && name.size() <= kTrashNameMax) return name;
    // An "extension" that leaves no room for the name is no extension worth keeping.
    if (extension.size() + number.size() + 1 > kTrashNameMax / 2) {
        stem = name;
        extension.clear();
    }
    const std::size_t room = kTrashNameMax - number.size() - extension.size();
    return std::string(base::prefixWithinBytes(stem, room)) + number + extension;
}

}  // namespace

fs::path homeTrash() { return base::currentXdgFolders().dataHome / "Trash"; }

TrashedFile moveToTrash(const fs::path& file, const fs::path& homeTrashFolder) {
    const fs::path original = file.lexically_normal();
    const TrashChoice trash = chooseTrash(original, homeTrashFolder);
    const fs::path recorded =
        trash.topdir.empty() ? fs::absolute(original) : fs::absolute(original).lexically_relative(trash.topdir);
    const std::string record = "[Trash Info]\nPath=" + base::percentEncode(recorded.string(), kTrashPathCharset) +
                               "\nDeletionDate=" + localTimestamp() + "\n";
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const std::string name = candidateName(original, attempt);
        const fs::path infoFile = trash.folder / "info" / (name + ".trashinfo");
        const int fd = ::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            throwErrno(errno, "create " + infoFile.string());
        }
        try {
            writeAll(fd, record, infoFile);
            if (::fsync(fd) != 0) throwErrno(errno, "fsync " + infoFile.string());
        } catch (...) {
            ::close(fd);
            ::unlink(infoFile.c_str());
            throw;
        }
        ::close(fd);
        const fs::path target = trash.folder / "files" / name;
        if (renameNoReplace(original, target) == 0) return TrashedFile{original, target};
        const int error = errno;
        ::unlink(infoFile.c_str());
        // A stray file without a record holds the name: try the next one.
        if (error == EEXIST) continue;
        throwErrno(error, "move " + original.string() + " to the Trash");
    }
    throwErrno(EEXIST, "no free name in the Trash for " + original.string());
}

void restore(const TrashedFile& trashed) {
    struct stat info {};
    if (::lstat(trashed.originalURL.c_str(), &info) == 0) throw FileTransferError::destinationExists();
    fs::create_directories(trashed.originalURL.parent_path());
    if (renameNoReplace(trashed.trashedURL, trashed.originalURL) != 0) {
        if (errno == EEXIST) throw FileTransferError::destinationExists();
        throwErrno(errno, "restore " + trashed.trashedURL.string());
    }
    const fs::path infoFile = trashed.trashedURL.parent_path().parent_path() / "info" /
                              (trashed.trashedURL.filename().string() + ".trashinfo");
    ::unlink(infoFile.c_str());
}

}  // namespace pellora::core::Trash
