#pragma once
// Writes the head of a stream server response: status line, header lines in the given order, blank
// line. Names and values are written unchanged. Pure functions, any thread.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pellora::core {

using HTTPHeaderList = std::vector<std::pair<std::string, std::string>>;

std::string httpResponseHead(int status, const HTTPHeaderList& headers);
// The reason phrase of the statuses the server sends; "Status" for any other.
std::string_view httpReasonPhrase(int status);

}  // namespace pellora::core
