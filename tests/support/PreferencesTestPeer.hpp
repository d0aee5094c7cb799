#pragma once
// The store's raw reads and writes by key text, for the tests of the store itself: the coercions
// of any key, and values of a type the table would refuse.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Preferences.hpp"

namespace pellora::base {

struct PreferencesTestPeer {
    const Preferences& store;

    std::optional<PreferenceValue> value(std::string_view key) const { return store.value(key); }
    bool contains(std::string_view key) const { return store.value(key).has_value(); }
    std::optional<bool> boolValue(std::string_view key) const { return store.boolValue(key); }
    bool boolValue(std::string_view key, bool fallback) const { return store.boolValue(key, fallback); }
    std::optional<std::int64_t> intValue(std::string_view key) const { return store.intValue(key); }
    std::optional<double> doubleValue(std::string_view key) const { return store.doubleValue(key); }
    double doubleValue(std::string_view key, double fallback) const { return store.doubleValue(key, fallback); }
    std::optional<std::string> stringValue(std::string_view key) const { return store.stringValue(key); }
    std::optional<std::vector<std::string>> stringArrayValue(std::string_view key) const {
        return store.stringArrayValue(key);
    }
    std::optional<PreferenceData> dataValue(std::string_view key) const { return store.dataValue(key); }

    static void set(Preferences& store, std::string_view key, PreferenceValue value) {
        store.set(key, std::move(value));
    }
    static void remove(Preferences& store, std::string_view key) { store.remove(key); }
};

}  // namespace pellora::base
