#include "base/SecretRedactor.hpp"

#include <algorithm>
#include <memory>

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "base/JSONValue.hpp"
#include "base/Url.hpp"
#include "base/text/Text.hpp"

namespace pellora::base {

namespace {

constexpr UrlCharset kSchemeTail{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-."};

bool isAlpha(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Where the authority of an address written inside running text ends.
bool endsAuthority(char c) noexcept {
    switch (c) {
        case '/':
        case '?':
        case '#':
        case '@':
        case '"':
        case '\'':
        case '<':
        case '>':
        case ' ':
        case '\t':
        case '\n':
        case '\r':
        case '\f':
        case '\v':
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string maskUserInfo(std::string_view text) {
    std::string out;
    std::size_t copied = 0;
    std::size_t at = 0;
    while ((at = text.find("://", at)) != std::string_view::npos) {
        std::size_t schemeStart = at;
        while (schemeStart > 0 && kSchemeTail.contains(static_cast<unsigned char>(text[schemeStart - 1])))
            --schemeStart;
        // A scheme begins with a letter.
        while (schemeStart < at && !isAlpha(text[schemeStart])) ++schemeStart;
        const std::size_t start = at + 3;
        std::size_t end = start;
        while (end < text.size() && !endsAuthority(text[end])) ++end;
        if (schemeStart < at && end < text.size() && text[end] == '@' && end > start) {
            out.append(text, copied, start - copied);
            out += "REDACTED";
            copied = end;
        }
        at = std::max(end, start);
    }
    if (copied == 0) return std::string(text);
    out.append(text, copied, std::string_view::npos);
    return out;
}

}  // namespace pellora::base

namespace pellora::base::SecretRedactor {

namespace {

// The names whose values are secrets, as query assignments and as JSON members.
// "sid" only as a whole name: as the tail of a longer one ("inside", "PHPSESSID") it is no secret.
constexpr std::string_view kSecretNames =
    "x-api-key|api-key|apikey|api_key|passkey|torrent_pass|authkey|rsskey|token|password|authorization|"
    "(?<![A-Za-z0-9_-])sid";

std::unique_ptr<icu::RegexPattern> compile(const std::string& expression) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(expression), 0, status));
    return U_SUCCESS(status) ? std::move(compiled) : nullptr;
}

// "name=value" up to the next "&", blank, quote or angle bracket; and the same at any level of
// percent-encoding down ("name%3Dvalue" up to an encoded "&", "name%253Dvalue" up to "%2526"), as
// inside a magnet's encoded tracker address ("tr=https%3A%2F%2Ft.example%2Fannounce%3Fpasskey%3D…")
// or such a magnet quoted once more inside another address.
const icu::RegexPattern* queryPattern() {
    static const std::unique_ptr<icu::RegexPattern> pattern =
        compile("(?i)(" + std::string(kSecretNames) +
                ")(?:(=)[^&\\s\"'<>]*|(%(?:25)*3D)(?:[^&\\s\"'<>%]|%(?!(?:25)*26)(?:25)*[0-9A-F]{2})*)");
    return pattern.get();
}

// A credential sent as a request header, as logs and error details write it: "Authorization:"
// (keeping its scheme word, "Bearer …") and the API key and token headers, up to the next blank,
// quote, angle bracket, comma or semicolon.
const icu::RegexPattern* headerPattern() {
    static const std::unique_ptr<icu::RegexPattern> pattern = compile(
        "(?i)((?<![A-Za-z0-9_-])(?:(?:proxy-)?authorization[ \\t]*:[ \\t]*"
        "(?:(?:bearer|basic|digest|token|negotiate)[ \\t]+)?|"
        "(?:x-api-key|api-key|apikey|x-auth-token|x-access-token)[ \\t]*:[ \\t]*))"
        "[^\\s\"'<>,;]+");
    return pattern.get();
}

// A JSON member such as "apikey":"…" (escapes inside the string included).
const icu::RegexPattern* jsonPattern() {
    static const std::unique_ptr<icu::RegexPattern> pattern =
        compile("(?i)(\"(?:" + std::string(kSecretNames) + ")\"\\s*:\\s*\")(?:[^\"\\\\]|\\\\.)*(\")");
    return pattern.get();
}

// A tracker's passkey as a path segment beside an "announce" segment: "/announce/<key>" and
// "/<key>/announce" (also "announce.php", and with the slashes percent-encoded, as in a magnet's
// "tr="). Only a segment that looks like a key counts: 16 or more letters, digits, "-" or "_",
// with at least one digit, so ordinary words in such paths stay.
constexpr std::string_view kPasskeySegment = "(?=[A-Za-z_-]*[0-9])[A-Za-z0-9_-]{16,}(?![A-Za-z0-9_-])";

const icu::RegexPattern* keyAfterAnnouncePattern() {
    static const std::unique_ptr<icu::RegexPattern> pattern =
        compile("(?i)((?:/|%(?:25)*2F)announce(?:\\.php)?(?:/|%(?:25)*2F))" + std::string(kPasskeySegment));
    return pattern.get();
}

const icu::RegexPattern* keyBeforeAnnouncePattern() {
    static const std::unique_ptr<icu::RegexPattern> pattern =
        compile("(?i)(?<=/|%2F|%252F)" + std::string(kPasskeySegment) +
                "((?:/|%(?:25)*2F)announce(?:\\.php)?)(?![A-Za-z0-9_-])");
    return pattern.get();
}

bool mentionsAnnounce(std::string_view text) noexcept {
    constexpr std::string_view word = "announce";
    if (text.size() < word.size()) return false;
    for (std::size_t at = 0; at + word.size() <= text.size(); ++at) {
        if (equalsAsciiCaseInsensitive(text.substr(at, word.size()), word)) return true;
    }
    return false;
}

// Every match of the pattern replaced by the replacement text; the text unchanged when ICU fails.
std::string replaceMatches(const std::string& text, const icu::RegexPattern* pattern, const char* replacement) {
    if (pattern == nullptr) return text;
    UErrorCode status = U_ZERO_ERROR;
    const auto input =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    if (U_FAILURE(status)) return text;
    const auto replaced = matcher->replaceAll(icu::UnicodeString::fromUTF8(replacement), status);
    if (U_FAILURE(status)) return text;
    std::string out;
    replaced.toUTF8String(out);
    return out;
}

void replaceAll(std::string& text, std::string_view what, std::string_view with) {
    if (what.empty()) return;
    std::string out;
    std::size_t from = 0;
    while (true) {
        const auto at = text.find(what, from);
        if (at == std::string::npos) break;
        out.append(text, from, at - from);
        out += with;
        from = at + what.size();
    }
    if (from == 0) return;
    out.append(text, from, std::string::npos);
    text = std::move(out);
}

// Letters, marks and digits (in the Unicode sense) stay; every other character becomes the "%"
// escapes of its UTF-8 bytes.
std::string percentEncodeNonAlphanumerics(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::string out;
    std::int32_t i = 0;
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        const bool keep = c >= 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
        for (std::int32_t k = start; k < i; ++k) {
            if (keep) {
                out += static_cast<char>(s[k]);
            } else {
                out += '%';
                out += hex[s[k] >> 4];
                out += hex[s[k] & 0x0F];
            }
        }
    }
    return out;
}

}  // namespace

std::string redactQueryValues(std::string_view text) {
    std::string masked = maskUserInfo(text);
    if (masked.find('=') != std::string::npos || masked.find('%') != std::string::npos) {
        masked = replaceMatches(masked, queryPattern(), "$1$2$3REDACTED");
    }
    if (masked.find(':') != std::string::npos) {
        masked = replaceMatches(masked, jsonPattern(), "$1REDACTED$2");
        masked = replaceMatches(masked, headerPattern(), "$1REDACTED");
    }
    if (mentionsAnnounce(masked)) {
        masked = replaceMatches(masked, keyAfterAnnouncePattern(), "$1REDACTED");
        masked = replaceMatches(masked, keyBeforeAnnouncePattern(), "REDACTED$1");
    }
    return masked;
}

JSONValue redactStrings(const JSONValue& value) {
    if (const auto* text = value.asString()) return JSONValue(redactQueryValues(*text));
    if (const auto* array = value.asArray()) {
        JSONArray out;
        out.reserve(array->size());
        for (const auto& element : *array) out.push_back(redactStrings(element));
        return JSONValue(std::move(out));
    }
    if (const auto* object = value.asObject()) {
        JSONObject out;
        for (const auto& [key, member] : *object) out.emplace(key, redactStrings(member));
        return JSONValue(std::move(out));
    }
    return value;
}

std::string redact(std::string_view text, const std::vector<std::string>& secrets) {
    std::string out = redactQueryValues(text);
    for (const auto& secret : secrets) {
        if (secret.empty()) continue;
        replaceAll(out, secret, placeholder);
        const auto encoded = percentEncodeNonAlphanumerics(secret);
        if (encoded != secret) replaceAll(out, encoded, placeholder);
    }
    return out;
}

}  // namespace pellora::base::SecretRedactor
