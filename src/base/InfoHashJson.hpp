#pragma once
// An info hash inside JSON is its text: written in its canonical form, read from any form `parse`
// accepts; other text fails the read with the value's key path. Plugs InfoHash into JsonReader::as /
// JsonWriter::write (found by argument-dependent lookup).

#include "base/InfoHash.hpp"
#include "base/Json.hpp"

namespace pellora::base {

void readJson(const JsonReader& in, InfoHash& out);
void writeJson(JsonWriter& out, const InfoHash& value);

}  // namespace pellora::base
