#pragma once
// The product's name and tagline, shared by the whole application.

#include <string_view>

namespace pellora::core::AppInfo {

inline constexpr std::string_view name = "Pellora";
inline constexpr std::string_view tagline = "Find it. Press play. It's already downloading.";

}  // namespace pellora::core::AppInfo
