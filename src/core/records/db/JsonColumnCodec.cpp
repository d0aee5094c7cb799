#include "core/records/db/JsonColumnCodec.hpp"

#include <fmt/format.h>

namespace pellora::core {

std::string toStoredJson(std::string text) {
    // In JSON text a solidus can only stand inside a string, so every one of them is escaped.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '/') {
            out += "\\/";
        } else {
            out += c;
        }
    }
    return out;
}

void throwJsonColumnError(const SqlStatement& s, int column, const base::JsonError& error) {
    throwColumnDecodingError(
        s, column,
        fmt::format("JSON {}{}", error.path().empty() ? "" : "at " + error.path() + ": ",
                    error.technicalDetail().empty() ? error.userMessage() : error.technicalDetail()));
}

}  // namespace pellora::core
