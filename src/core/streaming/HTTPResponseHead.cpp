/*
 * Builds the text of a response head, with the reason phrase looked up from the status code.
 */
#include "core/streaming/HTTPResponseHead.hpp"

#include <fmt/format.h>

namespace pellora::core {

// The views refer to string literals, so callers may keep them for as long as they like.
std::string_view httpReasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 206:
            return "Partial Content";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 416:
            return "Range Not Satisfiable";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 503:
            return "Service Unavailable";
        case 505:
            return "HTTP Version Not Supported";
        default:
            return "Status";
    }
}

// Status 206 with one pair "A", "b" gives "HTTP/1.1 206 Partial Content\r\nA: b\r\n\r\n".
std::string httpResponseHead(int status, const HTTPHeaderList& headers) {
    std::string head = fmt::format("HTTP/1.1 {} {}\r\n", status, httpReasonPhrase(status));
    for (const auto& [name, value] : headers) {
        head.append(name).append(": ").append(value).append("\r\n");
    }
    // The blank line ends the head, also when there are no headers; body bytes can follow
    // directly.
    head.append("\r\n");
    return head;
}

}  // namespace pellora::core
