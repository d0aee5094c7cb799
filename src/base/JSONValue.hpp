#pragma once
// A self-describing JSON value, for the free-form TEXT columns (history payloads, grab decision
// logs, parsed releases) and for the JSON text of nested record fields. A plain value: copying it
// copies the whole tree.
//
// Seven cases: boolean, integer (64-bit), number (double), string, array, object, null. `int` 2 and
// `double` 2.0 are different values. Strings compare under Unicode canonical equivalence; object
// keys are kept in NFC, unique, and written in ascending byte order.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/Error.hpp"

namespace pellora::base {

class JSONValue;

using JSONArray = std::vector<JSONValue>;
using JSONObject = std::map<std::string, JSONValue, std::less<>>;

// Thrown when text is not one JSON value; the detail says where.
class JSONValueError : public Error {
public:
    using Error::Error;
};

class JSONValue {
public:
    enum class Kind { boolean, integer, number, string, array, object, null };

    JSONValue() noexcept : m_value(nullptr) {}
    JSONValue(std::nullptr_t) noexcept : m_value(nullptr) {}
    JSONValue(bool value) noexcept : m_value(value) {}
    JSONValue(int value) noexcept : m_value(static_cast<std::int64_t>(value)) {}
    JSONValue(long value) noexcept : m_value(static_cast<std::int64_t>(value)) {}
    JSONValue(long long value) noexcept : m_value(static_cast<std::int64_t>(value)) {}
    // Unsigned counts (sizes, indexes) are integers; one beyond the 64-bit signed range a double.
    template <class U>
    requires(std::unsigned_integral<U> && !std::same_as<U, bool>) JSONValue(U value)
    noexcept {
        if (value <= static_cast<std::make_unsigned_t<std::int64_t>>(INT64_MAX)) {
            m_value = static_cast<std::int64_t>(value);
        } else {
            m_value = static_cast<double>(value);
        }
    }
    JSONValue(double value) noexcept : m_value(value) {}
    JSONValue(const char* value) : m_value(std::string(value)) {}
    JSONValue(std::string_view value) : m_value(std::string(value)) {}
    JSONValue(std::string value) : m_value(std::move(value)) {}
    JSONValue(JSONArray value) : m_value(std::move(value)) {}
    JSONValue(JSONObject value);

    // Array and object literals: JSONValue::array({1, "a"}), JSONValue::object({{"a", 1}, {"b", 2}}).
    // When an object literal repeats a key, the later pair wins.
    static JSONValue array(std::initializer_list<JSONValue> elements);
    static JSONValue object(std::initializer_list<std::pair<std::string_view, JSONValue>> members);

    Kind kind() const noexcept { return static_cast<Kind>(m_value.index()); }
    bool isNull() const noexcept { return kind() == Kind::null; }
    const bool* asBool() const noexcept { return std::get_if<bool>(&m_value); }
    const std::int64_t* asInt() const noexcept { return std::get_if<std::int64_t>(&m_value); }
    const double* asDouble() const noexcept { return std::get_if<double>(&m_value); }
    const std::string* asString() const noexcept { return std::get_if<std::string>(&m_value); }
    const JSONArray* asArray() const noexcept { return std::get_if<JSONArray>(&m_value); }
    const JSONObject* asObject() const noexcept { return std::get_if<JSONObject>(&m_value); }

    // The member under `key` of an object; null for a missing key and for every other case.
    const JSONValue* operator[](std::string_view key) const;

    // Compact JSON with sorted keys, "/" written as "\/", doubles in a form that reads back as the
    // same double (whole ones with ".0"). Fails (nullopt) on NaN or an infinity anywhere in the
    // tree, or text that is not valid UTF-8.
    std::optional<std::string> encode() const;
    // Decodes one JSON value: null, Boolean, an integer in the 64-bit range as `int`, any other
    // number as `double`, strings, arrays, objects. Throws JSONValueError when the text is not JSON.
    static JSONValue decode(std::string_view text);

    // The column form: the encoding, or "null" when the value cannot be encoded.
    std::string databaseValue() const;
    // The value of a column's text (or a BLOB's bytes); no value when it is not JSON.
    static std::optional<JSONValue> fromDatabaseText(std::string_view text);

    friend bool operator==(const JSONValue& a, const JSONValue& b);
    std::size_t hash() const;

private:
    std::variant<bool, std::int64_t, double, std::string, JSONArray, JSONObject, std::nullptr_t> m_value;
};

struct JSONValueHash {
    std::size_t operator()(const JSONValue& value) const { return value.hash(); }
};

}  // namespace pellora::base
