/*
 * Writes and reads the record fields that hold free-form JSON values or dates, for the writeField
 * and readField templates. A JSON value is written by walking its tree, one child writer per
 * element or member, but read back by turning the parsed input into text and decoding that.
 */
#include "core/records/db/RecordJson.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

namespace pellora::core::detail {

void writeJsonValue(base::JsonWriter& out, const base::JSONValue& value) {
    switch (value.kind()) {
        case base::JSONValue::Kind::null:
            out.writeNull();
            break;
        case base::JSONValue::Kind::boolean:
            // Matching on the kind first is what makes it valid to dereference this accessor and
            // those in the cases below.
            out.writeBool(*value.asBool());
            break;
        case base::JSONValue::Kind::integer:
            out.writeInt64(*value.asInt());
            break;
        case base::JSONValue::Kind::number:
            out.writeDouble(*value.asDouble());
            break;
        case base::JSONValue::Kind::string:
            out.writeString(*value.asString());
            break;
        case base::JSONValue::Kind::array:
            out.beginArray();
            for (const base::JSONValue& element : *value.asArray()) {
                {
                    base::JsonWriter child = out.append();
                    writeJsonValue(child, element);
                }
            }
            break;
        case base::JSONValue::Kind::object:
            out.beginObject();
            for (const auto& [key, member] : *value.asObject()) {
                base::JsonWriter child = out.member(key);
                writeJsonValue(child, member);
            }
            break;
    }
}

base::JSONValue readJsonValue(const base::JsonReader& in) {
    // The reader's raw value is already parsed JSON; decode it by the JSONValue rules.
    return base::JSONValue::decode(in.raw().dump());
}

void writeJsonDate(base::JsonWriter& out, base::Date date) { out.writeDouble(base::unixMilliseconds(date)); }

base::Date readJsonDate(const base::JsonReader& in) {
    // The unit is milliseconds, so 1500 reads as 1.5 seconds after the epoch. The dereference
    // below relies on fail() not returning.
    auto date = base::dateFromUnixMilliseconds(in.readDouble());
    if (!date) {
        in.fail("is not a date");
    }
    return *date;
}

}  // namespace pellora::core::detail
