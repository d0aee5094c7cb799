#include "base/Digest.hpp"

#include <stdexcept>

#include <openssl/evp.h>

namespace pellora::base {

namespace {

template <std::size_t N>
std::array<std::uint8_t, N> digest(const EVP_MD* kind, std::span<const std::uint8_t> bytes) {
    std::array<std::uint8_t, N> out{};
    unsigned int length = 0;
    if (::EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, kind, nullptr) != 1 || length != N) {
        throw std::runtime_error("the digest could not be computed");
    }
    return out;
}

}  // namespace

std::array<std::uint8_t, 20> sha1(std::span<const std::uint8_t> bytes) {
    return digest<20>(::EVP_sha1(), bytes);
}

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> bytes) {
    return digest<32>(::EVP_sha256(), bytes);
}

std::string lowerHex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0f];
    }
    return text;
}

}  // namespace pellora::base
