#pragma once
// `pellora --fetch <address>`: one GET through the program's own HTTP client (libcurl, trusting the
// system's certificate authorities, as every metadata, indexer and artwork request does), then the
// answer's status on standard output. An installed system is checked with it for working HTTPS,
// without a display. Runs before the application object exists; blocks its caller.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace pellora::app {

// When <arguments> (the program's, without its name) ask for a fetch: performs it and returns the
// exit status (0 for a 2xx answer, 1 for another answer or a failed request, 2 for a missing or
// unusable address), having written "HTTP <status>" to <out> or the failure's sentence to <err>.
// None when no fetch is asked for.
std::optional<int> fetchFromCommandLine(const std::vector<std::string>& arguments, std::ostream& out,
                                        std::ostream& err);

}  // namespace pellora::app
