#pragma once
// The program's version, the one the build declares (the project version in CMakeLists.txt): the
// user agent, `--version`, the AppStream release and the package all carry it. Any thread.

#include <string_view>

namespace pellora::base {

// "0.1.0": major, minor and patch, as the build's project version writes them.
std::string_view applicationVersion();

}  // namespace pellora::base
