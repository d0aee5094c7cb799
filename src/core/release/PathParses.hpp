#pragma once
// Parses of many paths that share folders (one torrent's file list): each folder's context is read
// once and kept, so a deep tree costs one pass over its folders. Its parses equal
// ReleaseParser::parseFileName's. One owner at a time; not for concurrent use.

#include <memory>
#include <string_view>

#include "core/release/ParsedRelease.hpp"

namespace pellora::core::ReleaseParser {

class PathParses {
public:
    PathParses();
    ~PathParses();
    PathParses(const PathParses&) = delete;
    PathParses& operator=(const PathParses&) = delete;

    ParsedRelease parseFileName(std::string_view path);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace pellora::core::ReleaseParser
