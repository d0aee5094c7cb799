/*
 * Walks a record's field table at compile time to compare, hash, read or write it. The public
 * functions pass a value into metadata_detail, where a record function applies the table and calls
 * a per-value function on each member; that one picks a branch by the member's type and returns to
 * the record function for nested records, so the recursion follows the types. Types without a
 * branch go to the `metadata...` overloads of their own namespace. Equality and hashing must
 * change together, or equal values could hash apart. Reading reports bad input by throwing; no
 * state is kept between calls.
 */
#pragma once
// The one description of each metadata record: a table of its fields (JSON member name and
// member pointer, in declaration order) from which equality, hashing and the JSON form are derived,
// so that every record follows the same value rules:
//   - texts compare and hash under canonical equivalence (NFC), floating-point numbers as numbers
//     (0.0 equals -0.0 and hashes alike; NaN equals nothing), lists in order, maps by their entries;
//   - an optional field is written only when present and reads as absent when missing or null;
//     a required field must be present, not null and of its type; a failure anywhere inside fails
//     the whole record with the key path of the offending value.
//
//   struct Genre {
//       std::int64_t id = 0;
//       std::string name;
//       static constexpr auto metadataFields() {
//           return std::tuple{field("id", &Genre::id), field("name", &Genre::name)};
//       }
//   };
//
// A record may restrict what it offers with `static constexpr MetadataCapabilities
// kMetadataCapabilities{.json = false, .hash = false}`. Pure functions; any thread.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/Date.hpp"
#include "base/HashCombine.hpp"
#include "base/Json.hpp"
#include "base/RawValue.hpp"
#include "base/Url.hpp"
#include "base/text/CanonicalText.hpp"

namespace pellora::core {

// One table entry. The name is a view and is not copied, so it must refer to text that outlives
// the table, such as a string literal.
template <class C, class T>
struct MetadataField {
    std::string_view name;
    T C::*member;
};

// Deduces both the record and the member type from the pointer, so a table never spells out types
// that could fall out of step with the struct.
template <class C, class T>
constexpr MetadataField<C, T> field(std::string_view name, T C::*member) {
    return {name, member};
}

// Both switches default to on, so a record that names only `.json = false` can still be hashed.
struct MetadataCapabilities {
    bool json = true;
    bool hash = true;
};

// Checks only that metadataFields() can be called. An unsuitable field type shows up later, as a
// compile error in the function that visits it.
template <class T>
concept MetadataRecord = requires {
    T::metadataFields();
};

template <class T>
constexpr MetadataCapabilities metadataCapabilities() {
    // Looks for the constant at compile time; a record without it gets the defaults, so most
    // tables need no extra declaration.
    if constexpr (requires { T::kMetadataCapabilities; }) {
        return T::kMetadataCapabilities;
    } else {
        return {};
    }
}

// Gates the generic readJson and writeJson. A record with json switched off can still be compared,
// since operator== asks only for MetadataRecord.
template <class T>
concept MetadataJsonRecord = MetadataRecord<T> && metadataCapabilities<T>()
.json;
template <class T>
concept MetadataHashableRecord = MetadataRecord<T> && metadataCapabilities<T>()
.hash;

// Why reading a metadata record failed, beside the key path and a description.
class MetadataDecodingError : public base::JsonError {
public:
    // keyNotFound is a missing required member, valueNotFound a null where a value is needed,
    // typeMismatch the wrong JSON type, and dataCorrupted a value of the right JSON type whose
    // content is refused, such as an unknown enumeration text.
    enum class Kind { keyNotFound, valueNotFound, typeMismatch, dataCorrupted };

    // Deriving from JsonError lets callers that handle only JsonError catch this too, with the
    // same path and description.
    MetadataDecodingError(Kind kind, std::string path, std::string description)
        : base::JsonError(std::move(path), std::move(description)), m_kind(kind) {}

    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};

// A value of a type outside the table rules (ImagePath, enumerations, SearchResult) joins them by
// declaring, in its own namespace, `metadataEqual`, `metadataHashInto`, `metadataRead` and
// `metadataWrite` overloads for itself.
namespace metadata_detail {

inline void feed(std::size_t& seed, std::size_t hash) { base::hashCombine(seed, hash); }

// --- equality ------------------------------------------------------------------------------------

template <class T>
bool valueEqual(const T& a, const T& b);

// The fold stops at the first field that differs, and an empty table compares equal. A member left
// out of metadataFields() takes no part in equality, hashing or JSON, so a new member must be
// added to the table to count.
template <class T>
bool recordEqual(const T& a, const T& b) {
    return std::apply(
        [&](const auto&... fields) { return (valueEqual(a.*(fields.member), b.*(fields.member)) && ...); },
        T::metadataFields());
}

// The first matching branch wins. Enumerations compare directly here, but hashInto has no general
// branch for them: to be hashed, an enumeration must satisfy TextRawValued or supply
// metadataHashInto.
template <class T>
bool valueEqual(const T& a, const T& b) {
    if constexpr (std::is_same_v<T, std::string>) {
        return base::canonicallyEqual(a, b);
    } else if constexpr (std::is_same_v<T, double>) {
        return a == b;  // IEEE: -0.0 == 0.0, NaN equals nothing
    } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, base::Date> ||
                         std::is_same_v<T, base::Url>) {
        return a == b;
    } else if constexpr (base::detail::IsOptional<T>::value) {
        if (a.has_value() != b.has_value()) return false;
        // Presence is already known to match, so `!a` means both are absent and equal, and both
        // dereferences are reached only with values.
        return !a || valueEqual(*a, *b);
    } else if constexpr (base::detail::IsVector<T>::value) {
        // The size test also keeps b[i] within bounds in the loop.
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!valueEqual(a[i], b[i])) return false;
        }
        return true;
    } else if constexpr (base::detail::IsStringMap<T>::value) {
        if (a.size() != b.size()) return false;
        // Walks both maps in step, which relies on equal maps iterating in the same order. Equal
        // sizes let the end test on `left` guard `right` as well. Keys must match byte for byte,
        // while text values still compare canonically.
        for (auto left = a.begin(), right = b.begin(); left != a.end(); ++left, ++right) {
            if (left->first != right->first || !valueEqual(left->second, right->second)) return false;
        }
        return true;
    } else if constexpr (MetadataRecord<T>) {
        return recordEqual(a, b);
    } else {
        return metadataEqual(a, b);
    }
}

// --- hashing -------------------------------------------------------------------------------------

template <class T>
void hashInto(std::size_t& seed, const T& value);

// The comma fold feeds the fields in table order. Sharing the table with recordEqual means that no
// field can influence the hash without also influencing equality.
template <class T>
void hashRecordInto(std::size_t& seed, const T& value) {
    std::apply([&](const auto&... fields) { (hashInto(seed, value.*(fields.member)), ...); }, T::metadataFields());
}

// Each branch must give equal input to values that valueEqual calls equal; a change to one
// function has to be mirrored in the other.
template <class T>
void hashInto(std::size_t& seed, const T& value) {
    if constexpr (std::is_same_v<T, std::string>) {
        // Must stay paired with canonicallyEqual: "é" as one code point and as "e" plus a
        // combining accent are equal, so they need the same hash.
        feed(seed, base::canonicalHash(value));
    } else if constexpr (std::is_same_v<T, bool>) {
        feed(seed, value ? 1U : 0U);
    } else if constexpr (std::is_same_v<T, double>) {
        // The two zeros differ in their sign bit, so hashing the bits directly would separate
        // values that compare equal.
        const double normal = value == 0.0 ? 0.0 : value;  // -0.0 feeds like 0.0
        feed(seed, std::hash<std::uint64_t>{}(std::bit_cast<std::uint64_t>(normal)));
    } else if constexpr (std::is_integral_v<T>) {
        feed(seed, std::hash<T>{}(value));
    } else if constexpr (base::TextRawValued<T>) {
        feed(seed, std::hash<std::string_view>{}(rawValue(value)));
    } else if constexpr (std::is_same_v<T, base::Date>) {
        feed(seed, std::hash<std::int64_t>{}(value.time_since_epoch().count()));
    } else if constexpr (std::is_same_v<T, base::Url>) {
        // Holds together with equality only as long as equal Urls produce the same text.
        feed(seed, std::hash<std::string>{}(value.toString()));
    } else if constexpr (base::detail::IsOptional<T>::value) {
        // The presence flag separates an absent number from a present 0: the first feeds just 0,
        // the second feeds 1 and then the hash of 0.
        feed(seed, value ? 1U : 0U);
        if (value) hashInto(seed, *value);
    } else if constexpr (base::detail::IsVector<T>::value) {
        // The length marks where a list ends. Without it two neighbouring lists [1] and [2, 3]
        // would feed the same sequence as [1, 2] and [3].
        feed(seed, value.size());
        for (const auto& element : value) hashInto(seed, element);
    } else if constexpr (base::detail::IsStringMap<T>::value) {
        // A sum does not depend on the order of the entries.
        std::size_t sum = 0;
        // Each key is mixed with its own value from a fresh seed before the sum, so {a: 1, b: 2}
        // and {a: 2, b: 1} do not simply add up the same parts. Unsigned overflow wraps and is
        // harmless here.
        for (const auto& [key, element] : value) {
            std::size_t entry = 0;
            // Hashes the exact bytes of the key, in line with the exact key comparison in
            // valueEqual.
            feed(entry, std::hash<std::string>{}(key));
            hashInto(entry, element);
            sum += entry;
        }
        feed(seed, value.size());
        feed(seed, sum);
    } else if constexpr (MetadataRecord<T>) {
        hashRecordInto(seed, value);
    } else {
        metadataHashInto(seed, value);
    }
}

// --- JSON ----------------------------------------------------------------------------------------

using Kind = MetadataDecodingError::Kind;

// Keeps the path and message of the JSON layer and adds only the kind.
[[noreturn]] inline void failWith(Kind kind, const base::JsonError& error) {
    throw MetadataDecodingError(kind, error.path(), error.userMessage());
}

// Runs `read`, turning a failure of the JSON layer into a decoding error of `kind`; decoding
// errors from deeper down pass unchanged.
template <class F>
auto classify(Kind kind, F&& read) -> decltype(read()) {
    try {
        return read();
    } catch (const MetadataDecodingError&) {
        // This handler has to come first: a MetadataDecodingError is also a JsonError, and the
        // next handler would replace its more exact kind with `kind`.
        throw;
    } catch (const base::JsonError& error) {
        failWith(kind, error);
    }
}

// An empty path means the root value; the message then says "the top level", while the error's own
// path stays empty.
[[noreturn]] inline void failNotObject(const base::JsonReader& in) {
    const std::string place = in.path().empty() ? "the top level" : in.path();
    throw MetadataDecodingError(Kind::typeMismatch, in.path(), "The value at " + place + " must be an object.");
}

// Declared ahead because readRecord and readValue call each other for nested records; the writing
// pair below does the same.
template <class T>
T readValue(const base::JsonReader& in);
template <class T>
void writeValue(base::JsonWriter& out, const T& value);

// Looks up members by the names in the table, so member order does not matter and unknown members
// go unnoticed. Fields are assigned one by one, and the first failure throws, leaving the earlier
// ones already changed in `out`.
template <class T>
void readRecord(const base::JsonReader& in, T& out) {
    if (!in.isObject()) failNotObject(in);
    std::apply(
        [&](const auto&... fields) {
            (
                [&](const auto& f) {
                    using Field = std::remove_cvref_t<decltype(out.*(f.member))>;
                    if constexpr (base::detail::IsOptional<Field>::value) {
                        const auto child = in.optionalMember(f.name);
                        if (child) {
                            out.*(f.member) = readValue<typename Field::value_type>(*child);
                        } else {
                            // Assigned explicitly so that a default in the record, or an old value
                            // in a reused `out`, does not survive a missing member.
                            out.*(f.member) = std::nullopt;
                        }
                    } else {
                        // Only the lookup is wrapped, so keyNotFound describes the member itself
                        // and not a problem inside its value.
                        const base::JsonReader child = classify(Kind::keyNotFound, [&] { return in.member(f.name); });
                        // Tested before the typed read so that null gets its own kind. For a
                        // required "id", {} gives keyNotFound and {"id": null} gives
                        // valueNotFound.
                        if (child.isNull()) {
                            throw MetadataDecodingError(Kind::valueNotFound, child.path(),
                                                        "The value at " + child.path() + " is null.");
                        }
                        out.*(f.member) = readValue<Field>(child);
                    }
                }(fields),
                ...);
        },
        T::metadataFields());
}

// Opens the object before visiting the fields, so a record whose optional fields are all absent
// still becomes an object.
template <class T>
void writeRecord(base::JsonWriter& out, const T& value) {
    out.beginObject();
    std::apply(
        [&](const auto&... fields) {
            (
                [&](const auto& f) {
                    const auto& member = value.*(f.member);
                    using Field = std::remove_cvref_t<decltype(member)>;
                    if constexpr (base::detail::IsOptional<Field>::value) {
                        // An absent field writes no member at all, not a null; readRecord turns
                        // the missing member back into an absent value.
                        if (member) {
                            base::JsonWriter child = out.member(f.name);
                            writeValue(child, *member);
                        }
                    } else {
                        base::JsonWriter child = out.member(f.name);
                        writeValue(child, member);
                    }
                }(fields),
                ...);
        },
        T::metadataFields());
}

// Chooses the reading by T alone, never by what the JSON holds, so input of another shape throws
// and is not adapted.
template <class T>
T readValue(const base::JsonReader& in) {
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::string> || std::is_arithmetic_v<T>) {
        return classify(Kind::typeMismatch, [&] { return in.as<T>(); });
    } else if constexpr (base::TextRawValued<T>) {
        // Two stages, two kinds: a value that is no text is a typeMismatch, while a text that
        // matches no enumerator is dataCorrupted.
        const std::string text = classify(Kind::typeMismatch, [&] { return in.readString(); });
        const auto value = base::fromRawValue<T>(text);
        if (!value) {
            throw MetadataDecodingError(Kind::dataCorrupted, in.path(),
                                        "The value at " + in.path() + " is not one of the expected texts.");
        }
        return *value;
    } else if constexpr (std::is_same_v<T, base::Date>) {
        const double seconds = classify(Kind::typeMismatch, [&] { return in.readDouble(); });
        // The number counts seconds from the reference date, the counterpart of referenceSeconds()
        // in writeValue. A number that gives no date is refused, not clamped.
        const auto date = base::dateFromReferenceSeconds(seconds);
        if (!date)
            throw MetadataDecodingError(Kind::dataCorrupted, in.path(),
                                        "The date at " + in.path() + " is out of range.");
        return *date;
    } else if constexpr (std::is_same_v<T, base::Url>) {
        const std::string text = classify(Kind::typeMismatch, [&] { return in.readString(); });
        auto url = base::Url::parse(text);
        if (!url)
            throw MetadataDecodingError(Kind::dataCorrupted, in.path(),
                                        "The value at " + in.path() + " is not a web address.");
        return *url;
    } else if constexpr (base::detail::IsOptional<T>::value) {
        if (in.isNull()) return T{};
        return readValue<typename T::value_type>(in);
    } else if constexpr (base::detail::IsVector<T>::value) {
        const auto elements = classify(Kind::typeMismatch, [&] { return in.elements(); });
        T result;
        result.reserve(elements.size());
        for (const auto& element : elements) {
            // One null spoils the whole list: [1, null, 3] fails with the path of the second
            // element and does not shrink to [1, 3].
            if (element.isNull()) {
                throw MetadataDecodingError(Kind::valueNotFound, element.path(),
                                            "The value at " + element.path() + " is null.");
            }
            result.push_back(readValue<typename T::value_type>(element));
        }
        return result;
    } else if constexpr (base::detail::IsStringMap<T>::value) {
        const auto names = classify(Kind::typeMismatch, [&] { return in.memberNames(); });
        T result;
        for (const auto& name : names) {
            // The name was just listed by the same reader, so this lookup is not expected to fail
            // and is not classified.
            const base::JsonReader element = in.member(name);
            if (element.isNull()) {
                throw MetadataDecodingError(Kind::valueNotFound, element.path(),
                                            "The value at " + element.path() + " is null.");
            }
            result.emplace(name, readValue<typename T::mapped_type>(element));
        }
        return result;
    } else if constexpr (MetadataRecord<T>) {
        // Needs a default-constructible record. Filling a local value means that a failure
        // part-way discards the half-read record.
        T result{};
        readRecord(in, result);
        return result;
    } else {
        T result{};
        // Found through the namespace of T; a type with neither a branch nor such an overload does
        // not compile.
        metadataRead(in, result);
        return result;
    }
}

// Mirrors readValue: the form chosen for a type here must be the one that function expects, so
// change both together.
template <class T>
void writeValue(base::JsonWriter& out, const T& value) {
    // Enumerations travel as their raw text, so reordering the enumerators does not alter the
    // JSON, but changing a raw text does.
    if constexpr (base::TextRawValued<T>) {
        out.writeString(base::rawValue(value));
    } else if constexpr (std::is_same_v<T, base::Date>) {
        out.writeDouble(base::referenceSeconds(value));
    } else if constexpr (std::is_same_v<T, base::Url>) {
        out.writeString(value.toString());
    } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::string> || std::is_arithmetic_v<T>) {
        out.write(value);
    } else if constexpr (base::detail::IsOptional<T>::value) {
        if (value) {
            writeValue(out, *value);
        } else {
            out.writeNull();
        }
    } else if constexpr (base::detail::IsVector<T>::value) {
        // Opened before the loop so that an empty list is written as an array too.
        out.beginArray();
        for (const auto& element : value) {
            base::JsonWriter child = out.append();
            writeValue(child, element);
        }
    } else if constexpr (base::detail::IsStringMap<T>::value) {
        out.beginObject();
        for (const auto& [name, element] : value) {
            base::JsonWriter child = out.member(name);
            writeValue(child, element);
        }
    } else if constexpr (MetadataRecord<T>) {
        writeRecord(out, value);
    } else {
        metadataWrite(out, value);
    }
}

}  // namespace metadata_detail

// Requires only a field table, whatever the capabilities say; C++20 derives != from it. A record
// holding a NaN is not even equal to itself.
template <MetadataRecord T>
bool operator==(const T& a, const T& b) {
    return metadata_detail::recordEqual(a, b);
}

// The hash of a value: equal values hash alike within one run of the program.
template <class T>
std::size_t metadataHash(const T& value) {
    std::size_t seed = 0;
    metadata_detail::hashInto(seed, value);
    return seed;
}

// The record's JSON form through base::JsonReader / base::JsonWriter (fromJsonText, toJsonText).
template <MetadataJsonRecord T>
void readJson(const base::JsonReader& in, T& out) {
    // Reads straight into the caller's object, so after an exception `out` may hold a mix of new
    // and old fields and should not be used.
    metadata_detail::readRecord(in, out);
}
template <MetadataJsonRecord T>
void writeJson(base::JsonWriter& out, const T& value) {
    metadata_detail::writeRecord(out, value);
}

}  // namespace pellora::core

// Lets records serve as keys of unordered containers. With `.hash = false` the constraint fails
// and std::hash stays disabled for that type. A key containing a NaN can be inserted but not found
// again, because it equals nothing.
template <pellora::core::MetadataHashableRecord T>
struct std::hash<T> {
    std::size_t operator()(const T& value) const { return pellora::core::metadataHash(value); }
};
