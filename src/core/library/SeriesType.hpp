#pragma once
// How a series numbers and names its episodes: by season and episode ("standard"), by air date
// ("daily") or with absolute numbers as well ("anime"). Stored by case name; a movie has none.

#include <array>
#include <string_view>

#include "base/RawValue.hpp"

namespace pellora::core {

enum class SeriesType { standard, daily, anime };

}  // namespace pellora::core

namespace pellora::base {

template <>
struct RawValueNames<core::SeriesType> {
    static constexpr std::array<std::string_view, 3> names{"standard", "daily", "anime"};
};

}  // namespace pellora::base
