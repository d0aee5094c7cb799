#pragma once
// The element-name rule and the body pre-check shared by the Torznab capabilities and feed readers.

#include <string>
#include <string_view>

namespace pellora::core {

// The name split at ":", empty pieces dropped, the last piece lower-cased: "t:caps" and "CAPS" read as
// "caps", "torznab:attr" as "attr".
std::string localElementName(std::string_view name);

// Throws IndexerError::malformedResponse when the start of the body is empty or a web page.
void rejectHTMLOrEmptyBody(std::string_view body);

}  // namespace pellora::core
