/*
 * Works out which container a release's video comes in, from the tokens parsed out of its name or
 * from the file list in torrent metadata. The name route compares the container token as it
 * stands; the file route lower-cases each extension, notes which kinds occur, and picks one by
 * fixed precedence after reading the whole list. No state is kept between calls, and neither route
 * returns storedArchive: archives are reported as compressedArchive.
 */
#include "core/decisions/ContainerKind.hpp"

#include "base/text/Text.hpp"

namespace pellora::core {
namespace {

std::string lowerExtension(std::string_view path) {
    const auto slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    // The directory is cut off first so that a dot in a folder name is not taken for an extension:
    // "Show.mkv/readme" gives an empty text.
    if (dot == std::string_view::npos) return {};
    std::string ext(name.substr(dot + 1));
    for (char& c : ext) c = base::toAsciiLower(c);
    return ext;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

ContainerKind guessContainerKind(const ParsedRelease& parsed) {
    if (parsed.container) {
        const std::string& c = *parsed.container;
        if (c == "mp4" || c == "m4v") return ContainerKind::mp4;
        if (c == "mkv" || c == "webm") return ContainerKind::mkv;
        if (c == "avi") return ContainerKind::avi;
        if (c == "ts" || c == "m2ts") return ContainerKind::transportStream;
        if (c == "rar" || c == "zip" || c == "7z" || c == "r00") return ContainerKind::compressedArchive;
    }
    // Also reached when a container token is present but not listed above, so the archive flag
    // still decides then.
    return parsed.flags.contains(ReleaseFlag::archive) ? ContainerKind::compressedArchive : ContainerKind::unknown;
}

ContainerKind containerKindFromMetadataFiles(const std::vector<std::string>& files) {
    bool mp4 = false, mkv = false, avi = false, ts = false, otherVideo = false, archive = false;
    for (const std::string& file : files) {
        const std::string ext = lowerExtension(file);
        if (ext == "mp4" || ext == "m4v")
            mp4 = true;
        else if (ext == "mkv" || ext == "webm")
            mkv = true;
        else if (ext == "avi" || ext == "divx")
            avi = true;
        else if (ext == "ts" || ext == "m2ts")
            ts = true;
        else if (ext == "mpg" || ext == "mpeg" || ext == "mov" || ext == "wmv" || ext == "vob")
            otherVideo = true;
        else if (ext == "rar" || ext == "zip" || ext == "7z" || ext == "001" ||
                 (ext.size() == 3 && ext[0] == 'r' && isDigit(ext[1]) && isDigit(ext[2])))
            archive = true;
    }
    // The order of these tests is the precedence, whatever the order of the list: "a.r00",
    // "b.MKV", "c.mp4" gives mp4.
    if (mp4) return ContainerKind::mp4;
    if (mkv) return ContainerKind::mkv;
    if (avi) return ContainerKind::avi;
    if (ts) return ContainerKind::transportStream;
    if (otherVideo) return ContainerKind::other;
    if (archive) return ContainerKind::compressedArchive;
    return ContainerKind::unknown;
}

}  // namespace pellora::core
