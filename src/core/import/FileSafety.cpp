/*
 * Sorts a file by its name's extension and, for video names, by its opening bytes. `classify`
 * takes the extension from `lowercaseExtension` and tries it against the sets in turn, with a
 * pattern test for numbered archive volumes at the end. `inspect` starts from that verdict and
 * reads the file only when the name says video, so content can turn `media` into `suspicious` but
 * never improves a verdict. The only shared state is the extension sets, each built once and
 * constant afterwards.
 */
#include "core/import/FileSafety.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "base/Files.hpp"
#include "base/text/Text.hpp"

namespace pellora::core::FileSafety {

namespace {

std::unordered_set<std::string> setOf(std::initializer_list<const char*> names) {
    std::unordered_set<std::string> set;
    for (const char* name : names) set.emplace(name);
    return set;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The function-local static is built on the first call, which C++ makes safe between threads, and
// the returned reference stays valid for later callers. Entries must be lower case, because
// lookups use an already lowered extension.
const std::unordered_set<std::string>& videoExtensions() {
    static const auto set = setOf({"mkv", "mp4",  "m4v", "mov", "avi", "wmv",  "ts",  "m2ts", "mts", "webm",
                                   "mpg", "mpeg", "flv", "ogm", "ogv", "divx", "vob", "3gp",  "asf", "rmvb"});
    return set;
}

const std::unordered_set<std::string>& subtitleExtensions() {
    static const auto set = setOf({"srt", "ass", "ssa", "sub", "idx", "vtt", "sup"});
    return set;
}

const std::unordered_set<std::string>& archiveExtensions() {
    static const auto set = setOf({"rar", "zip", "7z", "tar", "gz", "bz2", "xz", "iso", "img"});
    return set;
}

const std::unordered_set<std::string>& dangerousExtensions() {
    static const auto set =
        setOf({"exe", "scr", "com",    "bat",      "cmd",      "msi",         "pif",     "lnk", "vbs", "vbe",
               "js",  "jse", "wsf",    "ps1",      "jar",      "app",         "command", "sh",  "zsh", "bash",
               "pkg", "dmg", "action", "workflow", "scpt",     "applescript", "dylib",   "so",  "dll", "apk",
               "ipa", "py",  "pl",     "rb",       "terminal", "url",         "webloc",  "hta", "reg"});
    return set;
}

// Folders are cut off first, so "a.b/c" gives an empty string rather than "b/c". "Film.MKV" gives
// "mkv", and a name ending in a dot gives an empty string too.
std::string lowercaseExtension(std::string_view fileName) {
    const auto slash = fileName.rfind('/');
    if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
    const auto dot = fileName.rfind('.');
    // A leading dot starts a hidden name, not an extension.
    if (dot == std::string_view::npos || dot == 0) return {};
    std::string extension(fileName.substr(dot + 1));
    for (char& c : extension) c = base::toAsciiLower(c);
    return extension;
}

// Only the last extension counts: "Movie.mkv.exe" is looked up as "exe" and refused. An empty
// extension is in none of the sets and fails the volume test, so it ends as `ignored`.
FileVerdict classify(std::string_view fileName) {
    const std::string extension = lowercaseExtension(fileName);
    if (dangerousExtensions().contains(extension)) {
        return FileVerdict::suspicious("Executable or script file (." + extension + ")");
    }
    if (videoExtensions().contains(extension)) return FileVerdict::media();
    if (subtitleExtensions().contains(extension)) return FileVerdict::subtitle();
    if (archiveExtensions().contains(extension)) return FileVerdict::archive();
    // Split-archive volumes: r00 to r99, and 001, 002 and so on.
    if (extension.size() == 3 && isDigit(extension[1]) && isDigit(extension[2]) &&
        (extension[0] == 'r' || isDigit(extension[0]))) {
        return FileVerdict::archive();
    }
    return FileVerdict::ignored();
}

FileVerdict inspect(const std::filesystem::path& file) {
    FileVerdict verdict = classify(file.filename().string());
    if (verdict.kind != FileVerdict::Kind::media) return verdict;

    std::array<unsigned char, 8> bytes{};
    ssize_t count = 0;
    // Anything but a regular file (a FIFO in a download's place) is left to the probe to refuse.
    base::FileDescriptor fd;
    try {
        fd = base::openRegularFileForReading(file);
    } catch (const base::FileError&) {
        return verdict;
    }
    // A read may return fewer bytes than asked for, so the loop gathers until 8 are in, the file
    // ends or a read fails. What arrived before that is still examined.
    while (count < static_cast<ssize_t>(bytes.size())) {
        const ssize_t got = ::read(fd.get(), bytes.data() + count, bytes.size() - static_cast<std::size_t>(count));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        count += got;
    }
    // The shortest signature below is two bytes long, so a shorter file keeps the verdict of its
    // name.
    if (count < 2) return verdict;

    // Checking `count` first keeps the zero-filled rest of `bytes` out of the comparison: a
    // three-byte file can match a two-byte signature but not a four-byte one.
    auto startsWith = [&](std::initializer_list<unsigned char> magic) {
        return count >= static_cast<ssize_t>(magic.size()) && std::equal(magic.begin(), magic.end(), bytes.begin());
    };
    const char* kind = nullptr;
    if (startsWith({'#', '!'})) {
        kind = "Script";
    } else if (startsWith({'M', 'Z'})) {
        kind = "Windows program";
    } else if (startsWith({0xFE, 0xED, 0xFA, 0xCE}) || startsWith({0xFE, 0xED, 0xFA, 0xCF}) ||
               startsWith({0xCE, 0xFA, 0xED, 0xFE}) || startsWith({0xCF, 0xFA, 0xED, 0xFE}) ||
               startsWith({0xCA, 0xFE, 0xBA, 0xBE}) || startsWith({0xBE, 0xBA, 0xFE, 0xCA})) {
        kind = "macOS program";
    } else if (startsWith({0x7F, 'E', 'L', 'F'})) {
        kind = "Linux program";
    }
    if (kind == nullptr) return verdict;
    return FileVerdict::suspicious(std::string(kind) + " disguised as a video");
}

}  // namespace pellora::core::FileSafety
