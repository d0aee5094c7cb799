#pragma once
// An RFC 3986 URI reference that keeps every component exactly as written: nothing is normalised,
// lower-cased or decoded behind the caller's back, and an empty component ("http://h/?") is distinct
// from an absent one ("http://h/"). Components are stored in their percent-encoded form; the
// accessors named "decoded…" and queryItems() decode. A plain value, safe to copy between threads.
//
// Parse with Url::parse; build by setting the fields and check the result with isValid() before
// using toString() where a well-formed address is required.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellora::base {

// A set of ASCII characters that percent-encoding leaves as they are.
class UrlCharset {
public:
    constexpr explicit UrlCharset(std::string_view allowed) noexcept {
        for (char c : allowed) add(c);
    }
    constexpr bool contains(unsigned char c) const noexcept {
        return c < 128 && (m_bits[c >> 6] >> (c & 63) & 1U) != 0;
    }
    constexpr UrlCharset without(std::string_view removed) const noexcept {
        UrlCharset copy = *this;
        for (char c : removed) {
            const auto u = static_cast<unsigned char>(c);
            copy.m_bits[u >> 6] &= ~(std::uint64_t{1} << (u & 63));
        }
        return copy;
    }

    // A-Z a-z 0-9 - . _ ~
    static const UrlCharset unreserved;
    // What a path may hold unescaped: unreserved, sub-delimiters, ":", "@" and "/".
    static const UrlCharset path;
    // One path segment: like path, without "/".
    static const UrlCharset pathSegment;
    // What a query or a fragment may hold unescaped: path characters and "?".
    static const UrlCharset query;
    // A name or value of a query item: query characters without "&", "=" and "+" (which a server
    // would read as separators or a blank).
    static const UrlCharset queryItem;
    // User information: unreserved, sub-delimiters and ":".
    static const UrlCharset userInfo;

private:
    constexpr void add(char c) noexcept {
        const auto u = static_cast<unsigned char>(c);
        if (u < 128) m_bits[u >> 6] |= std::uint64_t{1} << (u & 63);
    }
    std::array<std::uint64_t, 2> m_bits{};
};

inline constexpr UrlCharset UrlCharset::unreserved{
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~"};
inline constexpr UrlCharset UrlCharset::path{
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$&'()*+,;=:@/"};
inline constexpr UrlCharset UrlCharset::pathSegment = UrlCharset::path.without("/");
inline constexpr UrlCharset UrlCharset::query{
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$&'()*+,;=:@/?"};
inline constexpr UrlCharset UrlCharset::queryItem = UrlCharset::query.without("&=+");
inline constexpr UrlCharset UrlCharset::userInfo{
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$&'()*+,;=:"};

// Every byte outside `allowed` becomes "%" and two upper-case hexadecimal digits.
std::string percentEncode(std::string_view bytes, const UrlCharset& allowed = UrlCharset::unreserved);
// The bytes the escapes stand for; absent when a "%" is not followed by two hexadecimal digits.
// "+" stays "+".
std::optional<std::string> percentDecode(std::string_view text);
// Like percentDecode, and also absent when the decoded bytes are not valid UTF-8.
std::optional<std::string> percentDecodeUtf8(std::string_view text);

struct UrlQueryItem {
    std::string name;
    std::optional<std::string> value;  // absent for an item without "="

    friend bool operator==(const UrlQueryItem&, const UrlQueryItem&) = default;
};

struct Url {
    std::optional<std::string> scheme;    // as written, case kept
    std::optional<std::string> userInfo;  // "user:password", percent-encoded; needs a host
    std::optional<std::string> host;      // present iff there is an authority ("//"); IP literals keep
                                          // their brackets; may be empty ("file:///tmp")
    std::optional<std::string> port;      // the digits as written, possibly empty; needs a host
    std::string path;                     // percent-encoded, possibly empty
    std::optional<std::string> query;     // without "?"
    std::optional<std::string> fragment;  // without "#"

    // Any URI reference, absolute or relative; absent when the text breaks RFC 3986's grammar
    // (characters a URL may not hold, such as blanks, are not escaped for the caller).
    static std::optional<Url> parse(std::string_view text);

    // The components joined; for a parsed value exactly the text it came from.
    std::string toString() const;
    // True when toString() gives a reference that parses back into these same components.
    bool isValid() const;

    bool isAbsolute() const noexcept { return scheme.has_value(); }

    // The scheme in lower case (ASCII), for comparisons; empty when absent.
    std::string lowercaseScheme() const;
    // User information split at the first ":", percent-decoded (the raw text when it won't decode).
    std::optional<std::string> user() const;
    std::optional<std::string> password() const;
    // The host percent-decoded (raw when it won't decode), an IP literal without its brackets.
    std::optional<std::string> decodedHost() const;
    // The port as a number; absent when missing, empty or above 65535.
    std::optional<std::uint16_t> portNumber() const;
    // The path percent-decoded; the raw path when it won't decode to UTF-8.
    std::string decodedPath() const;

    // The query split at "&" into items split at the first "=", names and values percent-decoded
    // (raw when they won't decode to UTF-8); absent without a query, empty for an empty query.
    std::optional<std::vector<UrlQueryItem>> queryItems() const;
    // The same split without decoding.
    std::optional<std::vector<UrlQueryItem>> percentEncodedQueryItems() const;
    // Replaces the query with the items, each name and value percent-encoded with
    // UrlCharset::queryItem; an empty list removes the query ("?" included).
    void setQueryItems(const std::vector<UrlQueryItem>& items);

    // Resolves a reference against this URL as its base (RFC 3986 section 5.2, strict parser).
    // The base should be absolute; dot segments of the result are removed.
    Url resolve(const Url& reference) const;

    friend bool operator==(const Url&, const Url&) = default;
};

}  // namespace pellora::base
