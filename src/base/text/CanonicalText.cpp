/*
 * Compares and hashes text by its NFC form, skipping the conversion where the input already has
 * it.
 */
#include "base/text/CanonicalText.hpp"

#include "base/text/Text.hpp"
#include "base/text/Utf8.hpp"

namespace pellora::base {

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    if (isAscii(a) && isAscii(b)) return false;
    if (isNfc(a) && isNfc(b)) return false;
    return toNfc(a) == toNfc(b);
}

std::strong_ordering canonicalCompare(std::string_view a, std::string_view b) {
    if (isNfc(a) && isNfc(b)) return a.compare(b) <=> 0;
    return toNfc(a).compare(toNfc(b)) <=> 0;
}

std::size_t canonicalHash(std::string_view text) {
    // The standard gives a string and a string_view of the same characters equal hashes, so both
    // branches agree.
    if (isNfc(text)) return std::hash<std::string_view>{}(text);
    return std::hash<std::string>{}(toNfc(text));
}

}  // namespace pellora::base
