#pragma once
// The pure computations an import makes once the source file is probed: what the release name,
// helped by the file name, says about the release; the new file's effective resolution, quality tier
// and stored resolution; and the naming context its library path is rendered from. No state, any
// thread.

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/naming/NamingContext.hpp"
#include "core/release/ParsedRelease.hpp"
#include "core/release/QualityTier.hpp"
#include "engine/import/ImportTypes.hpp"

namespace pellora::engine {

struct FileQuality {
    std::optional<core::Resolution> resolution;  // effective: the name's, else from the picture size
    core::QualityTier tier = core::QualityTier::unknown;
};

// The release name's parse with its gaps in the technical fields filled from the file name's parse.
core::ParsedRelease releaseFacts(std::string_view releaseName, std::string_view fileName);
FileQuality fileQuality(const core::ParsedRelease& facts, const core::MediaInfo& media);
// The line count written to a media file's row: the effective resolution's, else the tier's class.
std::optional<std::int64_t> storedResolution(const FileQuality& quality);
core::NamingContext namingContext(const ImportTargetResolution& target, const core::ParsedRelease& facts,
                                  const core::MediaInfo& media, const std::filesystem::path& source);

}  // namespace pellora::engine
