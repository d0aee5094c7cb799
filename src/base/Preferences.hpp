#pragma once
// The user-defaults store: typed preference values kept in a JSON file under the XDG config folder,
// with a one-run overlay from the command line ("-key value") that wins over stored values.
//
// Thread-safe: reads may come from any thread at any time; changes are serialised. Observers are
// called on the thread that made the change, after the store's locks are released, so they may read
// or change preferences themselves. An observer may still run once after removeObserver() when a
// change on another thread had already picked it up: capture weak references.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/Error.hpp"
#include "base/Setting.hpp"

namespace pellora::base {

class PreferencesError : public Error {
public:
    using Error::Error;
};

using PreferenceData = std::vector<std::uint8_t>;
using PreferenceValue = std::variant<bool, std::int64_t, double, std::string, std::vector<std::string>, PreferenceData>;

class Preferences {
public:
    struct ObserverToken {
        std::uint64_t id = 0;
        friend bool operator==(const ObserverToken&, const ObserverToken&) = default;
    };
    // Receives the key that changed.
    using Observer = std::function<void(const std::string& key)>;

    // Loads `file`; a missing file is an empty store, and an unreadable or malformed one is moved
    // aside to "<file>.invalid" and replaced by an empty store, so a bad file is never lost.
    // `arguments` are the program's arguments without the program name; every "-key value" pair
    // among them sets key to the text value for this run only.
    explicit Preferences(std::filesystem::path file, std::vector<std::string> arguments = {});

    // The process-wide store: the one installed with setStandard(), else one created on first use
    // at currentXdgFolders().pelloraConfig() / "preferences.json" without an overlay.
    static std::shared_ptr<Preferences> standard();
    static void setStandard(std::shared_ptr<Preferences> preferences);

    // The raw value, overlay first.
    std::optional<PreferenceValue> value(std::string_view key) const;
    bool contains(std::string_view key) const { return value(key).has_value(); }

    // Typed reads with the user-defaults coercions; absent when the key is missing or its value
    // can't be read as that type.
    // Booleans: "YES"/"NO" and "true"/"false" in any case, numbers and number texts (non-zero is true).
    std::optional<bool> boolValue(std::string_view key) const;
    // Integers: whole numbers, Booleans as 0/1, fractions truncated, texts of numbers.
    std::optional<std::int64_t> intValue(std::string_view key) const;
    // Doubles: numbers, Booleans as 0/1, texts of finite numbers (C locale).
    std::optional<double> doubleValue(std::string_view key) const;
    // Texts: strings, and numbers written out ("1.5"); Booleans as "1"/"0".
    std::optional<std::string> stringValue(std::string_view key) const;
    std::optional<std::vector<std::string>> stringArrayValue(std::string_view key) const;
    std::optional<PreferenceData> dataValue(std::string_view key) const;

    bool boolValue(std::string_view key, bool fallback) const { return boolValue(key).value_or(fallback); }
    double doubleValue(std::string_view key, double fallback) const { return doubleValue(key).value_or(fallback); }

    // Stores the value and writes the file atomically. When the file can't be written the new value
    // still holds for this run and PreferencesError is thrown. Observers hear of real changes only.
    void set(std::string_view key, PreferenceValue value);
    void remove(std::string_view key);

    // Typed access through the key table (SettingKeys.hpp): a missing or unreadable value reads as
    // the setting's default, or as absent for an optional one.
    template <typename T>
    T value(const Setting<T>& setting) const {
        if (auto stored = typedValue<T>(setting.key)) return std::move(*stored);
        return T(setting.fallback);
    }
    template <typename T>
    std::optional<T> value(const OptionalSetting<T>& setting) const {
        return typedValue<T>(setting.key);
    }
    template <typename T>
    void set(const Setting<T>& setting, std::type_identity_t<T> value) {
        set(setting.key, PreferenceValue(std::move(value)));
    }
    template <typename T>
    void set(const OptionalSetting<T>& setting, std::type_identity_t<T> value) {
        set(setting.key, PreferenceValue(std::move(value)));
    }
    template <typename T>
    void remove(const Setting<T>& setting) {
        remove(setting.key);
    }
    template <typename T>
    void remove(const OptionalSetting<T>& setting) {
        remove(setting.key);
    }

    ObserverToken addObserver(Observer observer);
    void removeObserver(ObserverToken token);

    const std::filesystem::path& file() const noexcept { return m_file; }

private:
    template <typename T>
    std::optional<T> typedValue(std::string_view key) const {
        if constexpr (std::is_same_v<T, bool>) return boolValue(key);
        if constexpr (std::is_same_v<T, double>) return doubleValue(key);
        if constexpr (std::is_same_v<T, std::string>) return stringValue(key);
    }

    void persist(const std::map<std::string, PreferenceValue, std::less<>>& snapshot);
    void notify(const std::string& key);

    const std::filesystem::path m_file;
    std::map<std::string, std::string, std::less<>> m_overlay;  // fixed after construction

    mutable std::shared_mutex m_mutex;
    std::map<std::string, PreferenceValue, std::less<>> m_values;

    std::mutex m_writeMutex;  // keeps file writes in the order of the changes

    std::mutex m_observerMutex;
    std::uint64_t m_nextObserver = 1;
    std::map<std::uint64_t, std::shared_ptr<const Observer>> m_observers;
};

}  // namespace pellora::base
