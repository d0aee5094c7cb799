/*
 * Turns the raw head of a stream request into an HTTPRequest, or throws an HTTPParseError at the
 * first rule it finds broken. parse checks total size, bytes and line endings before it splits
 * anything, so the later steps can cut at CRLF without looking for stray line breaks. It then
 * takes the request line, the header lines and, last, the headers that announce a body. header()
 * and keepAlive() read the finished map and rely on its lower-cased keys.
 */
#include "core/streaming/HTTPRequest.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "base/text/Text.hpp"

namespace pellora::core {
namespace {

bool isTokenCharacter(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Expects the lower-cased key. Joining two values of one of these headers, say two lengths or two
// hosts, would leave it unclear which one counts, so parse refuses the repeat.
bool isOnceOnly(std::string_view key) {
    static constexpr std::array<std::string_view, 6> kOnceOnly{
        "host", "range", "origin", "content-length", "transfer-encoding", "connection"};
    return std::find(kOnceOnly.begin(), kOnceOnly.end(), key) != kOnceOnly.end();
}

// Without a default label a compiler can warn when a new Kind is not handled here; malformed
// shares the final return.
std::string userMessageFor(HTTPParseError::Kind kind) {
    switch (kind) {
        case HTTPParseError::Kind::headerTooLarge:
            return "The stream request was too large.";
        case HTTPParseError::Kind::unsupportedVersion:
            return "The stream request used an unsupported HTTP version.";
        case HTTPParseError::Kind::bodyNotSupported:
            return "The stream request carried a body, which is not supported.";
        case HTTPParseError::Kind::malformed:
            break;
    }
    return "The stream request was not understood.";
}

}  // namespace

// The base class is built first, while detail still holds its text; after that the text is moved
// into m_detail.
HTTPParseError::HTTPParseError(Kind kind, std::string detail)
    : base::Error(userMessageFor(kind), detail), m_kind(kind), m_detail(std::move(detail)) {}

HTTPRequest HTTPRequest::parse(std::span<const std::uint8_t> head) {
    return parse(std::string_view(reinterpret_cast<const char*>(head.data()), head.size()));
}

HTTPRequest HTTPRequest::parse(std::string_view text) {
    // Comes first so that the byte scans below run over a bounded length.
    if (text.size() > kMaxHeadBytes) throw HTTPParseError::headerTooLarge();
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (!(byte == 9 || byte == 10 || byte == 13 || (byte >= 32 && byte <= 126))) {
            throw HTTPParseError::malformed("illegal byte");
        }
    }
    // Every byte is now ASCII, so decoding cannot fail.
    if (text.size() < 4 || text.substr(text.size() - 4) != "\r\n\r\n") throw HTTPParseError::malformed("terminator");
    // After this loop every CR has its LF and every LF its CR, so the lines cut out below contain
    // neither.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))
            throw HTTPParseError::malformed("bare CR");
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) throw HTTPParseError::malformed("bare LF");
    }

    // Dropping four bytes removes the last line's CRLF and the blank line: "GET /
    // HTTP/1.1\r\n\r\n" leaves one line, with no empty one after it.
    const std::string_view rest = text.substr(0, text.size() - 4);
    // The loop pushes at least one entry, even for empty text, which is what makes lines.front()
    // valid.
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const auto end = rest.find("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(rest.substr(start));
            break;
        }
        lines.push_back(rest.substr(start, end - start));
        start = end + 2;
    }

    const std::string_view requestLine = lines.front();
    if (requestLine.empty()) throw HTTPParseError::malformed("empty request line");
    // Each single space cuts, so "GET  / HTTP/1.1" with two spaces gives four parts, one of them
    // empty, and is refused.
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const auto space = requestLine.find(' ', start);
        if (space == std::string_view::npos) {
            parts.push_back(requestLine.substr(start));
            break;
        }
        parts.push_back(requestLine.substr(start, space - start));
        start = space + 1;
    }
    if (parts.size() != 3) throw HTTPParseError::malformed("request line");

    HTTPRequest request;
    const std::string_view method = parts[0];
    if (method.empty() ||
        !std::all_of(method.begin(), method.end(), [](char c) { return (c >= 'A' && c <= 'Z') || c == '-'; })) {
        throw HTTPParseError::malformed("method");
    }
    const std::string_view target = parts[1];
    if (!target.starts_with('/') || target.starts_with("//")) throw HTTPParseError::malformed("target");
    const std::string_view version = parts[2];
    if (version == "HTTP/1.1") {
        request.isHTTP11 = true;
    } else if (version == "HTTP/1.0") {
        request.isHTTP11 = false;
    } else if (version.starts_with("HTTP/")) {
        throw HTTPParseError::unsupportedVersion();
    } else {
        throw HTTPParseError::malformed("version");
    }
    // The request line counts too, which leaves room for 64 header lines. A bad request line is
    // reported before this limit.
    if (lines.size() > kMaxHeadLines) throw HTTPParseError::headerTooLarge();

    request.method = method;
    request.target = target;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        // An empty line here means the text held an earlier end of head, for example two heads
        // passed in one call.
        if (line.empty()) throw HTTPParseError::malformed("blank header line");
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) throw HTTPParseError::malformed("header");
        const std::string_view name = line.substr(0, colon);
        // The name is not trimmed, so "Host : a" fails on its space, and so does a continuation
        // line that starts with one.
        if (!std::all_of(name.begin(), name.end(), isTokenCharacter)) throw HTTPParseError::malformed("header name");
        const std::string_view value = base::trimSpacesAndTabs(line.substr(colon + 1));
        std::string key = base::toAsciiLower(name);
        // "Accept: a" followed by "ACCEPT: b" is stored as "a, b" under "accept". The key is moved
        // into the map only when it was not found.
        if (auto found = request.headers.find(key); found != request.headers.end()) {
            if (isOnceOnly(key)) throw HTTPParseError::malformed("duplicate " + key);
            found->second.append(", ").append(value);
        } else {
            request.headers.emplace(std::move(key), std::string(value));
        }
    }

    // The presence of the header is enough, whatever its value.
    if (request.headers.contains("transfer-encoding")) throw HTTPParseError::bodyNotSupported();
    if (const auto length = request.headers.find("content-length"); length != request.headers.end()) {
        const std::string& value = length->second;
        if (value.empty() || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            throw HTTPParseError::malformed("content-length");
        }
        // Tested as text, so a long run of digits cannot overflow: "0" and "000" announce no body
        // and pass, "12" is refused.
        if (value.find_first_not_of('0') != std::string::npos) throw HTTPParseError::bodyNotSupported();
    }
    return request;
}

// Walks the comma-separated list; "close" wins wherever it stands, so "keep-alive, close" gives
// false. Without either word the version decides: 1.1 stays open, 1.0 does not.
bool HTTPRequest::keepAlive() const {
    const std::string connection = base::toAsciiLower(header("connection").value_or(""));
    bool keepAliveListed = false;
    std::string_view rest = connection;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string_view piece = base::trimWhitespaceAndNewlines(rest.substr(0, comma));
        if (piece == "close") return false;
        if (piece == "keep-alive") keepAliveListed = true;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return isHTTP11 || keepAliveListed;
}

// The view points into this request's map, so it must not outlive the request or a change to that
// entry.
std::optional<std::string_view> HTTPRequest::header(std::string_view lowerCaseName) const {
    const auto found = headers.find(std::string(lowerCaseName));
    if (found == headers.end()) return std::nullopt;
    return std::string_view(found->second);
}

}  // namespace pellora::core
