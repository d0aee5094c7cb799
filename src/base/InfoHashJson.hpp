#pragma once
// An info hash inside JSON is its text, written and read exactly as held (no normalisation). Plugs
// InfoHash into JsonReader::as / JsonWriter::write (found by argument-dependent lookup).

#include "base/InfoHash.hpp"
#include "base/Json.hpp"

namespace pellora::base {

void readJson(const JsonReader& in, InfoHash& out);
void writeJson(JsonWriter& out, const InfoHash& value);

}  // namespace pellora::base
