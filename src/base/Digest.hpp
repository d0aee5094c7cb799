#pragma once
// Message digests of bytes (SHA-1, SHA-256) and their lower-case hexadecimal text. Pure; any thread.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace pellora::base {

std::array<std::uint8_t, 20> sha1(std::span<const std::uint8_t> bytes);
std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> bytes);

// Two lower-case hexadecimal digits per byte, joined without separator.
std::string lowerHex(std::span<const std::uint8_t> bytes);

}  // namespace pellora::base
