#pragma once
// Enumerations stored and exchanged by their case name. Specialise EnumNames<E> with the names in
// case order (`static constexpr std::array names{...}`, indexed by the enumerator's value); then
// enumName, enumFromName and the column codec work for E. Lookup is exact: letter case matters and
// nothing is trimmed.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace pellora::core {

template <class E>
struct EnumNames;

template <class E, class = void>
inline constexpr bool HasEnumNamesImpl = false;
template <class E>
inline constexpr bool HasEnumNamesImpl<E, std::void_t<decltype(EnumNames<E>::names)>> = true;
template <class E>
inline constexpr bool HasEnumNames = HasEnumNamesImpl<E>;

template <class E>
constexpr std::string_view enumName(E value) {
    return EnumNames<E>::names[static_cast<std::size_t>(value)];
}

template <class E>
constexpr std::optional<E> enumFromName(std::string_view name) {
    const auto& names = EnumNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            return static_cast<E>(i);
        }
    }
    return std::nullopt;
}

// Every case in declaration order.
template <class E>
constexpr auto enumAllCases() {
    constexpr std::size_t n = EnumNames<E>::names.size();
    std::array<E, n> cases{};
    for (std::size_t i = 0; i < n; ++i) {
        cases[i] = static_cast<E>(i);
    }
    return cases;
}

}  // namespace pellora::core
