#pragma once
// What the two halves of importing one file hand each other; internal to the importer.

#include <filesystem>
#include <string>

#include "engine/import/ImportCoordinator.hpp"

namespace pellora::engine {

struct ImportCoordinator::Admitted {
    std::filesystem::path source;  // resolved inside the download
    std::string sourceKey;         // the info hash, ":" and the source path
    ImportTargetResolution target;
};

}  // namespace pellora::engine
