#include "core/records/db/RecordJson.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

namespace pellora::core::detail {

void writeJsonValue(base::JsonWriter& out, const JSONValue& value) {
    switch (value.kind()) {
    case JSONValue::Kind::null:
        out.writeNull();
        break;
    case JSONValue::Kind::boolean:
        out.writeBool(*value.asBool());
        break;
    case JSONValue::Kind::integer:
        out.writeInt64(*value.asInt());
        break;
    case JSONValue::Kind::number:
        out.writeDouble(*value.asDouble());
        break;
    case JSONValue::Kind::string:
        out.writeString(*value.asString());
        break;
    case JSONValue::Kind::array:
        out.beginArray();
        for (const JSONValue& element : *value.asArray()) {
            {
                base::JsonWriter child = out.append();
                writeJsonValue(child, element);
            }
        }
        break;
    case JSONValue::Kind::object:
        out.beginObject();
        for (const auto& [key, member] : *value.asObject()) {
            base::JsonWriter child = out.member(key);
            writeJsonValue(child, member);
        }
        break;
    }
}

JSONValue readJsonValue(const base::JsonReader& in) {
    // The reader's raw value is already parsed JSON; decode it by the JSONValue rules.
    return JSONValue::decode(in.raw().dump());
}

void writeJsonDate(base::JsonWriter& out, base::Date date) { out.writeDouble(base::unixMilliseconds(date)); }

base::Date readJsonDate(const base::JsonReader& in) {
    auto date = base::dateFromUnixMilliseconds(in.readDouble());
    if (!date) {
        in.fail("is not a date");
    }
    return *date;
}

}  // namespace pellora::core::detail
