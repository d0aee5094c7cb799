#include "base/Url.hpp"

#include <algorithm>

#include <arpa/inet.h>

#include "base/LenientUrl.hpp"
#include "base/text/Text.hpp"
#include "base/text/Utf8.hpp"

namespace pellora::base {

namespace {

constexpr UrlCharset kSubDelimsAndUnreserved{
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$&'()*+,;="};
constexpr UrlCharset kUrlSchemeTail{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-."};

int hexDigitValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isAsciiLetter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// Every character is in `allowed` or starts a well-formed "%XX" escape.
bool isEncodedText(std::string_view text, const UrlCharset& allowed) noexcept {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size()) return false;
            if (hexDigitValue(text[i + 1]) < 0 || hexDigitValue(text[i + 2]) < 0) return false;
            i += 2;
        } else if (!allowed.contains(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

bool isValidScheme(std::string_view scheme) noexcept {
    if (scheme.empty() || !isAsciiLetter(scheme.front())) return false;
    for (char c : scheme) {
        if (!kUrlSchemeTail.contains(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

bool isValidIpv6(std::string_view text) {
    // An optional zone identifier follows as "%25" (RFC 6874).
    std::string_view address = text;
    if (const auto zone = text.find('%'); zone != std::string_view::npos) {
        const std::string_view rest = text.substr(zone);
        if (rest.size() <= 3 || rest.substr(0, 3) != "%25") return false;
        if (!isEncodedText(rest.substr(3), UrlCharset::unreserved)) return false;
        address = text.substr(0, zone);
    }
    if (address.empty() || address.size() > 45) return false;
    in6_addr parsed{};
    return ::inet_pton(AF_INET6, std::string(address).c_str(), &parsed) == 1;
}

bool isValidHost(std::string_view host) {
    if (!host.empty() && host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return false;
        const std::string_view inner = host.substr(1, host.size() - 2);
        if (inner.front() == 'v' || inner.front() == 'V') {
            // IPvFuture: "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" )
            const auto dot = inner.find('.');
            if (dot == std::string_view::npos || dot < 2 || dot + 1 >= inner.size()) return false;
            for (std::size_t i = 1; i < dot; ++i) {
                if (hexDigitValue(inner[i]) < 0) return false;
            }
            for (char c : inner.substr(dot + 1)) {
                if (c != ':' && !kSubDelimsAndUnreserved.contains(static_cast<unsigned char>(c))) return false;
            }
            return true;
        }
        return isValidIpv6(inner);
    }
    return isEncodedText(host, kSubDelimsAndUnreserved);
}

bool isAllDigits(std::string_view text) noexcept {
    for (char c : text) {
        if (!isAsciiDigit(c)) return false;
    }
    return true;
}

std::string decodedOrRaw(std::string_view text) {
    if (auto decoded = percentDecodeUtf8(text)) return std::move(*decoded);
    return std::string(text);
}

std::vector<UrlQueryItem> splitQuery(std::string_view query, bool decode) {
    std::vector<UrlQueryItem> items;
    if (query.empty()) return items;
    std::size_t start = 0;
    while (true) {
        const auto end = query.find('&', start);
        const std::string_view piece =
            query.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        UrlQueryItem item;
        const auto equals = piece.find('=');
        const std::string_view name = piece.substr(0, equals);
        item.name = decode ? decodedOrRaw(name) : std::string(name);
        if (equals != std::string_view::npos) {
            const std::string_view value = piece.substr(equals + 1);
            item.value = decode ? decodedOrRaw(value) : std::string(value);
        }
        items.push_back(std::move(item));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return items;
}

// RFC 3986 section 5.2.4.
std::string removeDotSegments(std::string_view input) {
    std::string output;
    output.reserve(input.size());
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./")) {
            input.remove_prefix(2);
        } else if (input.starts_with("/./")) {
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../") || input == "/..") {
            if (input == "/..") {
                input = "/";
            } else {
                input.remove_prefix(3);
            }
            const auto last = output.rfind('/');
            output.erase(last == std::string::npos ? 0 : last);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            const auto next = input.find('/', 1);
            const std::string_view segment = input.substr(0, next);
            output.append(segment);
            input.remove_prefix(segment.size());
        }
    }
    return output;
}

// RFC 3986 section 5.2.3.
std::string mergePaths(const Url& base, const std::string& referencePath) {
    if (base.host && base.path.empty()) return "/" + referencePath;
    const auto last = base.path.rfind('/');
    if (last == std::string::npos) return referencePath;
    return base.path.substr(0, last + 1) + referencePath;
}

// Keeps what `allowed` holds and every well-formed "%XX" escape; encodes every other byte.
void appendEncodedOutside(std::string& out, std::string_view text, const UrlCharset& allowed) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto u = static_cast<unsigned char>(text[i]);
        const bool escape =
            u == '%' && i + 2 < text.size() && hexDigitValue(text[i + 1]) >= 0 && hexDigitValue(text[i + 2]) >= 0;
        if (escape || (u != '%' && allowed.contains(u))) {
            out.push_back(text[i]);
        } else {
            out.push_back('%');
            out.push_back(kDigits[u >> 4]);
            out.push_back(kDigits[u & 0x0F]);
        }
    }
}

}  // namespace

std::string percentEncode(std::string_view bytes, const UrlCharset& allowed) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (allowed.contains(u)) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kDigits[u >> 4]);
            out.push_back(kDigits[u & 0x0F]);
        }
    }
    return out;
}

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexDigitValue(text[i + 1]);
        const int low = hexDigitValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<char>(high << 4 | low));
        i += 2;
    }
    return out;
}

std::optional<std::string> percentDecodeUtf8(std::string_view text) {
    auto decoded = percentDecode(text);
    if (!decoded || !isValidUtf8(*decoded)) return std::nullopt;
    return decoded;
}

std::optional<Url> Url::parse(std::string_view text) {
    Url url;
    if (const auto hash = text.find('#'); hash != std::string_view::npos) {
        url.fragment = std::string(text.substr(hash + 1));
        text = text.substr(0, hash);
    }
    if (const auto question = text.find('?'); question != std::string_view::npos) {
        url.query = std::string(text.substr(question + 1));
        text = text.substr(0, question);
    }
    if (const auto colon = text.find(':'); colon != std::string_view::npos) {
        const auto slash = text.find('/');
        if (slash == std::string_view::npos || colon < slash) {
            // A colon in the first segment: either a scheme, or a relative reference that RFC 3986
            // forbids (it would read as a scheme).
            if (!isValidScheme(text.substr(0, colon))) return std::nullopt;
            url.scheme = std::string(text.substr(0, colon));
            text = text.substr(colon + 1);
        }
    }
    if (text.starts_with("//")) {
        text.remove_prefix(2);
        const auto end = text.find('/');
        std::string_view authority = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end);
        if (const auto at = authority.find('@'); at != std::string_view::npos) {
            url.userInfo = std::string(authority.substr(0, at));
            authority = authority.substr(at + 1);
        }
        std::size_t hostEnd = 0;
        if (authority.starts_with("[")) {
            const auto close = authority.find(']');
            if (close == std::string_view::npos) return std::nullopt;
            hostEnd = close + 1;
        } else {
            hostEnd = std::min(authority.find(':'), authority.size());
        }
        url.host = std::string(authority.substr(0, hostEnd));
        const std::string_view afterHost = authority.substr(hostEnd);
        if (!afterHost.empty()) {
            if (afterHost.front() != ':') return std::nullopt;
            url.port = std::string(afterHost.substr(1));
        }
    }
    url.path = std::string(text);
    if (!url.isValid()) return std::nullopt;
    return url;
}

std::optional<Url> parseLenientUrl(std::string_view raw) {
    std::string text;
    text.reserve(raw.size());
    for (char c : raw) {
        if (c != '\t' && c != '\n' && c != '\r') text.push_back(c);
    }
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!text.empty() && isBlank(text.back())) text.pop_back();
    std::size_t pos = 0;
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    const std::string_view input = std::string_view(text).substr(pos);

    std::string out;
    out.reserve(input.size() + 16);
    std::size_t at = 0;
    if (const auto colon = input.find(':'); colon != std::string_view::npos && input.find_first_of("/?#") > colon &&
                                            isValidScheme(input.substr(0, colon))) {
        at = colon + 1;
        out.append(input.substr(0, at));
    }
    if (input.substr(at).starts_with("//")) {
        at += 2;
        out += "//";
        const auto end = std::min(input.find_first_of("/?#", at), input.size());
        std::string_view authority = input.substr(at, end - at);
        // A password may hold "@": the last one ends the user information.
        if (const auto sign = authority.rfind('@'); sign != std::string_view::npos) {
            appendEncodedOutside(out, authority.substr(0, sign), UrlCharset::userInfo);
            out.push_back('@');
            authority = authority.substr(sign + 1);
        }
        out.append(authority);
        at = end;
    }
    const std::string_view rest = input.substr(at);
    const auto hash = rest.find('#');
    const std::string_view beforeFragment = rest.substr(0, hash);
    const auto question = beforeFragment.find('?');
    appendEncodedOutside(out, beforeFragment.substr(0, question), UrlCharset::path);
    if (question != std::string_view::npos) {
        out.push_back('?');
        appendEncodedOutside(out, beforeFragment.substr(question + 1), UrlCharset::query);
    }
    if (hash != std::string_view::npos) {
        out.push_back('#');
        appendEncodedOutside(out, rest.substr(hash + 1), UrlCharset::query);
    }
    return Url::parse(out);
}

std::string Url::toString() const {
    std::string out;
    if (scheme) {
        out += *scheme;
        out += ':';
    }
    if (host) {
        out += "//";
        if (userInfo) {
            out += *userInfo;
            out += '@';
        }
        out += *host;
        if (port) {
            out += ':';
            out += *port;
        }
    }
    out += path;
    if (query) {
        out += '?';
        out += *query;
    }
    if (fragment) {
        out += '#';
        out += *fragment;
    }
    return out;
}

bool Url::isValid() const {
    if (scheme && !isValidScheme(*scheme)) return false;
    if (!host && (userInfo || port)) return false;
    if (host) {
        if (!isValidHost(*host)) return false;
        if (userInfo && !isEncodedText(*userInfo, UrlCharset::userInfo)) return false;
        if (port && !isAllDigits(*port)) return false;
        if (!path.empty() && path.front() != '/') return false;
    } else {
        if (path.starts_with("//")) return false;
        if (!scheme) {
            // The first segment of a relative path may not hold ":" (it would read as a scheme).
            const auto slash = path.find('/');
            if (path.substr(0, slash).find(':') != std::string::npos) return false;
        }
    }
    if (!isEncodedText(path, UrlCharset::path)) return false;
    if (query && !isEncodedText(*query, UrlCharset::query)) return false;
    if (fragment && !isEncodedText(*fragment, UrlCharset::query)) return false;
    return true;
}

std::string Url::lowercaseScheme() const {
    std::string lower = scheme.value_or(std::string());
    for (char& c : lower) c = base::toAsciiLower(c);
    return lower;
}

std::optional<std::string> Url::user() const {
    if (!userInfo) return std::nullopt;
    return decodedOrRaw(std::string_view(*userInfo).substr(0, userInfo->find(':')));
}

std::optional<std::string> Url::password() const {
    if (!userInfo) return std::nullopt;
    const auto colon = userInfo->find(':');
    if (colon == std::string::npos) return std::nullopt;
    return decodedOrRaw(std::string_view(*userInfo).substr(colon + 1));
}

std::optional<std::string> Url::decodedHost() const {
    if (!host) return std::nullopt;
    std::string_view text = *host;
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    return decodedOrRaw(text);
}

std::optional<std::uint16_t> Url::portNumber() const {
    if (!port || port->empty() || !isAllDigits(*port)) return std::nullopt;
    unsigned long value = 0;
    for (char c : *port) {
        value = value * 10 + static_cast<unsigned long>(c - '0');
        if (value > 65535) return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

std::string Url::decodedPath() const { return decodedOrRaw(path); }

std::optional<std::vector<UrlQueryItem>> Url::queryItems() const {
    if (!query) return std::nullopt;
    return splitQuery(*query, true);
}

std::optional<std::vector<UrlQueryItem>> Url::percentEncodedQueryItems() const {
    if (!query) return std::nullopt;
    return splitQuery(*query, false);
}

void Url::setQueryItems(const std::vector<UrlQueryItem>& items) {
    if (items.empty()) {
        query.reset();
        return;
    }
    std::string text;
    bool first = true;
    for (const auto& item : items) {
        if (!first) text += '&';
        first = false;
        text += percentEncode(item.name, UrlCharset::queryItem);
        if (item.value) {
            text += '=';
            text += percentEncode(*item.value, UrlCharset::queryItem);
        }
    }
    query = std::move(text);
}

Url Url::resolve(const Url& reference) const {
    Url target;
    if (reference.scheme) {
        target = reference;
        target.path = removeDotSegments(reference.path);
    } else if (reference.host) {
        target.userInfo = reference.userInfo;
        target.host = reference.host;
        target.port = reference.port;
        target.path = removeDotSegments(reference.path);
        target.query = reference.query;
    } else {
        if (reference.path.empty()) {
            target.path = path;
            target.query = reference.query ? reference.query : query;
        } else {
            if (reference.path.front() == '/') {
                target.path = removeDotSegments(reference.path);
            } else {
                target.path = removeDotSegments(mergePaths(*this, reference.path));
            }
            target.query = reference.query;
        }
        target.userInfo = userInfo;
        target.host = host;
        target.port = port;
    }
    if (!reference.scheme) target.scheme = scheme;
    target.fragment = reference.fragment;
    // Without an authority a path may not start with "//" ("a:" with ".//b"); "/." keeps the same
    // resource and the text unambiguous.
    if (!target.host && target.path.starts_with("//")) target.path.insert(0, "/.");
    return target;
}

}  // namespace pellora::base
