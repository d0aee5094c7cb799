#pragma once
// The keyed JSON coding of a record, from its RecordTraits: one member per field under the field's
// name, in field order; an absent optional is left out when writing and read as absent when
// missing or null; every other member is required. Dates are milliseconds since 1970-01-01 UTC,
// UUIDs upper-case text, enumerations their raw text, file indices their number, JSONValue fields
// the value itself.
//
//     base::JsonDocument doc; writeRecordJson(doc.writer(), issue); doc.text();
//     auto issue = readRecordJson<HealthIssue>(base::JsonDocument::parse(text).reader());

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "base/InfoHashJson.hpp"
#include "base/JSONValue.hpp"
#include "base/Json.hpp"
#include "base/TorrentIndex.hpp"
#include "base/UuidJson.hpp"
#include "core/records/db/Record.hpp"

namespace pellora::core {

namespace detail {

template <class T>
struct IsOptionalField : std::false_type {};
template <class T>
struct IsOptionalField<std::optional<T>> : std::true_type {};

void writeJsonValue(base::JsonWriter& out, const base::JSONValue& value);
base::JSONValue readJsonValue(const base::JsonReader& in);
void writeJsonDate(base::JsonWriter& out, base::Date date);
base::Date readJsonDate(const base::JsonReader& in);

template <class T>
void writeField(base::JsonWriter out, const T& value) {
    if constexpr (std::is_same_v<T, base::Date>) {
        writeJsonDate(out, value);
    } else if constexpr (std::is_same_v<T, base::JSONValue>) {
        writeJsonValue(out, value);
    } else if constexpr (std::is_same_v<T, base::FileIndex>) {
        out.write(value.value);
    } else if constexpr (base::TextRawValued<T>) {
        out.writeString(base::rawValue(value));
    } else {
        out.write(value);
    }
}

template <class T>
T readField(const base::JsonReader& in) {
    if constexpr (std::is_same_v<T, base::Date>) {
        return readJsonDate(in);
    } else if constexpr (std::is_same_v<T, base::JSONValue>) {
        return readJsonValue(in);
    } else if constexpr (std::is_same_v<T, base::FileIndex>) {
        return base::FileIndex{in.as<std::int64_t>()};
    } else if constexpr (base::TextRawValued<T>) {
        const std::string text = in.readString();
        auto value = base::fromRawValue<T>(text);
        if (!value) {
            in.fail("is not a known value");
        }
        return *value;
    } else {
        return in.as<T>();
    }
}

}  // namespace detail

template <class R>
void writeRecordJson(base::JsonWriter out, const R& record) {
    out.beginObject();
    detail::forEachField<R>([&](const auto& field) {
        using T = std::decay_t<decltype(record.*(field.member))>;
        const T& value = record.*(field.member);
        if constexpr (detail::IsOptionalField<T>::value) {
            if (value) {
                detail::writeField(out.member(field.name), *value);
            }
        } else {
            detail::writeField(out.member(field.name), value);
        }
    });
}

template <class R>
R readRecordJson(const base::JsonReader& in) {
    R record{};
    detail::forEachField<R>([&](const auto& field) {
        using T = std::decay_t<decltype(record.*(field.member))>;
        if constexpr (detail::IsOptionalField<T>::value) {
            if (auto member = in.optionalMember(field.name)) {
                record.*(field.member) = detail::readField<typename T::value_type>(*member);
            }
        } else {
            record.*(field.member) = detail::readField<T>(in.member(field.name));
        }
    });
    return record;
}

}  // namespace pellora::core
