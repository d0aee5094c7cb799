#pragma once
// Lenient reading of hostile JSON answers from indexers and sites: the top level must be an array or
// an object, nesting is capped, and member values are read as texts or whole numbers the way
// indexer answers need. Only for the readers' own source files (it includes nlohmann-json).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pellora::core::IndexerJson {

inline constexpr int kMaxDepth = 256;

// Absent when the body is not JSON, its top level is a bare value, or it nests deeper than the cap.
std::optional<nlohmann::json> parse(std::string_view body);

// The first 512 bytes, lower-cased, hold "<html" or "<!doctype html".
bool looksLikeHTML(std::string_view body);

// A string as written; a number as its decimal text; true and false as "1" and "0"; arrays and
// objects as compact JSON. Absent for a missing member or null.
std::optional<std::string> textValue(const nlohmann::json* value);
// A number's integer value (fractions truncated, absent outside 64 bits); true and false as 1 and 0;
// a string only when it is entirely a signed whole number. Absent otherwise.
std::optional<std::int64_t> integerValue(const nlohmann::json* value);

// The member, or null when `object` is no object or lacks it.
const nlohmann::json* member(const nlohmann::json& object, std::string_view key);

}  // namespace pellora::core::IndexerJson
