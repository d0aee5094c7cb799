/*
 * Reads a hash through `InfoHash::parse` and writes its canonical text; on bad text `fail` throws
 * before `out` is assigned.
 */
#include "base/InfoHashJson.hpp"

namespace pellora::base {

void readJson(const JsonReader& in, InfoHash& out) {
    auto hash = InfoHash::parse(in.readString());
    if (!hash) in.fail("is not a valid info hash");
    out = std::move(*hash);
}

void writeJson(JsonWriter& out, const InfoHash& value) { out.writeString(value.hex()); }

}  // namespace pellora::base
