/*
 * Finds the data folder by building a list of candidates and taking the first with a "Resources"
 * directory; file system errors are read from error codes, so a failed check moves on to the next
 * candidate.
 */
#include "app/services/ResourceBundle.hpp"

#include <system_error>

namespace pellora::app {

std::vector<std::filesystem::path> resourceBundleCandidates() {
    std::vector<std::filesystem::path> candidates;
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && !executable.empty()) {
        const auto folder = executable.parent_path();
        candidates.push_back(folder);
        // An executable at /usr/bin/pellora gives /usr/bin, then /usr/share/pellora.
        candidates.push_back(folder.parent_path() / "share" / "pellora");
    }
    candidates.emplace_back(PELLORA_BUILD_RESOURCE_BUNDLE);
    return candidates;
}

std::optional<std::filesystem::path> resourceBundle() {
    for (const auto& candidate : resourceBundleCandidates()) {
        std::error_code error;
        if (std::filesystem::is_directory(candidate / "Resources", error)) return candidate;
    }
    return std::nullopt;
}

}  // namespace pellora::app
