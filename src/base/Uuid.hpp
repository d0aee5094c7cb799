#pragma once
// A 16-byte universally unique identifier (RFC 9562). Text is hyphenated 8-4-4-4-12 hexadecimal;
// upper case is the default form, lower case is for the keys that need it. A plain value, safe to
// copy between threads.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pellora::base {

class Uuid {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    // The nil UUID (all zero).
    constexpr Uuid() noexcept = default;
    constexpr explicit Uuid(const Bytes& bytes) noexcept : m_bytes(bytes) {}

    // A random version 4 UUID from the kernel's cryptographically secure generator.
    static Uuid random();
    // Hyphenated text in either letter case; nothing else (no braces, no "urn:uuid:").
    static std::optional<Uuid> parse(std::string_view text) noexcept;
    // Exactly 16 bytes, as stored in the database; otherwise absent.
    static std::optional<Uuid> fromBytes(std::span<const std::uint8_t> bytes) noexcept;

    // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"
    std::string upperText() const;
    // "e621e1f8-c36c-495a-93fc-0c247a3e6e5f"
    std::string lowerText() const;

    const Bytes& bytes() const noexcept { return m_bytes; }
    bool isNil() const noexcept;

    friend constexpr bool operator==(const Uuid&, const Uuid&) noexcept = default;
    friend constexpr std::strong_ordering operator<=>(const Uuid&, const Uuid&) noexcept = default;

private:
    Bytes m_bytes{};
};

}  // namespace pellora::base

template <>
struct std::hash<pellora::base::Uuid> {
    std::size_t operator()(const pellora::base::Uuid& uuid) const noexcept;
};
