#include "core/decisions/PatternMatcher.hpp"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <cctype>

#include "base/text/Text.hpp"
#include "base/text/Utf8.hpp"

namespace pellora::core {
namespace {

// ICU counts time in steps of roughly a millisecond and stack in bytes. Real titles and groups
// finish in microseconds; these bounds only stop catastrophic backtracking.
constexpr std::int32_t kTimeLimitSteps = 20;
constexpr std::int32_t kStackLimitBytes = 1 << 20;

bool isWordByte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}
bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::optional<std::string> literalPiece(std::string_view piece) {
    const std::string lower = base::toLower(piece);
    std::string out;
    out.reserve(lower.size());
    for (std::size_t i = 0; i < lower.size(); ++i) {
        const auto c = static_cast<unsigned char>(lower[i]);
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == ' ' || c == '-' || c == '_') {
            out.push_back(static_cast<char>(c));
        } else if (c == '\\') {
            if (i + 1 < lower.size() && lower[i + 1] == '.') {
                out.push_back('.');
                ++i;
            } else {
                return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
    }
    return out;
}

bool literalsMatch(const PatternMatcher::Literals& lit, std::string_view b) {
    const std::size_t length = b.size();
    auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
    for (const std::string& a : lit.alternatives) {
        const std::size_t n = a.size();
        if (n > length) continue;
        if (lit.anchoredStart && lit.anchoredEnd) {
            if (length == n && b == a) return true;
        } else if (lit.anchoredStart) {
            if (b.substr(0, n) == a && (!lit.wordEnd || n == length || !isWordByte(byteAt(n)))) return true;
        } else if (lit.anchoredEnd) {
            if (b.substr(length - n) == a &&
                (!lit.wordStart || n == length || !isWordByte(byteAt(length - n - 1))))
                return true;
        } else {
            for (std::size_t j = b.find(a); j != std::string_view::npos; j = b.find(a, j + 1)) {
                const bool startOk = !lit.wordStart || j == 0 || !isWordByte(byteAt(j - 1));
                const bool endOk = !lit.wordEnd || j + n == length || !isWordByte(byteAt(j + n));
                if (startOk && endOk) return true;
            }
        }
    }
    return false;
}

// A text every match of `pattern` must contain, lower-cased (empty when none is known). Read only
// from the top level of the pattern, outside groups and classes, and given up on anything whose
// reading is uncertain (inline flags, quoting, escapes with arguments, top-level alternatives), so
// that it never rules out a real match.
std::string findRequiredLiteral(std::string_view p) {
    auto isRunChar = [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
               c == '_';
    };
    auto plainEscape = [](unsigned char c) {
        return std::string_view("bBdDwWsShHvVRXAzZG").find(static_cast<char>(c)) != std::string_view::npos;
    };
    const std::size_t n = p.size();
    // Skips the class that opens at `i`; returns the index after it, or npos to give up.
    auto skipClass = [&](std::size_t i) -> std::size_t {
        if (p.substr(i, 2) == "[]" || p.substr(i, 3) == "[^]") return std::string_view::npos;
        int depth = 0;
        for (; i < n; ++i) {
            if (p[i] == '\\') {
                ++i;
            } else if (p[i] == '[') {
                ++depth;
            } else if (p[i] == ']' && --depth == 0) {
                return i + 1;
            }
        }
        return std::string_view::npos;
    };
    auto skipGroup = [&](std::size_t i) -> std::size_t {
        int depth = 0;
        while (i < n) {
            const char c = p[i];
            if (c == '\\') {
                i += 2;
            } else if (c == '[') {
                i = skipClass(i);
                if (i == std::string_view::npos) return i;
            } else if (c == '(') {
                if (p.substr(i, 3) == "(?#") return std::string_view::npos;
                ++depth;
                ++i;
            } else if (c == ')') {
                ++i;
                if (--depth == 0) return i;
            } else {
                ++i;
            }
        }
        return std::string_view::npos;
    };
    std::string best;
    std::string run;
    auto endRun = [&] {
        if (run.size() > best.size()) best = run;
        run.clear();
    };
    std::size_t i = 0;
    while (i < n) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (isRunChar(c)) {
            run.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
            ++i;
        } else if (c == '?' || c == '*' || c == '{') {
            if (!run.empty()) run.pop_back();  // the atom before may be absent
            endRun();
            if (c == '{') {
                const std::size_t close = p.find('}', i);
                if (close == std::string_view::npos) return {};
                i = close + 1;
            } else {
                ++i;
            }
        } else if (c == '+') {
            endRun();
            ++i;
        } else if (c == '|' || c == ')') {
            return {};
        } else if (c == '\\') {
            if (i + 1 >= n) return {};
            const auto next = static_cast<unsigned char>(p[i + 1]);
            const bool alnum = (next < 0x80) && std::isalnum(next);
            if (next >= 0x80 || (alnum && !plainEscape(next)) || next == 'Q' || next == 'E') return {};
            endRun();
            i += 2;
        } else if (c == '[') {
            endRun();
            i = skipClass(i);
            if (i == std::string_view::npos) return {};
        } else if (c == '(') {
            endRun();
            if (p.substr(i, 2) == "(?" && i + 2 < n && std::string_view(":=!<>").find(p[i + 2]) == std::string_view::npos)
                return {};
            i = skipGroup(i);
            if (i == std::string_view::npos) return {};
        } else {
            endRun();
            ++i;
        }
    }
    endRun();
    return best.size() >= 2 ? best : std::string{};
}

// ICU matchers carry per-search state, so each thread keeps its own matcher for each expression.
struct ThreadMatcher {
    std::shared_ptr<const icu::RegexPattern> pattern;  // keeps the pattern alive for the matcher
    std::unique_ptr<icu::RegexMatcher> matcher;
};

icu::RegexMatcher* threadMatcher(const PatternMatcher::Regex& regex) {
    thread_local std::unordered_map<std::uint64_t, ThreadMatcher> matchers;
    auto it = matchers.find(regex.serial);
    if (it != matchers.end()) return it->second.matcher.get();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(regex.pattern->matcher(status));
    if (U_FAILURE(status) || !matcher) return nullptr;
    matcher->setTimeLimit(kTimeLimitSteps, status);
    matcher->setStackLimit(kStackLimitBytes, status);
    if (U_FAILURE(status)) return nullptr;
    auto* raw = matcher.get();
    matchers.emplace(regex.serial, ThreadMatcher{regex.pattern, std::move(matcher)});
    return raw;
}

bool regexMatches(const PatternMatcher::Regex& regex, std::string_view lowerBytes, std::u16string_view text) {
    // Lower-cased ASCII text matches a case-insensitive literal exactly when it contains it, so the
    // expression need not run; text with other characters is always searched (case folding can map
    // them onto ASCII letters).
    if (!regex.requiredLiteral.empty() && base::isAscii(lowerBytes) &&
        lowerBytes.find(regex.requiredLiteral) == std::string_view::npos)
        return false;
    icu::RegexMatcher* matcher = threadMatcher(regex);
    if (!matcher) return false;
    // A read-only alias: the text is not copied.
    const icu::UnicodeString input(false, text.data(), static_cast<std::int32_t>(text.size()));
    matcher->reset(input);
    UErrorCode status = U_ZERO_ERROR;
    const bool found = matcher->find(status);
    // Detach the matcher from the text before the text goes away.
    thread_local const icu::UnicodeString empty;
    matcher->reset(empty);
    return found && U_SUCCESS(status);
}

PatternMatcher::Storage compile(std::string_view pattern, bool wholeValue) {
    if (pattern.empty()) return PatternMatcher::Invalid{};
    if (auto literals = PatternMatcher::literalForm(pattern, wholeValue)) return std::move(*literals);
    std::string source = wholeValue ? "^(?:" + std::string(pattern) + ")$" : std::string(pattern);
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    std::shared_ptr<const icu::RegexPattern> compiled(icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8(source), UREGEX_CASE_INSENSITIVE, parseError, status));
    if (U_FAILURE(status) || !compiled) return PatternMatcher::Invalid{};
    static std::atomic<std::uint64_t> nextSerial{1};
    return PatternMatcher::Regex{std::move(compiled), nextSerial.fetch_add(1, std::memory_order_relaxed),
                                 findRequiredLiteral(pattern)};
}

struct Cache {
    std::mutex lock;
    std::unordered_map<std::string, std::shared_ptr<const PatternMatcher>> matchers;
};

Cache& cache() {
    static Cache* instance = new Cache;  // never destroyed: matchers may be used during exit
    return *instance;
}

}  // namespace

std::shared_ptr<const PatternMatcher> PatternMatcher::make(std::string_view pattern, bool wholeValue) {
    std::string key = (wholeValue ? "g:" : "t:") + std::string(pattern);
    Cache& c = cache();
    {
        std::lock_guard guard(c.lock);
        if (auto it = c.matchers.find(key); it != c.matchers.end()) return it->second;
    }
    auto built = std::make_shared<const PatternMatcher>(compile(pattern, wholeValue));
    std::lock_guard guard(c.lock);
    c.matchers.insert_or_assign(std::move(key), built);
    return built;
}

std::optional<PatternMatcher::Literals> PatternMatcher::literalForm(std::string_view p, bool wholeValue) {
    Literals lit;
    lit.anchoredStart = wholeValue;
    lit.anchoredEnd = wholeValue;
    if (startsWith(p, "^")) {
        p.remove_prefix(1);
        lit.anchoredStart = true;
    }
    if (endsWith(p, "$") && !endsWith(p, "\\$")) {
        p.remove_suffix(1);
        lit.anchoredEnd = true;
    }
    if (startsWith(p, "\\b")) {
        p.remove_prefix(2);
        lit.wordStart = true;
    }
    if (endsWith(p, "\\b")) {
        p.remove_suffix(2);
        lit.wordEnd = true;
    }
    if (startsWith(p, "(?:") && endsWith(p, ")")) {
        p = p.substr(3, p.size() - 4);
    } else if (startsWith(p, "(") && endsWith(p, ")")) {
        p = p.substr(1, p.size() - 2);
    }
    std::size_t begin = 0;
    while (true) {
        const std::size_t bar = p.find('|', begin);
        const std::string_view raw = p.substr(begin, bar == std::string_view::npos ? p.npos : bar - begin);
        auto piece = literalPiece(raw);
        if (!piece || piece->empty()) return std::nullopt;
        if (lit.wordStart && !isWordByte(static_cast<unsigned char>(piece->front()))) return std::nullopt;
        if (lit.wordEnd && !isWordByte(static_cast<unsigned char>(piece->back()))) return std::nullopt;
        lit.alternatives.push_back(std::move(*piece));
        if (bar == std::string_view::npos) break;
        begin = bar + 1;
    }
    return lit;
}

std::string PatternMatcher::requiredLiteral(std::string_view pattern) { return findRequiredLiteral(pattern); }

bool PatternMatcher::matches(std::string_view lowerBytes, std::string_view text) const {
    if (const auto* lit = std::get_if<Literals>(&m_storage)) return literalsMatch(*lit, lowerBytes);
    if (const auto* regex = std::get_if<Regex>(&m_storage)) return regexMatches(*regex, lowerBytes, utf16(text));
    return false;
}

bool PatternMatcher::matches(std::string_view lowerBytes, std::u16string_view text) const {
    if (const auto* lit = std::get_if<Literals>(&m_storage)) return literalsMatch(*lit, lowerBytes);
    if (const auto* regex = std::get_if<Regex>(&m_storage)) return regexMatches(*regex, lowerBytes, text);
    return false;
}

std::u16string PatternMatcher::utf16(std::string_view text) {
    std::u16string out(text.size(), u'\0');  // never more UTF-16 units than UTF-8 bytes
    std::int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), static_cast<std::int32_t>(out.size()), &length, text.data(),
                         static_cast<std::int32_t>(text.size()), 0xFFFD, nullptr, &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return out;
}

}  // namespace pellora::core
