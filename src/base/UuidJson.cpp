/*
 * Turns JSON strings into identifiers through Uuid::parse, reporting rejected text on the reader,
 * and writes them back.
 */
#include "base/UuidJson.hpp"

namespace pellora::base {

void readJson(const JsonReader& in, Uuid& out) {
    const std::string text = in.readString();
    auto uuid = Uuid::parse(text);
    if (!uuid) {
        in.fail("is not a UUID");
    }
    out = *uuid;
}

void writeJson(JsonWriter& out, const Uuid& value) { out.writeString(value.upperText()); }

}  // namespace pellora::base
