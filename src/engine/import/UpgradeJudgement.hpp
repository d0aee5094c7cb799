#pragma once
// Which library files a new file would replace. The rule is all or nothing and only the quality
// tier decides (a tie never replaces); the caller refuses the import unless every existing file is
// replaced. Pure apart from `existingFiles`, which is the body of one read transaction.

#include <optional>
#include <vector>

#include "core/records/db/SqlConnection.hpp"
#include "core/release/QualityProfileConfig.hpp"
#include "core/release/QualityTier.hpp"
#include "engine/import/ImportTypes.hpp"

namespace pellora::engine {

// The title's files, with their episode links; for a series only files sharing an episode with the target.
std::vector<PreviousFile> existingFiles(core::SqlConnection& connection, const ImportTargetResolution& target);

// The tier of a stored file, from its quality name with its stored resolution, source and codec laid over.
core::QualityTier storedTier(const core::MediaFile& file);

// The existing files that a new file of `newTier` replaces, in their order; judged with the
// title's profile when there is one.
std::vector<PreviousFile> replaceableFiles(const std::vector<PreviousFile>& existing,
                                           const ImportTargetResolution& target, core::QualityTier newTier,
                                           const std::optional<core::QualityProfileConfig>& profile);

}  // namespace pellora::engine
