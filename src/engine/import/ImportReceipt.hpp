#pragma once
// The JSON texts of an import receipt (table `importReceipt`): the previous state an undo restores,
// and the list of files the import moved to the Trash. Compact UTF-8 JSON; UUIDs upper-case text,
// dates seconds since 2001-01-01 00:00:00 UTC, file locations file URLs. Reading is strict: a
// missing key, a wrong type or a text that is no file URL fails with base::JsonError.

#include <string>
#include <string_view>
#include <vector>

#include "engine/import/ImportTypes.hpp"

namespace pellora::engine {

std::string previousStateJSON(const PreviousState& state);
PreviousState decodePreviousState(std::string_view text);
std::string trashedPathsJSON(const std::vector<core::TrashedFile>& trashed);

}  // namespace pellora::engine
