/*
 * Keeps preferences in memory, answers typed reads and saves them as JSON on a background thread.
 * Reads try the command-line overlay first, then the stored values. A change updates the map under
 * a new generation number, wakes the writer and tells observers on the changing thread; the writer
 * saves a snapshot of the whole map and records the generation it covers. m_mutex guards the
 * values, m_writeMutex the writer's progress and m_observerMutex the observers; no two are held
 * together. flush() waits for the writer, and the destructor lets it finish pending changes.
 */
#include "base/Preferences.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include <fmt/format.h>
#include <openssl/evp.h>
#include <nlohmann/json.hpp>

#include "base/Files.hpp"
#include "base/Json.hpp"
#include "base/NamedThread.hpp"
#include "base/Numbers.hpp"
#include "base/XdgFolders.hpp"
#include "base/text/Text.hpp"

namespace pellora::base {

namespace {

// Data values are stored as {"data": "<base64>"} so they stay apart from strings.
constexpr const char* kDataKey = "data";

// Every started group of three bytes becomes four characters, so 4 bytes need 4 * ((4 + 2) / 3) =
// 8. EVP_EncodeBlock also writes a closing zero byte, which lands on the string's own terminator.
std::string base64Encode(const PreferenceData& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int length =
        ::EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// Gives no value for text whose length is not a multiple of four or that EVP_DecodeBlock refuses.
// "AQ==" first decodes to three bytes; its two padding characters then take two off, leaving one.
std::optional<PreferenceData> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    PreferenceData out(3 * (text.size() / 4));
    const int length = ::EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                         static_cast<int>(text.size()));
    if (length < 0) return std::nullopt;
    std::size_t size = static_cast<std::size_t>(length);
    // EVP_DecodeBlock counts padding as zero bytes.
    if (!text.empty() && text.back() == '=') --size;
    if (text.size() >= 2 && text[text.size() - 2] == '=') --size;
    out.resize(size);
    return out;
}

// Turns one JSON value into a preference value, or gives none for what has no counterpart: null,
// an array holding anything but strings, or an object other than the single-member data form. The
// constructor skips such entries and still loads the rest of the file.
std::optional<PreferenceValue> fromStored(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::boolean:
            return PreferenceValue(value.get<bool>());
        case nlohmann::json::value_t::number_integer:
            return PreferenceValue(value.get<std::int64_t>());
        case nlohmann::json::value_t::number_unsigned: {
            const auto number = value.get<std::uint64_t>();
            // The parser reports whole numbers without a minus as unsigned, so this case handles
            // ordinary positive integers too. Those above the int64 range become doubles, which
            // may round them.
            if (number > static_cast<std::uint64_t>(INT64_MAX)) return PreferenceValue(static_cast<double>(number));
            return PreferenceValue(static_cast<std::int64_t>(number));
        }
        case nlohmann::json::value_t::number_float:
            return PreferenceValue(value.get<double>());
        case nlohmann::json::value_t::string:
            return PreferenceValue(value.get<std::string>());
        case nlohmann::json::value_t::array: {
            std::vector<std::string> texts;
            for (const auto& element : value) {
                if (!element.is_string()) return std::nullopt;
                texts.push_back(element.get<std::string>());
            }
            return PreferenceValue(std::move(texts));
        }
        case nlohmann::json::value_t::object: {
            const auto data = value.find(kDataKey);
            if (value.size() != 1 || data == value.end() || !data->is_string()) return std::nullopt;
            auto bytes = base64Decode(data->get<std::string>());
            if (!bytes) return std::nullopt;
            return PreferenceValue(std::move(*bytes));
        }
        default:
            return std::nullopt;
    }
}

// The counterpart of fromStored. A null result means the value has no stored form, and persist()
// then leaves its key out of the file.
nlohmann::json toStored(const PreferenceValue& value) {
    return std::visit(
        [](const auto& v) -> nlohmann::json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, PreferenceData>) {
                return nlohmann::json::object({{kDataKey, base64Encode(v)}});
            } else if constexpr (std::is_same_v<T, double>) {
                // JSON has no infinities; such a value lives for this run only.
                if (!std::isfinite(v)) return nullptr;
                return v;
            } else {
                return v;
            }
        },
        value);
}

std::string_view trimmedBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Only `text` is folded to lower case, so `lower` must already be given in lower case.
bool equalsIgnoringCase(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        c = base::toAsciiLower(c);
        if (c != lower[i]) return false;
    }
    return true;
}

std::optional<std::int64_t> integerFromText(std::string_view text) { return parseInt64(trimmedBlanks(text)); }

std::optional<double> doubleFromText(std::string_view text) { return parseDouble(trimmedBlanks(text)); }

// Drops the fraction towards zero, so 2.9 gives 2 and -2.9 gives -2; NaN, infinities and values
// outside int64 give none.
std::optional<std::int64_t> truncated(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double whole = std::trunc(value);
    // The limits are plus and minus 2^63, both exact as doubles. The lower one is itself an int64
    // and is allowed; the upper one is one past the largest int64, so it must be refused before
    // the cast, which would be undefined.
    if (whole >= 9223372036854775808.0 || whole < -9223372036854775808.0) return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

// Shortest text that reads back as the same double, without a forced fraction: 2.0 gives "2",
// where formatShortest gives "2.0".
std::string numberText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Reads "-key value" pairs: "-a", "1", "x", "-b", "2" gives a = 1 and b = 2, with "x" skipped. The
// word after a key is taken as its value even when it starts with "-". A key at the very end has
// no value and is ignored, and the last of several equal keys wins.
std::map<std::string, std::string, std::less<>> overlayFrom(const std::vector<std::string>& arguments) {
    std::map<std::string, std::string, std::less<>> overlay;
    for (std::size_t i = 0; i + 1 < arguments.size();) {
        const std::string& argument = arguments[i];
        if (argument.size() > 1 && argument.front() == '-') {
            overlay[argument.substr(1)] = arguments[i + 1];
            i += 2;
        } else {
            ++i;
        }
    }
    return overlay;
}

// The default writer. The folder is created first because it may not exist before the first save;
// failures leave as exceptions, which persist() translates.
void writeReplacing(const std::filesystem::path& file, const std::string& content) {
    std::filesystem::create_directories(file.parent_path());
    writeFileAtomically(file, content, 0644);
}

struct StandardState {
    std::mutex mutex;
    std::shared_ptr<Preferences> preferences;
};

// A function-local static is built on first use, so this also works when called while other
// globals are still being initialised.
StandardState& standardState() {
    static StandardState state;
    return state;
}

}  // namespace

Preferences::Preferences(std::filesystem::path file, std::vector<std::string> arguments, FileWriter writer)
    : m_file(std::move(file)),
      m_overlay(overlayFrom(arguments)),
      m_writer(writer ? std::move(writer) : FileWriter(writeReplacing)) {
    std::optional<std::string> content;
    bool invalid = false;
    try {
        content = readFileIfExists(m_file);
    } catch (const FileError&) {
        // A file that exists but cannot be read is treated like one with broken content: start
        // empty and move it aside.
        invalid = true;
    }
    if (content) {
        try {
            const auto document = nlohmann::json::parse(*content);
            if (!document.is_object()) throw std::invalid_argument("not an object");
            for (const auto& item : document.items()) {
                if (auto value = fromStored(item.value())) m_values.emplace(item.key(), std::move(*value));
            }
        } catch (const std::exception&) {
            invalid = true;
            // An exception can come after some entries were already added, so these are dropped
            // too; a file is loaded as a whole document or not at all.
            m_values.clear();
        }
    }
    if (invalid) {
        std::error_code ignored;
        // Moving the file to the same name with ".invalid" added keeps its content from being
        // replaced by the next save. A failed rename is ignored so that construction still
        // succeeds with empty values.
        std::filesystem::rename(m_file, std::filesystem::path(m_file) += ".invalid", ignored);
    }
}

// Opens the user's file on the first call only. A setStandard() made before that puts another
// instance in its place without the file being read; after setStandard(nullptr) the next call
// creates a new one.
std::shared_ptr<Preferences> Preferences::standard() {
    StandardState& state = standardState();
    std::lock_guard lock(state.mutex);
    if (!state.preferences) {
        state.preferences = std::make_shared<Preferences>(currentXdgFolders().pelloraConfig() / "preferences.json");
    }
    return state.preferences;
}

void Preferences::setStandard(std::shared_ptr<Preferences> preferences) {
    StandardState& state = standardState();
    std::lock_guard lock(state.mutex);
    state.preferences = std::move(preferences);
}

std::optional<PreferenceValue> Preferences::value(std::string_view key) const {
    // The overlay is filled by the constructor and not changed by any method here, so it is read
    // without the lock. Its values are strings, whatever type the key normally has, which is why
    // the typed readers below also parse text.
    if (const auto found = m_overlay.find(key); found != m_overlay.end()) return PreferenceValue(found->second);
    std::shared_lock lock(m_mutex);
    if (const auto found = m_values.find(key); found != m_values.end()) return found->second;
    return std::nullopt;
}

// Numbers count as true unless zero. Text may be yes, no, true or false in any letter case, or a
// number, so "YES" and "2" are true and "0.0" is false; other words give no value rather than
// false.
std::optional<bool> Preferences::boolValue(std::string_view key) const {
    const auto stored = value(key);
    if (!stored) return std::nullopt;
    if (const auto* b = std::get_if<bool>(&*stored)) return *b;
    if (const auto* i = std::get_if<std::int64_t>(&*stored)) return *i != 0;
    if (const auto* d = std::get_if<double>(&*stored)) return *d != 0;
    if (const auto* text = std::get_if<std::string>(&*stored)) {
        const std::string_view word = trimmedBlanks(*text);
        if (equalsIgnoringCase(word, "yes") || equalsIgnoringCase(word, "true")) return true;
        if (equalsIgnoringCase(word, "no") || equalsIgnoringCase(word, "false")) return false;
        if (const auto number = doubleFromText(word)) return *number != 0;
    }
    return std::nullopt;
}

std::optional<std::int64_t> Preferences::intValue(std::string_view key) const {
    const auto stored = value(key);
    if (!stored) return std::nullopt;
    if (const auto* b = std::get_if<bool>(&*stored)) return *b ? 1 : 0;
    if (const auto* i = std::get_if<std::int64_t>(&*stored)) return *i;
    if (const auto* d = std::get_if<double>(&*stored)) return truncated(*d);
    if (const auto* text = std::get_if<std::string>(&*stored)) {
        // The exact integer parse comes first because a double cannot hold every integer above
        // 2^53. Only text it refuses goes through the double: "1e3" gives 1000 and "2.9" gives 2.
        if (const auto number = integerFromText(*text)) return number;
        if (const auto number = doubleFromText(*text)) return truncated(*number);
    }
    return std::nullopt;
}

std::optional<double> Preferences::doubleValue(std::string_view key) const {
    const auto stored = value(key);
    if (!stored) return std::nullopt;
    if (const auto* b = std::get_if<bool>(&*stored)) return *b ? 1.0 : 0.0;
    if (const auto* i = std::get_if<std::int64_t>(&*stored)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&*stored)) return *d;
    if (const auto* text = std::get_if<std::string>(&*stored)) return doubleFromText(*text);
    return std::nullopt;
}

std::optional<std::string> Preferences::stringValue(std::string_view key) const {
    const auto stored = value(key);
    if (!stored) return std::nullopt;
    if (const auto* text = std::get_if<std::string>(&*stored)) return *text;
    // Booleans become "1" and "0", which boolValue and intValue read back with the same meaning.
    if (const auto* b = std::get_if<bool>(&*stored)) return std::string(*b ? "1" : "0");
    if (const auto* i = std::get_if<std::int64_t>(&*stored)) return fmt::format("{}", *i);
    if (const auto* d = std::get_if<double>(&*stored)) return numberText(*d);
    return std::nullopt;
}

std::optional<std::vector<std::string>> Preferences::stringArrayValue(std::string_view key) const {
    const auto stored = value(key);
    if (!stored) return std::nullopt;
    // Lists are not converted from other types. An overlay entry for the key therefore hides a
    // stored list and gives no value; dataValue works the same way.
    if (const auto* texts = std::get_if<std::vector<std::string>>(&*stored)) return *texts;
    return std::nullopt;
}

std::optional<PreferenceData> Preferences::dataValue(std::string_view key) const {
    const auto stored = value(key);
    if (!stored) return std::nullopt;
    if (const auto* data = std::get_if<PreferenceData>(&*stored)) return *data;
    return std::nullopt;
}

// Reads through the converting getters, so the result holds the type the setting declares whatever
// type was stored, and overlay values count as well. No value means nothing was found or it could
// not be converted.
std::optional<PreferenceValue> Preferences::storedValue(const SettingInfo& setting) const {
    switch (setting.type) {
        case SettingType::boolean:
            if (const auto stored = boolValue(setting.key)) return PreferenceValue(*stored);
            break;
        case SettingType::number:
            if (const auto stored = doubleValue(setting.key)) return PreferenceValue(*stored);
            break;
        case SettingType::text:
            if (auto stored = stringValue(setting.key)) return PreferenceValue(std::move(*stored));
            break;
    }
    return std::nullopt;
}

// Unlike reading, writing converts nothing: an int64 offered for a number setting is refused,
// because only a double fits. The check runs before set(), so a refused value changes nothing and
// notifies nobody.
void Preferences::setStored(const SettingInfo& setting, PreferenceValue value) {
    const bool fits = [&] {
        switch (setting.type) {
            case SettingType::boolean:
                return std::holds_alternative<bool>(value);
            case SettingType::number:
                return std::holds_alternative<double>(value);
            case SettingType::text:
                return std::holds_alternative<std::string>(value);
        }
        return false;
    }();
    if (!fits) {
        throw PreferencesError("Pellora couldn't save your settings.",
                               fmt::format("the preference \"{}\" takes a value of another type", setting.key));
    }
    set(setting.key, std::move(value));
}

void Preferences::set(std::string_view key, PreferenceValue value) {
    std::uint64_t generation = 0;
    {
        std::unique_lock lock(m_mutex);
        const auto found = m_values.find(key);
        // Setting an equal value again causes neither a write nor a notification.
        if (found != m_values.end() && found->second == value) return;
        m_values.insert_or_assign(std::string(key), std::move(value));
        // The generation is raised under the same lock as the value, so a snapshot taken together
        // with m_generation contains every change up to that number.
        generation = ++m_generation;
    }
    // Called after m_mutex is released, since observers run inside it and may read or set
    // preferences themselves.
    changed(generation, std::string(key));
}

void Preferences::remove(std::string_view key) {
    std::uint64_t generation = 0;
    {
        std::unique_lock lock(m_mutex);
        const auto found = m_values.find(key);
        if (found == m_values.end()) return;
        m_values.erase(found);
        generation = ++m_generation;
    }
    changed(generation, std::string(key));
}

void Preferences::changed(std::uint64_t generation, const std::string& key) {
    {
        std::lock_guard lock(m_writeMutex);
        // Two threads can get here in the other order than they changed the map. If generation 5
        // arrives before 4, the maximum keeps the request at 5.
        m_requested = std::max(m_requested, generation);
        // The writer thread starts with the first change, so an instance that is only read never
        // has one. The check is under m_writeMutex, so two first changes cannot both start it.
        if (!m_writerThread.joinable()) {
            m_writerThread = startNamedThread("pellora.prefs", [this] { writeLoop(); });
        }
    }
    m_writeWanted.notify_one();
    notify(key);
}

// Runs on the writer thread until the destructor asks it to stop. Changes made while a write is
// under way are gathered into the next one, so several quick calls to set() may cost a single
// write.
void Preferences::writeLoop() {
    std::unique_lock lock(m_writeMutex);
    for (;;) {
        m_writeWanted.wait(lock, [this] { return m_requested > m_written || m_stopping; });
        // A stop request alone does not end the loop while a change is pending; that change is
        // written first.
        if (m_requested <= m_written) return;  // stopping with nothing left to write
        // Released during the slow file work so that changed() is not held up by the disk.
        lock.unlock();
        Values snapshot;
        std::uint64_t generation = 0;
        {
            std::shared_lock values(m_mutex);
            // Values and generation are copied under one lock so that they match. The snapshot may
            // already hold generation 6 while only 5 was requested; m_written then becomes 6, and
            // the late request for 6 needs no further write.
            snapshot = m_values;
            generation = m_generation;
        }
        std::exception_ptr failure;
        std::optional<PreferencesError> news;
        try {
            persist(snapshot);
        } catch (const PreferencesError& error) {
            failure = std::current_exception();
            news = error;
        } catch (...) {
            failure = std::current_exception();
            news = PreferencesError("Pellora couldn't save your settings.", "the preferences file couldn't be written");
        }
        lock.lock();
        // A flush() that sees this write done must find its failure already told.
        if (news && m_writeFailure == nullptr) {
            lock.unlock();
            notifyFailure(*news);
            lock.lock();
        }
        // Advances after a failed write too, so flush() returns with the error instead of waiting
        // on. Nothing is retried until the next change, which writes the whole map again.
        m_written = generation;
        m_writeFailure = failure;
        m_writeDone.notify_all();
    }
}

void Preferences::flush() {
    std::unique_lock lock(m_writeMutex);
    // The target is fixed on entry, so changes made by other threads during the wait do not
    // prolong it.
    const std::uint64_t target = m_requested;
    m_writeDone.wait(lock, [&] { return m_written >= target; });
    // The failure belongs to the latest write and is kept, so each flush() throws it again until a
    // write succeeds.
    if (m_writeFailure) std::rethrow_exception(m_writeFailure);
}

Preferences::~Preferences() {
    {
        std::lock_guard lock(m_writeMutex);
        // Set under the mutex so that the writer cannot miss it between testing its condition and
        // going to sleep.
        m_stopping = true;
    }
    m_writeWanted.notify_one();
    // Waits until pending changes are written. A failure at this point reaches only the failure
    // observers, as nothing is thrown from here.
    if (m_writerThread.joinable()) m_writerThread.join();
}

// Writes the snapshot as one JSON object. File errors become PreferencesError with a message for
// the user; other exceptions pass through and are wrapped by writeLoop().
void Preferences::persist(const Values& snapshot) {
    nlohmann::json document = nlohmann::json::object();
    for (const auto& [key, value] : snapshot) {
        nlohmann::json stored = toStored(value);
        if (!stored.is_null()) document[key] = std::move(stored);
    }
    try {
        m_writer(m_file, dumpJson(document) + "\n");
    } catch (const FileError& error) {
        throw PreferencesError("Pellora couldn't save your settings.", error.technicalDetail());
    } catch (const std::filesystem::filesystem_error& error) {
        throw PreferencesError("Pellora couldn't save your settings.", error.what());
    }
}

Preferences::ObserverToken Preferences::addObserver(Observer observer) {
    std::lock_guard lock(m_observerMutex);
    // Both kinds of observer draw from one counter, so an id occurs in only one of the two maps
    // and removeObserver() can erase it from both without knowing the kind.
    const std::uint64_t id = m_nextObserver++;
    m_observers.emplace(id, std::make_shared<const Observer>(std::move(observer)));
    return ObserverToken{id};
}

Preferences::ObserverToken Preferences::addFailureObserver(FailureObserver observer) {
    std::lock_guard lock(m_observerMutex);
    const std::uint64_t id = m_nextObserver++;
    m_failureObservers.emplace(id, std::make_shared<const FailureObserver>(std::move(observer)));
    return ObserverToken{id};
}

// A notification already under way holds its own reference, so an observer may still be called
// once after its removal. What it captures must stay valid for that call.
void Preferences::removeObserver(ObserverToken token) {
    std::lock_guard lock(m_observerMutex);
    m_observers.erase(token.id);
    m_failureObservers.erase(token.id);
}

void Preferences::removeLeftovers() { removeAtomicWriteLeftovers(m_file); }

void Preferences::notifyFailure(const PreferencesError& error) {
    // Copies the list and calls the observers without the lock, so that one of them can add or
    // remove observers without a deadlock.
    std::vector<std::shared_ptr<const FailureObserver>> observers;
    {
        std::lock_guard lock(m_observerMutex);
        for (const auto& [id, observer] : m_failureObservers) observers.push_back(observer);
    }
    for (const auto& observer : observers) (*observer)(error);
}

// Runs on the thread that made the change, possibly before the change is on disk. Concurrent
// changes can notify at the same time, so observers must cope with overlapping calls, and should
// read the current value by key, as only the key is passed.
void Preferences::notify(const std::string& key) {
    std::vector<std::shared_ptr<const Observer>> observers;
    {
        std::lock_guard lock(m_observerMutex);
        observers.reserve(m_observers.size());
        for (const auto& [id, observer] : m_observers) observers.push_back(observer);
    }
    for (const auto& observer : observers) (*observer)(key);
}

}  // namespace pellora::base
