#include "base/InfoHashJson.hpp"

namespace pellora::base {

void readJson(const JsonReader& in, InfoHash& out) { out = InfoHash{in.readString()}; }

void writeJson(JsonWriter& out, const InfoHash& value) { out.writeString(value.hex); }

}  // namespace pellora::base
