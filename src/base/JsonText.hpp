#pragma once
// Pieces of JSON text for writers that put out text directly, without building a document first,
// written exactly as a document's text (dumpJson) writes them.

#include <string>
#include <string_view>

namespace pellora::base {

// Appends `value` as a JSON string; invalid UTF-8 is replaced by U+FFFD, as dumpJson does.
void appendJsonString(std::string& out, std::string_view value);

}  // namespace pellora::base
