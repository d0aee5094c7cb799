#pragma once
// Where the application's own data files live (the metadata fixtures under "Resources/TMDB"): the
// folder that holds "Resources", found beside the executable, in the installed share folder, or
// in the build tree during development. Any thread.

#include <filesystem>
#include <optional>
#include <vector>

namespace pellora::app {

// The first of the candidate folders (resourceBundleCandidates) that holds a "Resources" folder;
// none when no candidate does.
std::optional<std::filesystem::path> resourceBundle();

// In search order: the executable's folder, "../share/pellora" beside it, then the build tree's
// copy of the resources.
std::vector<std::filesystem::path> resourceBundleCandidates();

}  // namespace pellora::app
