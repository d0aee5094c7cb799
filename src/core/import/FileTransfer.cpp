/*
 * Brings a finished download into a destination folder in two phases. `stage` puts the content
 * beside the destination under a hidden temporary name, by cloning, hard linking, copying or
 * moving; then `commit` gives it the final name without replacing anything, or `discard` undoes
 * the staging. Staging in the destination's own folder lets the last step be a mere change of
 * name. After a move the staged file may be the only one left, so the failure path and `discard`
 * try to put it back instead of deleting it. `sweepStagingFiles` finds leftovers purely by the
 * name pattern that `stagingName` writes.
 */
#include "core/import/FileTransfer.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include "base/Files.hpp"
#include "base/Url.hpp"
#include "base/text/Utf8.hpp"
#include "core/import/Trash.hpp"

namespace pellora::core {

namespace fs = std::filesystem;

// ---- values ----

double FileTransferProgress::fraction() const noexcept {
    // An empty file counts as complete, which also avoids dividing by zero. A source that grew
    // during the copy is capped at 1.0.
    if (totalBytes <= 0 || completedBytes >= totalBytes) return 1.0;
    return static_cast<double>(completedBytes) / static_cast<double>(totalBytes);
}

namespace {

// "/" is in the set so that separators survive, while "%", "?" and "#" are not: a literal one in a
// file name has to be escaped or the text would read back as a different path.
constexpr base::UrlCharset kFileURLPathCharset{
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$&'()*+,;=:@/"};

}  // namespace

std::string fileURLText(const fs::path& path) {
    return "file://" + base::percentEncode(path.string(), kFileURLPathCharset);
}

std::optional<fs::path> pathFromFileURLText(std::string_view text) {
    constexpr std::string_view prefix = "file://";
    if (!text.starts_with(prefix)) return std::nullopt;
    text.remove_prefix(prefix.size());
    if (!text.starts_with('/')) return std::nullopt;
    auto decoded = base::percentDecode(text);
    if (!decoded || decoded->find('\0') != std::string::npos) return std::nullopt;
    return fs::path(*decoded);
}

void readJson(const base::JsonReader& in, TrashedFile& out) {
    auto read = [&](std::string_view key) {
        const base::JsonReader member = in.member(key);
        auto path = pathFromFileURLText(member.readString());
        // The dereference on the next line relies on `fail` not returning.
        if (!path) member.fail("is not a file URL");
        return *path;
    };
    out.originalURL = read("originalURL");
    out.trashedURL = read("trashedURL");
}

void writeJson(base::JsonWriter& out, const TrashedFile& value) {
    out.beginObject();
    out.member("originalURL", fileURLText(value.originalURL));
    out.member("trashedURL", fileURLText(value.trashedURL));
}

// ---- errors ----

FileTransferError::FileTransferError(Kind kind, std::string message, std::string reason)
    : base::Error(std::move(message), reason), m_kind(kind), m_reason(std::move(reason)) {}

FileTransferError FileTransferError::cloneUnavailable(std::string reason) {
    return FileTransferError(Kind::cloneUnavailable, "The file couldn't be cloned (" + reason + ").", reason);
}
FileTransferError FileTransferError::notEnoughSpace(std::int64_t required, std::int64_t available) {
    FileTransferError error(Kind::notEnoughSpace, "There isn't enough free space to copy this file.");
    error.m_required = required;
    error.m_available = available;
    return error;
}
// The sentence gets a closing full stop if it lacks one, while the stored reason stays as given:
// "Permission denied" is shown as "Permission denied." An empty reason stays empty.
FileTransferError FileTransferError::filesystem(std::string reason) {
    std::string sentence = reason;
    if (!sentence.empty() && sentence.back() != '.') sentence += '.';
    return FileTransferError(Kind::filesystem, std::move(sentence), std::move(reason));
}
FileTransferError FileTransferError::sourceMissing() {
    return FileTransferError(Kind::sourceMissing, "The downloaded file is no longer there.");
}
FileTransferError FileTransferError::destinationExists() {
    return FileTransferError(Kind::destinationExists,
                             "A file already uses the destination name. Nothing was replaced.");
}
FileTransferError FileTransferError::crossVolume() {
    return FileTransferError(Kind::crossVolume, "The download and the library are on different disks.");
}
FileTransferError FileTransferError::sizeMismatch() {
    return FileTransferError(Kind::sizeMismatch, "The file's size isn't what the download reported.");
}
FileTransferError FileTransferError::checksumMismatch() {
    return FileTransferError(Kind::checksumMismatch, "The copy doesn't match the downloaded file.");
}
FileTransferError FileTransferError::seedingMustBeDisabled() {
    return FileTransferError(Kind::seedingMustBeDisabled, "The file can't be moved while the download keeps seeding.");
}
FileTransferError FileTransferError::moveRestoreFailed() {
    return FileTransferError(Kind::moveRestoreFailed,
                             "The moved file couldn't go back to the download, because its place is taken.");
}

// ---- the file steps ----

namespace {

[[noreturn]] void throwErrno(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

std::string errnoText(int error) { return std::generic_category().message(error); }

// Uses `lstat`, so a symbolic link whose target is gone still counts as occupying the name. `stat`
// would report such a name as free.
bool somethingAt(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::int64_t sizeOf(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) throwErrno(errno, "stat " + path.string());
    return static_cast<std::int64_t>(info.st_size);
}

dev_t deviceOf(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) throwErrno(errno, "stat " + path.string());
    return info.st_dev;
}

// The kernel checks and renames in one step, failing with EEXIST if `to` is taken, so no other
// process can slip a file in between. Returns -1 with the cause in `errno`, which callers must
// read before making another call.
int renameNoReplace(const fs::path& from, const fs::path& to) {
    return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE));
}

// Owns one descriptor and closes it on every way out, exceptions included. A negative value is
// allowed, so the result of `open` can be wrapped directly and checked afterwards.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// O_EXCL makes sure the staged name is new. When the file system refuses FICLONE, the empty file
// just created stays behind, and `stage` removes it before trying another method.
void cloneFile(const fs::path& source, const fs::path& staged) {
    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0) throwErrno(errno, "open " + source.string());
    Fd out(::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (out.fd < 0) throw FileTransferError::filesystem("Couldn't create a temporary import file.");
    if (::ioctl(out.fd, FICLONE, in.fd) != 0) throw FileTransferError::cloneUnavailable(errnoText(errno));
}

// The staged name refers to the same inode as the source: no data is duplicated, and a later write
// through either name shows in both.
void hardLinkFile(const fs::path& source, const fs::path& staged) {
    if (::link(source.c_str(), staged.c_str()) != 0) {
        if (errno == EXDEV) throw FileTransferError::crossVolume();
        throw FileTransferError::filesystem(errnoText(errno));
    }
}

void requireFreeSpace(std::int64_t required, const fs::path& folder) {
    const auto available = base::availableSpace(folder);
    if (!available) throw FileTransferError::filesystem("Couldn't check the destination's free space.");
    // The cap keeps a huge unsigned figure from turning negative in the signed comparison. Space
    // exactly equal to `required` is enough.
    const auto free = static_cast<std::int64_t>(std::min<std::uint64_t>(*available, INT64_MAX));
    if (free < required) throw FileTransferError::notEnoughSpace(required, free);
}

// Copies `in` to `out` in chunks, reporting progress after each; in-kernel where the kernel can.
void copyChunked(int in, int out, const fs::path& source, std::int64_t totalBytes,
                 const FileTransfer::ProgressHandler& progress) {
    ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Starts with `copy_file_range` and may drop to read and write once. Both ways use and advance
    // the descriptors' own offsets, so each pass continues where the last one stopped.
    bool inKernel = true;
    std::vector<char> buffer;
    std::int64_t completed = 0;
    while (true) {
        std::int64_t chunk = 0;
        bool endOfFile = false;
        // Fills a whole chunk from as many short transfers as it takes, so progress is reported
        // per chunk rather than per system call. The last chunk may be smaller, and an empty file
        // reports nothing.
        while (chunk < FileTransfer::kCopyChunkBytes) {
            const auto want = static_cast<std::size_t>(FileTransfer::kCopyChunkBytes - chunk);
            ssize_t n = -1;
            if (inKernel) {
                n = ::copy_file_range(in, nullptr, out, nullptr, want, 0);
                // These errors mean that the kernel can't do this kind of copy here, but they are
                // taken that way only before the first byte. Later on, the same error ends the
                // copy as a failure.
                if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) &&
                    completed + chunk == 0) {
                    inKernel = false;
                    continue;
                }
            } else {
                if (buffer.empty()) buffer.resize(static_cast<std::size_t>(FileTransfer::kCopyChunkBytes));
                n = ::read(in, buffer.data(), want);
                if (n > 0) {
                    ssize_t written = 0;
                    // `write` may accept only part of the buffer. The rest has to go out before
                    // the next read overwrites it.
                    while (written < n) {
                        const ssize_t w = ::write(out, buffer.data() + written, static_cast<std::size_t>(n - written));
                        if (w < 0 && errno == EINTR) continue;
                        if (w < 0) throwErrno(errno, "write the copy of " + source.string());
                        written += w;
                    }
                }
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throwErrno(errno, "copy " + source.string());
            if (n == 0) {
                endOfFile = true;
                break;
            }
            chunk += n;
        }
        if (chunk > 0) {
            completed += chunk;
            if (progress) progress(FileTransferProgress{completed, totalBytes});
        }
        if (endOfFile) break;
    }
    // Delayed write errors can surface here, and the data must be on disk before callers rely on
    // the copy, above all `moveFile`, which then deletes the original.
    if (::fsync(out) != 0) throwErrno(errno, "flush the copy of " + source.string());
}

// `size` is what `stage` measured before copying. The copy runs to the source's end, so a source
// that grew or shrank meanwhile is caught by the size check. The digests are compared only after
// the inner block has closed both descriptors.
void copyFile(const fs::path& source, const fs::path& staged, std::int64_t size,
              const FileTransfer::ProgressHandler& progress) {
    requireFreeSpace(size, staged.parent_path());
    {
        Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
        if (in.fd < 0) throwErrno(errno, "open " + source.string());
        Fd out(::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (out.fd < 0) throw FileTransferError::filesystem("Couldn't create a temporary import file.");
        copyChunked(in.fd, out.fd, source, size, progress);
    }
    struct stat info {};
    if (::stat(staged.c_str(), &info) != 0) throw FileTransferError::sizeMismatch();
    if (static_cast<std::int64_t>(info.st_size) != size) throw FileTransferError::sizeMismatch();
    if (FileTransfer::sampledDigest(source, size) != FileTransfer::sampledDigest(staged, size)) {
        throw FileTransferError::checksumMismatch();
    }
}

// Renames, or across file systems copies and removes the original.
void moveFile(const fs::path& from, const fs::path& to) {
    if (renameNoReplace(from, to) == 0) return;
    // Only EXDEV leads to the copying path. Any other failure, including a taken target name, is
    // thrown with both names untouched.
    if (errno != EXDEV) throwErrno(errno, "move " + from.string());
    {
        Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
        if (in.fd < 0) throwErrno(errno, "open " + from.string());
        Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (out.fd < 0) throwErrno(errno, "create " + to.string());
        try {
            // `sizeOf` is evaluated inside the try block, so its failure also removes the target
            // file just created.
            copyChunked(in.fd, out.fd, from, sizeOf(from), {});
        } catch (...) {
            ::unlink(to.c_str());
            throw;
        }
    }
    // The original goes last, once the copy is complete and flushed. If it can't be removed, the
    // copy is dropped so that one file remains, and `errno` is saved first because the second
    // `unlink` may overwrite it.
    if (::unlink(from.c_str()) != 0) {
        const int error = errno;
        ::unlink(to.c_str());
        throwErrno(error, "remove " + from.string());
    }
}

// Flushes the folder's entries, because syncing a file doesn't by itself make its new name survive
// a crash. This is best effort: a folder that can't be opened is skipped without an error.
void syncFolder(const fs::path& folder) {
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd >= 0) ::fsync(dir.fd);
}

}  // namespace

// Builds ".<stem>.pellora-<UUID>.partial<extension>" and shortens only the stem to stay within 255
// bytes. For ".mkv" the tail takes 9 + 36 + 8 + 4 = 57 bytes, which leaves 197 for the stem after
// the leading dot. `isStagingName` must change along with this pattern.
std::string FileTransfer::stagingName(const fs::path& destination, const base::Uuid& id) {
    const std::string extension = destination.has_extension() ? destination.extension().string() : std::string();
    const std::string stem = destination.stem().string();
    const std::string tail = ".pellora-" + id.upperText() + ".partial" + extension;
    constexpr std::size_t kNameMax = 255;
    const std::size_t room = kNameMax > 1 + tail.size() ? kNameMax - 1 - tail.size() : 0;
    return "." + std::string(base::prefixWithinBytes(stem, room)) + tail;
}

// Takes the name apart from the end, so dots or even the infix inside the stem don't confuse it.
// For ".Film.pellora-<UUID>.partial.mkv" it drops ".mkv", then ".partial", and then tests the last
// 36 characters.
bool FileTransfer::isStagingName(std::string_view name) {
    constexpr std::string_view infix = ".pellora-";
    constexpr std::string_view partial = ".partial";
    constexpr std::size_t kUuidLength = 36;
    if (!name.starts_with('.')) return false;
    // The extension, when there is one, is what follows the last dot.
    if (!name.ends_with(partial)) {
        const auto lastDot = name.rfind('.');
        if (lastDot == 0 || lastDot == std::string_view::npos) return false;
        name = name.substr(0, lastDot);
        if (!name.ends_with(partial)) return false;
    }
    name.remove_suffix(partial.size());
    // At least 1 + 9 + 36 = 46 characters must be left, which is the case of an empty stem. The
    // check also keeps the `substr` position below from wrapping around.
    if (name.size() < 1 + infix.size() + kUuidLength) return false;
    const std::string_view uuid = name.substr(name.size() - kUuidLength);
    name.remove_suffix(kUuidLength);
    if (!name.ends_with(infix)) return false;
    const auto parsed = base::Uuid::parse(uuid);
    // `stagingName` writes the UUID in upper case, so any other spelling is not one of its names
    // and is left alone by the sweep.
    return parsed && parsed->upperText() == uuid;
}

// The name is the sole evidence that a file is a leftover, so this must not run while a transfer
// under `root` is staged but not yet committed or discarded. A root that can't be opened gives an
// empty list, a walking error ends the sweep early, and only files really unlinked are returned.
std::vector<fs::path> FileTransfer::sweepStagingFiles(const fs::path& root) {
    std::vector<fs::path> removed;
    std::error_code error;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
    if (error) return removed;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
        if (error) break;
        // The entry's own type: a link named like a staging file is not one.
        if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
        const fs::path& path = it->path();
        if (!isStagingName(path.filename().string())) continue;
        if (::unlink(path.c_str()) == 0) removed.push_back(path);
    }
    return removed;
}

// Hashes up to three samples, at the start, middle and end, into one SHA-256, so the cost doesn't
// grow with the file. Equal digests therefore say nothing about bytes outside the samples.
std::array<unsigned char, 32> FileTransfer::sampledDigest(const fs::path& file, std::int64_t size) {
    Fd in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0) throwErrno(errno, "open " + file.string());
    // For a size of 1,000,000 the middle sample starts at 500,000 - 32,768 = 467,232. Below 65,536
    // it starts at 0, and the last offset is held at 0 for files no longer than one sample.
    // Samples of small files may overlap, which does no harm as both files are sampled alike.
    const std::int64_t offsets[3] = {0, size >= 65536 ? size / 2 - 32768 : 0,
                                     size - kDigestSampleBytes > 0 ? size - kDigestSampleBytes : 0};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
    std::vector<unsigned char> buffer(static_cast<std::size_t>(kDigestSampleBytes));
    for (const std::int64_t offset : offsets) {
        std::size_t got = 0;
        while (got < buffer.size()) {
            const ssize_t n = ::pread(in.fd, buffer.data() + got, buffer.size() - got,
                                      static_cast<off_t>(offset) + static_cast<off_t>(got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throwErrno(errno, "read " + file.string());
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        // Only the bytes really read are hashed, so leftovers of an earlier sample in the buffer
        // don't count when the file ends early.
        EVP_DigestUpdate(context.get(), buffer.data(), got);
    }
    std::array<unsigned char, 32> digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest.data(), &length);
    return digest;
}

StagedFileTransfer FileTransfer::stage(const fs::path& source, const fs::path& destination,
                                       FileTransferStrategy strategy, bool seeding, const ProgressHandler& progress) {
    struct stat sourceInfo {};
    if (::stat(source.c_str(), &sourceInfo) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) throw FileTransferError::sourceMissing();
        throwErrno(errno, "stat " + source.string());
    }
    const fs::path folder = destination.parent_path();
    // The folder has to exist before `deviceOf` can ask which file system it is on.
    fs::create_directories(folder);
    const auto size = static_cast<std::int64_t>(sourceInfo.st_size);
    const bool sameVolume = sourceInfo.st_dev == deviceOf(folder);

    std::vector<FileTransferMethod> methods;
    switch (strategy) {
        case FileTransferStrategy::automatic:
            // Linux has no cheap test for cloning support: a refused clone falls back to the next method.
            if (sameVolume) {
                methods = {FileTransferMethod::clone, FileTransferMethod::hardLink, FileTransferMethod::copy};
            } else {
                methods = {FileTransferMethod::copy};
            }
            break;
        case FileTransferStrategy::clone:
            if (!sameVolume) throw FileTransferError::crossVolume();
            methods = {FileTransferMethod::clone};
            break;
        case FileTransferStrategy::hardLink:
            if (!sameVolume) throw FileTransferError::crossVolume();
            methods = {FileTransferMethod::hardLink};
            break;
        case FileTransferStrategy::copy:
            methods = {FileTransferMethod::copy};
            break;
        case FileTransferStrategy::move:
            // A move takes the file away from its old path, where a seeding download still needs
            // it. This is checked before anything is touched.
            if (seeding) throw FileTransferError::seedingMustBeDisabled();
            methods = {FileTransferMethod::move};
            break;
    }

    // The methods share this one name, so a failed attempt must clear it before the next: each of
    // them refuses a name that is taken.
    const fs::path staged = folder / stagingName(destination, base::Uuid::random());
    std::exception_ptr lastFailure;
    for (const FileTransferMethod method : methods) {
        try {
            switch (method) {
                case FileTransferMethod::clone:
                    cloneFile(source, staged);
                    break;
                case FileTransferMethod::hardLink:
                    hardLinkFile(source, staged);
                    break;
                case FileTransferMethod::copy:
                    copyFile(source, staged, size, progress);
                    break;
                case FileTransferMethod::move:
                    moveFile(source, staged);
                    break;
            }
            struct stat stagedInfo {};
            if (::stat(staged.c_str(), &stagedInfo) != 0) throwErrno(errno, "stat " + staged.string());
            // Checked whichever method ran, so a source whose size changed during staging is never
            // handed on as staged.
            if (static_cast<std::int64_t>(stagedInfo.st_size) != size) throw FileTransferError::sizeMismatch();
            return StagedFileTransfer{source, destination, staged, method, size};
        } catch (...) {
            lastFailure = std::current_exception();
            // The move went through but a later check failed, so the staged file is the only one
            // and unlinking it would lose the download. It is moved back instead. If that fails
            // too, it stays under the staged name and the first error is still the one reported.
            if (method == FileTransferMethod::move && somethingAt(staged) && !somethingAt(source)) {
                try {
                    moveFile(staged, source);
                } catch (...) {
                }
            } else {
                ::unlink(staged.c_str());
            }
            // A strategy chosen by the caller reports its own failure at once. `automatic` goes on
            // to the next method, and if all fail, the error of the last one is thrown after the
            // loop.
            if (strategy != FileTransferStrategy::automatic) throw;
        }
    }
    std::rethrow_exception(lastFailure);
}

// `link` fails when the name exists, so a file that appears after the first check is still not
// replaced. For a moment both names point to the same inode, then the staged one is removed.
void FileTransfer::commit(const StagedFileTransfer& staged) {
    if (somethingAt(staged.destination)) throw FileTransferError::destinationExists();
    if (::link(staged.stagedURL.c_str(), staged.destination.c_str()) != 0) {
        const int error = errno;
        if (error == EEXIST) throw FileTransferError::destinationExists();
        if (error != EPERM && error != EOPNOTSUPP && error != EMLINK) {
            throw FileTransferError::filesystem(errnoText(error));
        }
        // A file system without hard links: an exclusive rename takes the name instead.
        if (renameNoReplace(staged.stagedURL, staged.destination) != 0) {
            if (errno == EEXIST) throw FileTransferError::destinationExists();
            throw FileTransferError::filesystem(errnoText(errno));
        }
        syncFolder(staged.destination.parent_path());
        return;
    }
    if (::unlink(staged.stagedURL.c_str()) != 0) {
        // If the staged name can't be removed, the new name is taken back, so a failed commit
        // leaves the transfer staged and `discard` can still undo it.
        const int error = errno;
        ::unlink(staged.destination.c_str());
        throw FileTransferError::filesystem(errnoText(error));
    }
    syncFolder(staged.destination.parent_path());
}

// Does nothing once the staged name is gone, as after a successful `commit` or an earlier
// `discard`. A moved file returns to its source path, but never over something that has since
// taken that place: it then stays staged and the error tells the caller.
void FileTransfer::discard(const StagedFileTransfer& staged) {
    if (!somethingAt(staged.stagedURL)) return;
    if (staged.method == FileTransferMethod::move) {
        if (somethingAt(staged.source)) throw FileTransferError::moveRestoreFailed();
        moveFile(staged.stagedURL, staged.source);
        return;
    }
    if (::unlink(staged.stagedURL.c_str()) != 0) throwErrno(errno, "remove " + staged.stagedURL.string());
}

TrashedFile FileTransfer::trash(const fs::path& file) { return Trash::moveToTrash(file); }

void FileTransfer::restore(const TrashedFile& trashed) { Trash::restore(trashed); }

}  // namespace pellora::core
