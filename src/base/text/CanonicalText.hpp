#pragma once
// Equality, ordering and hashing of user-visible text under Unicode canonical equivalence: a
// precomposed "é" equals "e" + U+0301. Texts compare by their NFC forms, scalar by scalar (which for
// UTF-8 is byte order, so plain ASCII compares as bytes).

#include <compare>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace pellora::base {

bool canonicallyEqual(std::string_view a, std::string_view b);
std::strong_ordering canonicalCompare(std::string_view a, std::string_view b);
std::size_t canonicalHash(std::string_view text);

// Functors for containers keyed by user-visible text.
struct CanonicalTextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return canonicalHash(s); }
};
struct CanonicalTextEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return canonicallyEqual(a, b); }
};
struct CanonicalTextLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return canonicalCompare(a, b) < 0; }
};

// A text that keeps its scalars as written but compares and hashes canonically, so records holding
// it can default their operator==.
class CanonicalText {
public:
    CanonicalText() = default;
    CanonicalText(std::string text) : m_text(std::move(text)) {}  // NOLINT: implicit by design
    CanonicalText(std::string_view text) : m_text(text) {}        // NOLINT
    CanonicalText(const char* text) : m_text(text) {}             // NOLINT

    const std::string& str() const noexcept { return m_text; }
    std::string_view view() const noexcept { return m_text; }
    bool empty() const noexcept { return m_text.empty(); }

    friend bool operator==(const CanonicalText& a, const CanonicalText& b) {
        return canonicallyEqual(a.m_text, b.m_text);
    }
    friend std::strong_ordering operator<=>(const CanonicalText& a, const CanonicalText& b) {
        return canonicalCompare(a.m_text, b.m_text);
    }

private:
    std::string m_text;
};

}  // namespace pellora::base

template <>
struct std::hash<pellora::base::CanonicalText> {
    std::size_t operator()(const pellora::base::CanonicalText& t) const {
        return pellora::base::canonicalHash(t.view());
    }
};
