/*
 * Converts JSONValue trees to and from JSON text, and compares and hashes them. Decoding lets
 * nlohmann parse the text under a nesting cap, then copies its tree case by case. Encoding walks
 * the tree depth first into one string and gives up at the first value JSON cannot hold. Object
 * keys are brought to NFC wherever an object is built here, and lookup, equality and hashing rely
 * on that. The recursive walks do not count depth themselves; for decoded text the cap in `decode`
 * bounds them.
 */
#include "base/JSONValue.hpp"

#include <cmath>
#include <functional>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/HashCombine.hpp"
#include "base/JsonLimits.hpp"
#include "base/Numbers.hpp"
#include "base/text/CanonicalText.hpp"
#include "base/text/Text.hpp"
#include "base/text/Utf8.hpp"

namespace pellora::base {

namespace {

// Both branches return an owned string; a key already in NFC is copied without being normalized
// again.
std::string nfcKey(std::string_view key) { return base::isNfc(key) ? std::string(key) : base::toNfc(key); }

bool encodeString(std::string& out, std::string_view text) {
    // The whole text is checked before the opening quote is written, so a rejected string appends
    // nothing.
    if (!base::isValidUtf8(text)) {
        return false;
    }
    out += '"';
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '/':
                out += "\\/";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return true;
}

// Returns false at the first value that cannot be encoded. `out` may then stop in the middle of an
// array or object, so the caller must drop it, as `encode` does.
bool encodeInto(std::string& out, const JSONValue& value) {
    switch (value.kind()) {
        case JSONValue::Kind::null:
            out += "null";
            return true;
        case JSONValue::Kind::boolean:
            out += *value.asBool() ? "true" : "false";
            return true;
        case JSONValue::Kind::integer:
            out += fmt::format("{}", *value.asInt());
            return true;
        case JSONValue::Kind::number: {
            const double d = *value.asDouble();
            // JSON has no notation for NaN or the infinities, so one of them fails the whole
            // encoding.
            if (!std::isfinite(d)) {
                return false;
            }
            std::string text = base::formatShortest(d);
            // Text such as "2" would decode as an integer, which is another kind and compares
            // unequal, so it becomes "2.0". A point or an exponent already makes the parser yield
            // a double.
            if (text.find_first_of(".eE") == std::string::npos) {
                text += ".0";  // keeps a whole double a double when it is read back
            }
            out += text;
            return true;
        }
        case JSONValue::Kind::string:
            return encodeString(out, *value.asString());
        case JSONValue::Kind::array: {
            out += '[';
            bool first = true;
            for (const JSONValue& element : *value.asArray()) {
                if (!first) {
                    out += ',';
                }
                first = false;
                if (!encodeInto(out, element)) {
                    return false;
                }
            }
            out += ']';
            return true;
        }
        case JSONValue::Kind::object: {
            out += '{';
            bool first = true;
            // The map iterates in ascending byte order of its keys, which is what sorts the
            // output.
            for (const auto& [key, member] : *value.asObject()) {
                if (!first) {
                    out += ',';
                }
                first = false;
                if (!encodeString(out, key)) {
                    return false;
                }
                out += ':';
                if (!encodeInto(out, member)) {
                    return false;
                }
            }
            out += '}';
            return true;
        }
    }
    return false;
}

JSONValue fromNlohmann(const nlohmann::json& j) {
    switch (j.type()) {
        case nlohmann::json::value_t::null:
            return JSONValue(nullptr);
        case nlohmann::json::value_t::boolean:
            return JSONValue(j.get<bool>());
        case nlohmann::json::value_t::number_integer:
            return JSONValue(static_cast<long long>(j.get<std::int64_t>()));
        // nlohmann stores a non-negative integer as unsigned, so a plain 5 arrives here and
        // becomes an integer. 9223372036854775808 is one past the signed range and becomes a
        // double.
        case nlohmann::json::value_t::number_unsigned: {
            const auto u = j.get<std::uint64_t>();
            if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return JSONValue(static_cast<long long>(u));
            }
            return JSONValue(static_cast<double>(u));
        }
        case nlohmann::json::value_t::number_float:
            return JSONValue(j.get<double>());
        case nlohmann::json::value_t::string:
            return JSONValue(j.get_ref<const std::string&>());
        case nlohmann::json::value_t::array: {
            JSONArray array;
            array.reserve(j.size());
            for (const auto& element : j) {
                array.push_back(fromNlohmann(element));
            }
            return JSONValue(std::move(array));
        }
        case nlohmann::json::value_t::object: {
            JSONObject object;
            for (const auto& [key, member] : j.items()) {
                // Two keys that differ in the text may share one NFC form. The one nlohmann
                // iterates last, in byte order of the original keys, then replaces the other.
                object.insert_or_assign(nfcKey(key), fromNlohmann(member));
            }
            return JSONValue(std::move(object));
        }
        default:
            throw JSONValueError("This data isn't valid JSON.", "binary or discarded value");
    }
}

}  // namespace

JSONValue::JSONValue(JSONObject value) {
    // Keys are held in NFC so that canonically equivalent keys are one key.
    JSONObject normalised;
    // Members are moved out of the by-value argument, while keys are const inside a map and have
    // to be copied. When two keys normalize to the same text, the one later in byte order wins.
    for (auto& [key, member] : value) {
        normalised.insert_or_assign(nfcKey(key), std::move(member));
    }
    m_value = std::move(normalised);
}

JSONValue JSONValue::array(std::initializer_list<JSONValue> elements) { return JSONValue(JSONArray(elements)); }

JSONValue JSONValue::object(std::initializer_list<std::pair<std::string_view, JSONValue>> members) {
    JSONObject object;
    for (const auto& [key, member] : members) {
        object.insert_or_assign(nfcKey(key), member);
    }
    // The map is assigned directly because its keys are already in NFC; the JSONObject constructor
    // would rebuild it.
    JSONValue value;
    value.m_value = std::move(object);
    return value;
}

// The pointer refers into this value's own map, so it lasts no longer than that member. A member
// that holds JSON null gives a non-null pointer to a null value, unlike a missing key.
const JSONValue* JSONValue::operator[](std::string_view key) const {
    const JSONObject* object = asObject();
    if (object == nullptr) {
        return nullptr;
    }
    // The map's transparent comparator lets a key already in NFC be looked up without building a
    // string.
    auto it = base::isNfc(key) ? object->find(key) : object->find(nfcKey(key));
    return it == object->end() ? nullptr : &it->second;
}

std::optional<std::string> JSONValue::encode() const {
    std::string out;
    if (!encodeInto(out, *this)) {
        return std::nullopt;
    }
    return out;
}

JSONValue JSONValue::decode(std::string_view text) {
    // Converting and comparing values recurse: nesting is capped while parsing.
    struct TooDeep {};
    // `depth` counts the containers already open, so the outermost one reports 0. Exactly
    // kMaxJsonDepth levels pass and the next one throws. Returning true keeps the parsed value.
    const nlohmann::json::parser_callback_t limitDepth = [](int depth, nlohmann::json::parse_event_t event,
                                                            nlohmann::json&) {
        if ((event == nlohmann::json::parse_event_t::object_start ||
             event == nlohmann::json::parse_event_t::array_start) &&
            depth >= base::kMaxJsonDepth) {
            throw TooDeep{};
        }
        return true;
    };
    nlohmann::json parsed;
    try {
        // The parser wants exactly one value, so empty text, or anything but whitespace after the
        // value, throws. TooDeep is not an nlohmann exception and therefore needs its own handler
        // below.
        parsed = nlohmann::json::parse(text.begin(), text.end(), limitDepth);
    } catch (const nlohmann::json::exception& error) {
        throw JSONValueError("This data isn't valid JSON.", error.what());
    } catch (const TooDeep&) {
        throw JSONValueError("This data isn't valid JSON.",
                             fmt::format("nested deeper than {} levels", base::kMaxJsonDepth));
    }
    return fromNlohmann(parsed);
}

// A value that cannot be encoded is stored as "null" and so reads back as JSON null; callers that
// must notice the loss should use `encode`.
std::string JSONValue::databaseValue() const { return encode().value_or("null"); }

// The text "null" gives an optional that holds a null value; an empty optional means the text did
// not decode.
std::optional<JSONValue> JSONValue::fromDatabaseText(std::string_view text) {
    try {
        return decode(text);
    } catch (const JSONValueError&) {
        return std::nullopt;
    }
}

// Kinds are compared first, so the dereferences below never meet a null pointer. Doubles follow
// IEEE rules: 0.0 equals -0.0, and a tree holding a NaN is unequal to its own copy.
bool operator==(const JSONValue& a, const JSONValue& b) {
    if (a.kind() != b.kind()) {
        return false;
    }
    switch (a.kind()) {
        case JSONValue::Kind::null:
            return true;
        case JSONValue::Kind::boolean:
            return *a.asBool() == *b.asBool();
        case JSONValue::Kind::integer:
            return *a.asInt() == *b.asInt();
        case JSONValue::Kind::number:
            return *a.asDouble() == *b.asDouble();
        case JSONValue::Kind::string:
            return base::canonicallyEqual(*a.asString(), *b.asString());
        case JSONValue::Kind::array:
            return *a.asArray() == *b.asArray();
        case JSONValue::Kind::object:
            // Keys compare byte by byte here, which is enough because both sides hold them in NFC;
            // members come back through this operator.
            return *a.asObject() == *b.asObject();
    }
    return false;
}

// Must agree with operator==: whatever compares equal has to hash equal, so a change to one needs
// the matching change in the other.
std::size_t JSONValue::hash() const {
    // Case numbers: null 0, bool 1, int 2, double 3, string 4, array 5, object 6.
    static constexpr std::size_t kCaseNumber[] = {1, 2, 3, 4, 5, 6, 0};
    std::size_t seed = kCaseNumber[m_value.index()];
    switch (kind()) {
        case Kind::null:
            break;
        case Kind::boolean:
            hashCombine(seed, *asBool());
            break;
        case Kind::integer:
            hashCombine(seed, *asInt());
            break;
        case Kind::number: {
            const double d = *asDouble();
            // 0.0 and -0.0 compare equal, so both are hashed as 0.0.
            hashCombine(seed, d == 0.0 ? 0.0 : d);
            break;
        }
        case Kind::string:
            // Strings are equal under canonical equivalence, so hashing their raw bytes would
            // separate equal values.
            hashCombine(seed, base::canonicalHash(*asString()));
            break;
        case Kind::array:
            hashCombine(seed, asArray()->size());
            for (const JSONValue& element : *asArray()) {
                hashCombine(seed, element.hash());
            }
            break;
        case Kind::object: {
            // Keys are held in NFC and sorted, so member order never reaches the hash; still combine
            // members commutatively so the hash does not depend on the map's order at all.
            std::size_t members = 0;
            for (const auto& [key, member] : *asObject()) {
                std::size_t entry = base::canonicalHash(key);
                hashCombine(entry, member.hash());
                // Key and member are first mixed into one entry, which ties each value to its key;
                // the entries are then added with unsigned wrap-around, so their order has no
                // effect.
                members += entry;
            }
            hashCombine(seed, members);
            break;
        }
    }
    return seed;
}

}  // namespace pellora::base
