#pragma once
// From when a monitored movie without a file counts as available for automatic search: once it is
// announced, in cinemas, released, or out digitally. Stored by case name; a title without a value
// behaves as `released`.

#include <array>
#include <string_view>

#include "base/RawValue.hpp"

namespace pellora::core {

enum class MinimumAvailability { announced, inCinemas, released, digital };

}  // namespace pellora::core

namespace pellora::base {

template <>
struct RawValueNames<core::MinimumAvailability> {
    static constexpr std::array<std::string_view, 4> names{"announced", "inCinemas", "released", "digital"};
};

}  // namespace pellora::base
