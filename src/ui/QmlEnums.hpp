#pragma once
// Enumerations across the QML boundary. QML reads C++ enumerators only when they begin with a
// capital letter, so each enumeration a component takes is a QML namespace (`ButtonStyle.Secondary`,
// declared beside its rules) that mirrors the rules' own enumeration value for value; `fromQml`
// turns one into the other. Any thread.

#include <type_traits>

namespace pellora::ui {

// The rules' value of a QML enumerator; a number outside `Rule`'s first to `last` reads as `fallback`.
template <typename Rule>
Rule fromQml(int value, Rule last, Rule fallback) {
    static_assert(std::is_enum_v<Rule>);
    return value >= 0 && value <= static_cast<int>(last) ? static_cast<Rule>(value) : fallback;
}

}  // namespace pellora::ui
