#pragma once
// A UUID inside JSON is its hyphenated text in upper case; reading accepts either letter case.
// Plugs Uuid into JsonReader::as / JsonWriter::write (found by argument-dependent lookup).

#include "base/Json.hpp"
#include "base/Uuid.hpp"

namespace pellora::base {

void readJson(const JsonReader& in, Uuid& out);
void writeJson(JsonWriter& out, const Uuid& value);

}  // namespace pellora::base
