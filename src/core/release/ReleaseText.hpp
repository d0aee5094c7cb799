#pragma once
// Text operations the release parser needs beyond bytes.

#include <string>
#include <string_view>

namespace pellora::core::text {

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string repairedUtf8(std::string_view bytes);
std::string repairedUtf8(std::string&& bytes);

// Whether the UTF-8 text holds an alphabetic character of any script.
bool hasLetter(std::string_view utf8);

// The text in Unicode normalization form C.
std::string nfc(std::string_view utf8);

// Whether two texts are canonically equivalent (equal once both are in NFC).
bool canonicallyEqual(std::string_view a, std::string_view b);

}  // namespace pellora::core::text
