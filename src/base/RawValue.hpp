#pragma once
// Text raw values of closed enumerations: every case has exactly one written form, used wherever the
// value is stored, exchanged or put into JSON. An enumeration opts in by specialising RawValueNames with
// its names in declaration order (the enumerators must count up from 0).

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace pellora::base {

template <class E>
struct RawValueNames;  // specialise: static constexpr std::array<std::string_view, N> names{...};

template <class E>
concept TextRawValued = requires {
    RawValueNames<E>::names;
};

template <TextRawValued E>
constexpr std::string_view rawValue(E value) {
    return RawValueNames<E>::names[static_cast<std::size_t>(value)];
}

// The case whose raw value equals the text exactly (case-sensitive, no trimming); nothing otherwise.
template <TextRawValued E>
constexpr std::optional<E> fromRawValue(std::string_view text) {
    const auto& names = RawValueNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == text) return static_cast<E>(i);
    }
    return std::nullopt;
}

// Every case in declaration order.
template <TextRawValued E>
constexpr auto allCases() {
    constexpr std::size_t n = RawValueNames<E>::names.size();
    std::array<E, n> cases{};
    for (std::size_t i = 0; i < n; ++i) cases[i] = static_cast<E>(i);
    return cases;
}

}  // namespace pellora::base
