#pragma once
// A typed preference key: the key text, the type its value is read as and what a missing value
// reads as. `Setting<T>` has a default; `OptionalSetting<T>` reads as absent until something is
// stored. T is bool, double or std::string. The keys themselves are in SettingKeys.hpp.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace pellora::base {

enum class SettingType : std::uint8_t { boolean, number, text };

namespace detail {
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
struct Setting {
    using Value = T;
    std::string_view key;
    typename detail::SettingTraits<T>::Fallback fallback{};
};

template <typename T>
struct OptionalSetting {
    using Value = T;
    std::string_view key;
};

// A key of either kind, for code that meets a preference by its key text (the QML preference).
struct SettingInfo {
    std::string_view key;
    SettingType type = SettingType::text;
    bool hasFallback = false;
    bool flagFallback = false;
    double numberFallback = 0;
    std::string_view textFallback;

    template <typename T>
    constexpr SettingInfo(const Setting<T>& setting)  // NOLINT(google-explicit-constructor)
        : key(setting.key), type(detail::SettingTraits<T>::type), hasFallback(true) {
        if constexpr (std::is_same_v<T, bool>) flagFallback = setting.fallback;
        if constexpr (std::is_same_v<T, double>) numberFallback = setting.fallback;
        if constexpr (std::is_same_v<T, std::string>) textFallback = setting.fallback;
    }
    template <typename T>
    constexpr SettingInfo(const OptionalSetting<T>& setting)  // NOLINT(google-explicit-constructor)
        : key(setting.key), type(detail::SettingTraits<T>::type) {}
};

}  // namespace pellora::base
