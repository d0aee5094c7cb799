#pragma once
// The deepest nesting of arrays and objects any JSON text is read with: deeper texts fail to parse
// rather than exhaust the stack of whatever walks the value (JsonDocument::parse, JSONValue::decode).

namespace pellora::base {

inline constexpr int kMaxJsonDepth = 256;

}  // namespace pellora::base
