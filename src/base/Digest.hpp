#pragma once
// Digests and Base64 over OpenSSL. Pure functions; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace pellora::base {

// The SHA-256 digest of the bytes as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

// Standard Base64 with padding and no line breaks.
std::string base64Encode(std::string_view bytes);
// The bytes of standard, padded Base64 text; absent for any other text (line breaks included).
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace pellora::base
