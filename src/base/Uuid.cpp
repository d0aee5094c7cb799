/*
 * Builds 16-byte identifiers from kernel randomness, hyphenated text or raw bytes, and prints them
 * back as text. Printing and parsing hold the same layout from two sides: the hyphens before bytes
 * 4, 6, 8 and 10 are text offsets 8, 13, 18 and 23. Malformed input yields an empty optional,
 * whereas a failing random source throws.
 */
#include "base/Uuid.hpp"

#include <cerrno>
#include <cstring>

#include <sys/random.h>

#include "base/Error.hpp"

namespace pellora::base {

namespace {

int hexValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string format(const Uuid::Bytes& bytes, const char* digits) {
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}

}  // namespace

Uuid Uuid::random() {
    Bytes bytes{};
    std::size_t filled = 0;
    // A call may deliver fewer bytes than asked or be interrupted by a signal, so the loop resumes
    // at the first unfilled byte.
    while (filled < bytes.size()) {
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw Error("Pellora couldn't create a new identifier.",
                        std::string("getrandom: ") + systemErrorText(errno));
        }
        filled += static_cast<std::size_t>(got);
    }
    // Only the high four bits change, so 0xAB becomes 0x4B.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC variant
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::parse(std::string_view text) noexcept {
    if (text.size() != 36) return std::nullopt;
    Bytes bytes{};
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int high = hexValue(text[i]);
        // The length check and fixed hyphen offsets make the last pair start at 34, so i + 1 stays
        // in range and out ends at 16.
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[out++] = static_cast<std::uint8_t>(high << 4 | low);
        i += 2;
    }
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::fromBytes(std::span<const std::uint8_t> bytes) noexcept {
    if (bytes.size() != 16) return std::nullopt;
    Bytes copy{};
    std::memcpy(copy.data(), bytes.data(), copy.size());
    return Uuid(copy);
}

std::string Uuid::upperText() const { return format(m_bytes, "0123456789ABCDEF"); }

std::string Uuid::lowerText() const { return format(m_bytes, "0123456789abcdef"); }

bool Uuid::isNil() const noexcept { return *this == Uuid(); }

}  // namespace pellora::base

std::size_t std::hash<pellora::base::Uuid>::operator()(const pellora::base::Uuid& uuid) const noexcept {
    // The bytes are random already; folding them is enough.
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    std::memcpy(&high, uuid.bytes().data(), 8);
    std::memcpy(&low, uuid.bytes().data() + 8, 8);
    // The odd multiplier loses no bits of low, and it keeps identifiers with equal halves from all
    // hashing to zero, as a plain XOR would.
    return static_cast<std::size_t>(high ^ (low * 0x9E3779B97F4A7C15ULL));
}
