#pragma once
// The kind of file a release will deliver its video in, as far as it can be told before downloading:
// a video container, or an archive that must be read or unpacked while playing. Plain value.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/RawValue.hpp"
#include "core/release/ParsedRelease.hpp"

namespace pellora::core {

enum class ContainerKind : std::uint8_t {
    mp4,
    mkv,
    avi,
    transportStream,
    other,
    unknown,
    storedArchive,
    compressedArchive
};

}  // namespace pellora::core

namespace pellora::base {

template <>
struct RawValueNames<core::ContainerKind> {
    static constexpr std::array<std::string_view, 8> names{"mp4",   "mkv",     "avi",           "transportStream",
                                                           "other", "unknown", "storedArchive", "compressedArchive"};
};

}  // namespace pellora::base

namespace pellora::core {

// The guess from the container token of the release name (exact text) and its archive flag.
ContainerKind guessContainerKind(const ParsedRelease& parsed);
// The guess from the file names the torrent metadata lists: a real video file wins over archives.
ContainerKind containerKindFromMetadataFiles(const std::vector<std::string>& files);

}  // namespace pellora::core
