#pragma once
// The kind of a library title: a movie or a series, stored and written to JSON as "movie" or
// "series"; any other text fails to decode.

#include <array>
#include <string_view>

#include "core/release/RawValue.hpp"

namespace pellora::core {

enum class TitleKind { movie, series };

template <>
struct RawValueNames<TitleKind> {
    static constexpr std::array<std::string_view, 2> names{"movie", "series"};
};

}  // namespace pellora::core
