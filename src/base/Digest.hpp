#pragma once
// Message digests (SHA-1, SHA-256), their lower-case hexadecimal text, and Base64, over OpenSSL.
// Pure functions but for the digest of a file, which reads it; any thread.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pellora::base {

std::array<std::uint8_t, 20> sha1(std::span<const std::uint8_t> bytes);
std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> bytes);

// Two lower-case hexadecimal digits per byte, joined without separator.
std::string lowerHex(std::span<const std::uint8_t> bytes);

// The SHA-256 digest of the bytes as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);
// The same of a file's content, read a piece at a time; absent when it cannot be read.
std::optional<std::string> fileSha256Hex(const std::filesystem::path& file);

// Standard Base64 with padding and no line breaks.
std::string base64Encode(std::string_view bytes);
// The bytes of standard, padded Base64 text; absent for any other text (line breaks included).
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace pellora::base
