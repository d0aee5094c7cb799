#pragma once
// The parsed head of one request to the stream server, and its strict parser: ASCII only, CRLF line
// endings, at most 16,384 bytes and 65 lines, no request bodies. Pure functions, any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/Error.hpp"

namespace pellora::core {

class HTTPParseError : public base::Error {
public:
    enum class Kind {
        malformed,           // a syntax rule is broken; detail() names which
        headerTooLarge,      // more than 16,384 bytes or 65 lines
        unsupportedVersion,  // "HTTP/" but neither 1.1 nor 1.0
        bodyNotSupported,    // the request announces a body
    };

    static HTTPParseError malformed(std::string detail) { return {Kind::malformed, std::move(detail)}; }
    static HTTPParseError headerTooLarge() { return {Kind::headerTooLarge, {}}; }
    static HTTPParseError unsupportedVersion() { return {Kind::unsupportedVersion, {}}; }
    static HTTPParseError bodyNotSupported() { return {Kind::bodyNotSupported, {}}; }

    Kind kind() const noexcept { return m_kind; }
    // For malformed: a short word such as "bare LF" or "duplicate host"; empty otherwise.
    const std::string& detail() const noexcept { return m_detail; }

    friend bool operator==(const HTTPParseError& a, const HTTPParseError& b) {
        return a.m_kind == b.m_kind && a.m_detail == b.m_detail;
    }

private:
    HTTPParseError(Kind kind, std::string detail);

    Kind m_kind;
    std::string m_detail;
};

struct HTTPRequest {
    static constexpr std::size_t kMaxHeadBytes = 16384;
    static constexpr std::size_t kMaxHeadLines = 65;

    std::string method;  // exactly as sent: A-Z and "-"
    std::string target;  // exactly as sent: starts with "/", not "//"
    bool isHTTP11 = true;
    // Lower-cased name to value; a repeated header (outside the once-only set) joined with ", ".
    std::unordered_map<std::string, std::string> headers;

    // The head from the request line through the blank line; throws HTTPParseError.
    static HTTPRequest parse(std::string_view head);
    static HTTPRequest parse(std::span<const std::uint8_t> head);

    // Whether the connection may carry another request after this one.
    bool keepAlive() const;
    std::optional<std::string_view> header(std::string_view lowerCaseName) const;
};

}  // namespace pellora::core
