#pragma once
// Strict JSON reading and canonical writing on top of nlohmann-json.
//
// JsonReader reads one value and names the key path of every problem ("indexers[2].baseURL"): a value
// of the wrong type, an integer with a fraction, a number outside the int64 range, a null where a
// value is required and a missing required member are errors, and nothing is ever defaulted.
// JsonWriter builds a value; text comes out compact with object keys sorted (byte order).
//
// Record types plug in with two free functions found by argument-dependent lookup:
//     void readJson(const base::JsonReader& in, Indexer& out) {
//         out.name = in.required<std::string>("name");
//         out.flareSolverrURL = in.optional<std::string>("flareSolverrURL");
//     }
//     void writeJson(base::JsonWriter& out, const Indexer& value) {
//         out.member("name", value.name);
//         out.optionalMember("flareSolverrURL", value.flareSolverrURL);
//     }
// after which fromJsonText<Indexer>(text), toJsonText(indexer), vectors, maps and optionals of it
// all work. Readers and writers are views: they must not outlive the document they point into.

#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/Error.hpp"

namespace pellora::base {

class JsonError : public Error {
public:
    // `path` is the key path of the offending value, empty for the top level or for text that
    // does not parse.
    JsonError(std::string path, std::string userMessage, std::string technicalDetail = {});
    const std::string& path() const noexcept { return m_path; }

private:
    std::string m_path;
};

namespace detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsStringMap : std::false_type {};
template <class T, class C, class A>
struct IsStringMap<std::map<std::string, T, C, A>> : std::true_type {};
}  // namespace detail

class JsonReader {
public:
    explicit JsonReader(const nlohmann::json& value, std::string path = {});

    // The key path of this value; empty for the top level.
    const std::string& path() const noexcept { return m_path; }

    bool isNull() const;
    bool isObject() const;
    bool isArray() const;

    bool readBool() const;
    std::int64_t readInt64() const;  // a whole number within int64 (1e3 and 2.0 count as whole)
    double readDouble() const;       // any number
    std::string readString() const;

    // Object members. A member that is null counts as absent for optional reads; for required
    // reads the null reaches the type check and fails there.
    bool hasMember(std::string_view key) const;                            // present and not null
    JsonReader member(std::string_view key) const;                         // fails when the key is missing
    std::optional<JsonReader> optionalMember(std::string_view key) const;  // absent or null: none
    std::vector<std::string> memberNames() const;                          // fails unless an object; sorted

    // Array elements; fails unless this is an array.
    std::vector<JsonReader> elements() const;

    // The value as T: bool, integers (range-checked), floating point, std::string, std::optional,
    // std::vector, std::map<std::string, …>, or any type with a readJson overload.
    template <class T>
    T as() const;
    template <class T>
    T required(std::string_view key) const {
        return member(key).template as<T>();
    }
    template <class T>
    std::optional<T> optional(std::string_view key) const {
        auto child = optionalMember(key);
        if (!child) return std::nullopt;
        return child->template as<T>();
    }

    // Fails with a JsonError naming this value's path: "The value at <path> <problem>."
    [[noreturn]] void fail(std::string_view problem) const;

    const nlohmann::json& raw() const noexcept { return *m_value; }

private:
    [[noreturn]] void failType(std::string_view expected) const;

    const nlohmann::json* m_value;
    std::string m_path;
};

class JsonWriter {
public:
    explicit JsonWriter(nlohmann::json& target, std::string path = {});

    void writeNull();
    void writeBool(bool value);
    void writeInt64(std::int64_t value);
    void writeDouble(double value);  // fails for NaN and infinities, which JSON cannot hold
    void writeString(std::string_view value);
    // Makes this value an empty object or array (also when nothing is added to it later).
    void beginObject();
    void beginArray();

    // A writer for the member `key` of this object (made an object when still null).
    JsonWriter member(std::string_view key);
    // A writer for a new last element of this array (made an array when still null); it stays
    // valid until the next append() to the same array.
    JsonWriter append();

    // Writes `value` as the counterpart of JsonReader::as<T>.
    template <class T>
    void write(const T& value);
    template <class T>
    void member(std::string_view key, const T& value) {
        member(key).write(value);
    }
    // Leaves the member out when `value` is absent.
    template <class T>
    void optionalMember(std::string_view key, const std::optional<T>& value) {
        if (value) member(key).write(*value);
    }

    nlohmann::json& raw() noexcept { return *m_value; }

private:
    nlohmann::json* m_value;
    std::string m_path;
};

// A parsed JSON text that owns its value.
class JsonDocument {
public:
    // Fails with a JsonError when the text is not JSON (comments and trailing commas are not).
    static JsonDocument parse(std::string_view text);
    JsonDocument();
    JsonDocument(JsonDocument&&) noexcept;
    JsonDocument& operator=(JsonDocument&&) noexcept;
    ~JsonDocument();

    JsonReader reader() const;
    JsonWriter writer();
    // Compact text, keys sorted.
    std::string text() const;

private:
    std::unique_ptr<nlohmann::json> m_value;
};

// The int64 value of a JSON number text that is a whole number ("2.0", "1e3", "-0.5e1"), absent for a
// fraction or a number outside int64: what every reader of JSON here takes for an integer.
std::optional<std::int64_t> jsonWholeNumber(std::string_view numberText);

// Compact text with sorted keys; invalid UTF-8 in strings is replaced by U+FFFD.
std::string dumpJson(const nlohmann::json& value);

template <class T>
T fromJsonText(std::string_view text) {
    return JsonDocument::parse(text).reader().as<T>();
}

template <class T>
std::string toJsonText(const T& value) {
    JsonDocument document;
    document.writer().write(value);
    return document.text();
}

template <class T>
T JsonReader::as() const {
    if constexpr (std::is_same_v<T, bool>) {
        return readBool();
    } else if constexpr (std::is_same_v<T, std::string>) {
        return readString();
    } else if constexpr (std::is_integral_v<T>) {
        const std::int64_t value = readInt64();
        if (!std::in_range<T>(value)) fail("is out of range");
        return static_cast<T>(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(readDouble());
    } else if constexpr (detail::IsOptional<T>::value) {
        if (isNull()) return T{};
        return as<typename T::value_type>();
    } else if constexpr (detail::IsVector<T>::value) {
        T result;
        for (const auto& element : elements()) result.push_back(element.template as<typename T::value_type>());
        return result;
    } else if constexpr (detail::IsStringMap<T>::value) {
        T result;
        for (const auto& name : memberNames()) {
            result.emplace(name, member(name).template as<typename T::mapped_type>());
        }
        return result;
    } else {
        T result{};
        readJson(*this, result);
        return result;
    }
}

template <class T>
void JsonWriter::write(const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        writeBool(value);
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        writeString(value);
    } else if constexpr (std::is_integral_v<T>) {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
            if (value > static_cast<T>(std::numeric_limits<std::int64_t>::max()))
                throw JsonError(m_path, "A number is too large to be saved.");
        }
        writeInt64(static_cast<std::int64_t>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        writeDouble(static_cast<double>(value));
    } else if constexpr (detail::IsOptional<T>::value) {
        if (value) {
            write(*value);
        } else {
            writeNull();
        }
    } else if constexpr (detail::IsVector<T>::value) {
        beginArray();
        for (const auto& element : value) append().write(element);
    } else if constexpr (detail::IsStringMap<T>::value) {
        beginObject();
        for (const auto& [name, element] : value) member(name).write(element);
    } else {
        writeJson(*this, value);
    }
}

}  // namespace pellora::base
