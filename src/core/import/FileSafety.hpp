#pragma once
// What a completed download's file is before anything is moved or probed: a video to import, a
// subtitle, an archive, something to leave alone, or a file that is (or pretends to be) a program
// and must not be imported. Pure functions over fixed extension sets, callable from any thread.

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>

namespace pellora::core {

struct FileVerdict {
    enum class Kind { media, subtitle, archive, ignored, suspicious };

    Kind kind = Kind::ignored;
    std::string reason;  // for `suspicious`: a short phrase naming what was found

    static FileVerdict media() { return {Kind::media, {}}; }
    static FileVerdict subtitle() { return {Kind::subtitle, {}}; }
    static FileVerdict archive() { return {Kind::archive, {}}; }
    static FileVerdict ignored() { return {Kind::ignored, {}}; }
    static FileVerdict suspicious(std::string reason) { return {Kind::suspicious, std::move(reason)}; }

    friend bool operator==(const FileVerdict&, const FileVerdict&) = default;
};

namespace FileSafety {

// Lower case, without the dot; the four sets are disjoint.
const std::unordered_set<std::string>& videoExtensions();
const std::unordered_set<std::string>& subtitleExtensions();
const std::unordered_set<std::string>& archiveExtensions();
const std::unordered_set<std::string>& dangerousExtensions();

// The text after the last "." of the name, lower-cased; empty when there is none (".hidden" has none).
std::string lowercaseExtension(std::string_view fileName);

// The verdict from the name alone.
FileVerdict classify(std::string_view fileName);
// The verdict for a file on disk: the name's, and for a video name also its first bytes (at most 8).
FileVerdict inspect(const std::filesystem::path& file);

}  // namespace FileSafety

}  // namespace pellora::core
