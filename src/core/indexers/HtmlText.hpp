#pragma once
// Linear-time readers for scraped HTML result pages: element blocks found the way the lazy pattern
// "(?is)<tag\b[^>]*>.*?</tag\s*>" finds them, attribute values, entity decoding and plain text.
// Written as scanners rather than regular expressions so a hostile page of any size is read in one
// pass. Stateless; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellora::core::HtmlText {

// Every non-overlapping block from "<tag" (case-insensitive, followed by a word boundary) through the
// first closing "</tag" + white space + ">" after the start tag's ">", in order.
std::vector<std::string_view> elementBlocks(std::string_view text, std::string_view tag);

// The value of the first attribute assignment name = 'value' or name = "value" (case-insensitive name
// after a word boundary), as written.
std::optional<std::string_view> attributeValue(std::string_view element, std::string_view name);

// "&amp;", "&quot;", "&#39;", "&#039;", "&lt;", "&gt;" and "&nbsp;" (in any letter case, one pass each,
// in that order), then decimal and "x"-hexadecimal character references of valid scalar values.
std::string decodeHTMLEntities(std::string_view text);

// Tags replaced by blanks, entities decoded, white space collapsed to single blanks.
std::string htmlToText(std::string_view text);

// "1.4 GB", "700 MiB", "1,024.5 KB": bytes, truncated; absent for unknown units or on overflow.
std::optional<std::int64_t> parseHumanSize(std::string_view text);

// Only the numeric characters of the text, read as a decimal number: "1,234" gives 1234.
std::optional<std::int64_t> parseCount(std::string_view text);

}  // namespace pellora::core::HtmlText
