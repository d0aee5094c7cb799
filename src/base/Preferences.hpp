#pragma once
// The user-defaults store: typed preference values kept in a JSON file under the XDG config folder,
// with a one-run overlay from the command line ("-key value") that wins over stored values.
//
// Thread-safe: reads may come from any thread at any time and always see the latest change; changes
// are serialised. The file is written by a thread of the store's own, so a change never waits on the
// disk: changes made while a write is under way are coalesced into the next one (the latest value
// wins), every write replaces the whole file atomically, and flush() or destruction waits until the
// file holds every change. Observers are called on the thread that made the change, after the
// store's locks are released, so they may read or change preferences themselves. An observer may
// still run once after removeObserver() when a change on another thread had already picked it up:
// capture weak references. A write that fails is tried again at the next change; the failure
// observers hear of it once, when writes start failing, not at every change.

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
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
    // Receives the failure of a write when the write before it succeeded (or it is the first), on the
    // store's writer thread.
    using FailureObserver = std::function<void(const PreferencesError& error)>;
    // Puts the whole file's new content in place; throws FileError or filesystem_error. The default
    // creates the folder and replaces the file atomically.
    using FileWriter = std::function<void(const std::filesystem::path& file, const std::string& content)>;

    // Loads `file`; a missing file is an empty store, and an unreadable or malformed one is moved
    // aside to "<file>.invalid" and replaced by an empty store, so a bad file is never lost.
    // `arguments` are the program's arguments without the program name; every "-key value" pair
    // among them sets key to the text value for this run only.
    explicit Preferences(std::filesystem::path file, std::vector<std::string> arguments = {}, FileWriter writer = {});
    // Waits for the file to hold every change made so far.
    ~Preferences();
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    // The process-wide store: the one installed with setStandard(), else one created on first use
    // at currentXdgFolders().pelloraConfig() / "preferences.json" without an overlay.
    static std::shared_ptr<Preferences> standard();
    static void setStandard(std::shared_ptr<Preferences> preferences);

    // Waits until the file holds every change made before the call (the application calls it at
    // quit). When the last write failed, the values still hold for this run and PreferencesError is
    // thrown; the next change tries again.
    void flush();

    // Typed access through the key table (SettingKeys.hpp), the only access there is: a missing or
    // unreadable value reads as the setting's default, or as absent for an optional one. A number's
    // range is for the code that offers its values (the store keeps what it is given).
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

    // The same for a key met by its text (the QML preference finds its entry with findSetting):
    // the stored value read as the entry's type, absent when missing or unreadable; a write stores
    // a value of the entry's type and throws PreferencesError for a value of another type.
    std::optional<PreferenceValue> storedValue(const SettingInfo& setting) const;
    void setStored(const SettingInfo& setting, PreferenceValue value);
    void removeStored(const SettingInfo& setting) { remove(setting.key); }
    // Whether anything is stored under the key (a default is not).
    bool contains(const SettingInfo& setting) const { return value(setting.key).has_value(); }

    ObserverToken addObserver(Observer observer);
    ObserverToken addFailureObserver(FailureObserver observer);
    // Removes an observer of either kind.
    void removeObserver(ObserverToken token);

    // Removes the temporary files a write interrupted by a crash left beside the file. Only the
    // process that owns the profile calls it: another's write under way would lose its file.
    void removeLeftovers();

    const std::filesystem::path& file() const noexcept { return m_file; }

private:
    // The raw reads and writes by key text, private so that no key outside the table is read or
    // written: the typed access above goes through them, and the store's own tests reach them
    // through PreferencesTestPeer.
    friend struct PreferencesTestPeer;

    // The raw value, overlay first.
    std::optional<PreferenceValue> value(std::string_view key) const;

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

    // Stores the value at once and hands the file's write to the store's writer. Observers hear of
    // real changes only.
    void set(std::string_view key, PreferenceValue value);
    void remove(std::string_view key);

    template <typename T>
    std::optional<T> typedValue(std::string_view key) const {
        if constexpr (std::is_same_v<T, bool>) return boolValue(key);
        if constexpr (std::is_same_v<T, double>) return doubleValue(key);
        if constexpr (std::is_same_v<T, std::string>) return stringValue(key);
    }

    using Values = std::map<std::string, PreferenceValue, std::less<>>;

    void changed(std::uint64_t generation, const std::string& key);
    void persist(const Values& snapshot);
    void writeLoop();
    void notify(const std::string& key);
    void notifyFailure(const PreferencesError& error);

    const std::filesystem::path m_file;
    std::map<std::string, std::string, std::less<>> m_overlay;  // fixed after construction

    const FileWriter m_writer;

    mutable std::shared_mutex m_mutex;
    Values m_values;
    std::uint64_t m_generation = 0;  // counts the changes to m_values

    // The writer thread's hand-over: the generation asked for, the one on disk (or last tried).
    std::mutex m_writeMutex;
    std::condition_variable m_writeWanted;
    std::condition_variable m_writeDone;
    std::uint64_t m_requested = 0;
    std::uint64_t m_written = 0;
    std::exception_ptr m_writeFailure;
    bool m_stopping = false;
    std::thread m_writerThread;  // started with the first change

    std::mutex m_observerMutex;
    std::uint64_t m_nextObserver = 1;
    std::map<std::uint64_t, std::shared_ptr<const Observer>> m_observers;
    std::map<std::uint64_t, std::shared_ptr<const FailureObserver>> m_failureObservers;
};

}  // namespace pellora::base
