#pragma once
// A rendered relative path: folder names, then the file name with its extension, and sentences about
// what had to be shortened to fit the length limit. A plain value.

#include <cstdint>
#include <string>
#include <vector>

namespace pellora::core {

struct RenderedName {
    std::vector<std::string> components;  // folders first, the file name last; never empty
    std::vector<std::string> warnings;    // without repeats, in the order first made

    std::vector<std::string> folders() const;
    std::string fileName() const;
    std::string relativePath() const;

    friend bool operator==(const RenderedName&, const RenderedName&) = default;
};

}  // namespace pellora::core
