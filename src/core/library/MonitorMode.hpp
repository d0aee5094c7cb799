#pragma once
// Which episodes of a title are wanted when its episodes are flagged (see MonitoringRules.hpp for
// the exact rules). Stored by case name.

#include <array>
#include <string_view>

#include "base/RawValue.hpp"

namespace pellora::core {

enum class MonitorMode { all, future, firstSeason, latestSeason, pilot, specific, none, movieOnly };

}  // namespace pellora::core

namespace pellora::base {

template <>
struct RawValueNames<core::MonitorMode> {
    static constexpr std::array<std::string_view, 8> names{"all",   "future",   "firstSeason", "latestSeason",
                                                           "pilot", "specific", "none",        "movieOnly"};
};

}  // namespace pellora::base
