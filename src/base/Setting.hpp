#pragma once
// A typed preference key: the key text, the type its value is read as and what a missing value
// reads as. `Setting<T>` has a default; `OptionalSetting<T>` reads as absent until something is
// stored. T is bool, double or std::string; a number may carry the range its values keep to. The
// keys themselves are in SettingKeys.hpp.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

namespace pellora::base {

enum class SettingType : std::uint8_t { boolean, number, text };

// The closed range a number preference keeps to: reads and writes are clamped into it.
struct NumberRange {
    double lowest = -std::numeric_limits<double>::infinity();
    double highest = std::numeric_limits<double>::infinity();

    constexpr double clamped(double value) const { return std::clamp(value, lowest, highest); }
    friend constexpr bool operator==(const NumberRange&, const NumberRange&) = default;
};

namespace detail {
struct NoRange {
    friend constexpr bool operator==(const NoRange&, const NoRange&) = default;
};

template <typename T>
struct SettingTraits;
template <>
struct SettingTraits<bool> {
    using Fallback = bool;
    static constexpr SettingType type = SettingType::boolean;
};
template <>
struct SettingTraits<double> {
    using Fallback = double;
    static constexpr SettingType type = SettingType::number;
};
template <>
struct SettingTraits<std::string> {
    using Fallback = std::string_view;
    static constexpr SettingType type = SettingType::text;
};
}  // namespace detail

template <typename T>
using SettingRange = std::conditional_t<std::is_same_v<T, double>, NumberRange, detail::NoRange>;

template <typename T>
struct Setting {
    using Value = T;
    std::string_view key;
    typename detail::SettingTraits<T>::Fallback fallback{};
    [[no_unique_address]] SettingRange<T> range{};
};

template <typename T>
struct OptionalSetting {
    using Value = T;
    std::string_view key;
    [[no_unique_address]] SettingRange<T> range{};
};

// A key of either kind, for code that meets a preference by its key text (the QML preference).
struct SettingInfo {
    std::string_view key;
    SettingType type = SettingType::text;
    bool hasFallback = false;
    bool flagFallback = false;
    double numberFallback = 0;
    std::string_view textFallback;
    // A number's range; the whole line for anything else.
    NumberRange range;

    template <typename T>
    constexpr SettingInfo(const Setting<T>& setting)  // NOLINT(google-explicit-constructor)
        : key(setting.key), type(detail::SettingTraits<T>::type), hasFallback(true) {
        if constexpr (std::is_same_v<T, bool>) flagFallback = setting.fallback;
        if constexpr (std::is_same_v<T, double>) {
            numberFallback = setting.fallback;
            range = setting.range;
        }
        if constexpr (std::is_same_v<T, std::string>) textFallback = setting.fallback;
    }
    template <typename T>
    constexpr SettingInfo(const OptionalSetting<T>& setting)  // NOLINT(google-explicit-constructor)
        : key(setting.key), type(detail::SettingTraits<T>::type) {
        if constexpr (std::is_same_v<T, double>) range = setting.range;
    }
};

}  // namespace pellora::base
