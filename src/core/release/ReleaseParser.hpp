#pragma once
// Turns a release title, as an indexer reports it, or the path of a file inside a download into a
// ParsedRelease. Pure functions over values: callable from any thread at once; their tables are built
// once on first use and only read afterwards. No input makes them fail.

#include <string>
#include <string_view>

#include "core/release/ParsedRelease.hpp"

namespace pellora::core::ReleaseParser {

// A name that holds "/" is read as a path (folders fill what the file name lacks); any other as one name.
ParsedRelease parse(std::string_view name);

// Always a path: split at "/" and "\".
ParsedRelease parseFileName(std::string_view path);

// The one comparison key of titles: lower case, words of letters and numbers of any script separated by
// single spaces, apostrophes and dots dropped, "&" read as "and". NFC, so canonically equivalent titles
// give byte-equal keys.
std::string normalizeTitle(std::string_view title);

// The name pipeline for one name; `lenient` lets a bare number be read as an episode.
ParsedRelease parseName(std::string_view name, bool lenient);

}  // namespace pellora::core::ReleaseParser
