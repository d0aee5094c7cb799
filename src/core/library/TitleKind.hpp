#pragma once
// The kind of a library title: a movie or a series, stored and written to JSON as "movie" or
// "series"; any other text fails to decode.

#include <array>
#include <string_view>

#include "base/RawValue.hpp"

namespace pellora::core {

enum class TitleKind { movie, series };

}  // namespace pellora::core

namespace pellora::base {

template <>
struct RawValueNames<core::TitleKind> {
    static constexpr std::array<std::string_view, 2> names{"movie", "series"};
};

}  // namespace pellora::base
