#pragma once
// Puts one completed download file into the library without ever leaving a half-written file under
// a library name and without ever replacing an existing file. `stage` makes a complete, verified
// file under a hidden name beside the destination (by cloning, hard-linking, copying or moving
// the source); `commit` gives it its final name only if that name is free; `discard` undoes a
// stage. `trash` and `restore` move a replaced file to the user's Trash and back.
//
// Every operation blocks on the file system on the caller's thread (the importer's own thread).
// File-system failures are thrown as std::system_error / std::filesystem::filesystem_error;
// FileTransferError is thrown only for the conditions it names. The class has no state; its
// operations are virtual so that tests can make a step fail.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Error.hpp"
#include "base/Json.hpp"
#include "base/Uuid.hpp"
#include "core/records/db/Record.hpp"

namespace pellora::core {

enum class FileTransferStrategy {
    automatic,  // the methods both folders allow, best first; never moves
    clone,      // clone only (same file system, with cloning support)
    hardLink,   // hard link only (same file system)
    copy,       // byte copy with free-space check and verification
    move,       // the source itself; refused while the download keeps seeding
};

enum class FileTransferMethod { clone, hardLink, copy, move };

}  // namespace pellora::core

namespace pellora::base {

template <>
struct RawValueNames<core::FileTransferMethod> {
    static constexpr std::array<std::string_view, 4> names{"clone", "hardLink", "copy", "move"};
};

}  // namespace pellora::base

namespace pellora::core {

struct FileTransferProgress {
    std::int64_t completedBytes = 0;
    std::int64_t totalBytes = 0;

    // 1 when the total is 0 or less, else completed / total capped at 1.
    double fraction() const noexcept;

    friend bool operator==(const FileTransferProgress&, const FileTransferProgress&) = default;
};

// The only handle on a staged file: nothing else records staged files.
struct StagedFileTransfer {
    std::filesystem::path source;
    std::filesystem::path destination;
    std::filesystem::path stagedURL;  // the hidden staging file in the destination's folder
    FileTransferMethod method = FileTransferMethod::copy;
    std::int64_t size = 0;  // the source's size; the staging file has exactly this size

    friend bool operator==(const StagedFileTransfer&, const StagedFileTransfer&) = default;
};

// A file in the Trash and where it came from. Its JSON form is an object with "originalURL" and
// "trashedURL", each a file URL ("file:///..." with the path percent-encoded).
struct TrashedFile {
    std::filesystem::path originalURL;
    std::filesystem::path trashedURL;

    friend bool operator==(const TrashedFile&, const TrashedFile&) = default;
};

void readJson(const base::JsonReader& in, TrashedFile& out);
void writeJson(base::JsonWriter& out, const TrashedFile& value);

// "file://" and the percent-encoded absolute path; and back (none for another text).
std::string fileURLText(const std::filesystem::path& path);
std::optional<std::filesystem::path> pathFromFileURLText(std::string_view text);

class FileTransferError : public base::Error {
public:
    enum class Kind {
        cloneUnavailable,
        notEnoughSpace,
        filesystem,
        sourceMissing,
        destinationExists,
        crossVolume,
        sizeMismatch,
        checksumMismatch,
        seedingMustBeDisabled,
        moveRestoreFailed,
    };

    static FileTransferError cloneUnavailable(std::string reason);
    static FileTransferError notEnoughSpace(std::int64_t required, std::int64_t available);
    static FileTransferError filesystem(std::string reason);
    static FileTransferError sourceMissing();
    static FileTransferError destinationExists();
    static FileTransferError crossVolume();
    static FileTransferError sizeMismatch();
    static FileTransferError checksumMismatch();
    static FileTransferError seedingMustBeDisabled();
    static FileTransferError moveRestoreFailed();

    Kind kind() const noexcept { return m_kind; }
    const std::string& reason() const noexcept { return m_reason; }
    std::int64_t required() const noexcept { return m_required; }
    std::int64_t available() const noexcept { return m_available; }

    friend bool operator==(const FileTransferError& a, const FileTransferError& b) {
        return a.m_kind == b.m_kind && a.m_reason == b.m_reason && a.m_required == b.m_required &&
               a.m_available == b.m_available;
    }

private:
    FileTransferError(Kind kind, std::string message, std::string reason = {});
    Kind m_kind;
    std::string m_reason;
    std::int64_t m_required = 0;
    std::int64_t m_available = 0;
};

class FileTransfer {
public:
    using ProgressHandler = std::function<void(const FileTransferProgress&)>;

    // A copy streams chunks of this size and reports progress after each.
    static constexpr std::int64_t kCopyChunkBytes = 8 * 1024 * 1024;
    static constexpr std::int64_t kDigestSampleBytes = 64 * 1024;

    virtual ~FileTransfer() = default;

    // Makes the staging file for `destination` (creating its folder) from `source`. `seeding` says
    // the source must stay where it is; only `move` looks at it. `progress` is called on this
    // thread after each copied chunk, by the copy method only.
    virtual StagedFileTransfer stage(const std::filesystem::path& source, const std::filesystem::path& destination,
                                     FileTransferStrategy strategy, bool seeding, const ProgressHandler& progress);
    // Gives the staging file its final name; destinationExists when the name is taken (the staging
    // file then stays).
    virtual void commit(const StagedFileTransfer& staged);
    // Undoes a stage that was not committed: a moved file goes back, any other staging file is removed.
    virtual void discard(const StagedFileTransfer& staged);
    virtual TrashedFile trash(const std::filesystem::path& file);
    virtual void restore(const TrashedFile& trashed);

    // "." + the destination's name without extension + ".pellora-" + the UUID + ".partial", then
    // "." and the extension when there is one; the name part is shortened (on a character
    // boundary) so that the whole stays within 255 bytes.
    static std::string stagingName(const std::filesystem::path& destination, const base::Uuid& id);
    // Whether a file name has exactly the form stagingName makes (an upper-case UUID included).
    static bool isStagingName(std::string_view name);
    // Removes the staging files an interrupted run left anywhere under `root`: regular files whose
    // names isStagingName accepts, and nothing else (no link, folder or other user file is touched,
    // and linked folders are not entered). Files it cannot reach or remove stay. Returns what it
    // removed. Only for a moment when nothing is staged: a staging file of a running import looks
    // the same.
    static std::vector<std::filesystem::path> sweepStagingFiles(const std::filesystem::path& root);
    // SHA-256 over three 64 KiB samples (start, middle and end, placed by `size`).
    static std::array<unsigned char, 32> sampledDigest(const std::filesystem::path& file, std::int64_t size);
};

}  // namespace pellora::core
