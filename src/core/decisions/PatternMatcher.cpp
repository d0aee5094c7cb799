/*
 * Matches text against case-insensitive patterns by the cheapest means each pattern allows.
 * `compile` first tries `literalForm`, whose result is searched as plain bytes, and otherwise
 * builds an ICU expression together with the texts any match must contain. `make` shares finished
 * matchers across threads through a locked cache, while the ICU search state is kept per thread
 * under the expression's serial. Callers pass the same text twice, as lower-cased bytes for the
 * literals and the quick check, and in its own form for ICU. A pattern that is empty or does not
 * compile matches nothing.
 */
#include "core/decisions/PatternMatcher.hpp"

#include <algorithm>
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

// Knows ASCII only: a byte of a multi-byte UTF-8 character counts as a non-word byte.
bool isWordByte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}
bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Gives the exact lower-case text one alternative stands for, or nullopt as soon as a character
// has, or might have, another meaning. `web\.dl` gives "web.dl", but `web.dl` gives nullopt
// because a bare dot matches any character. Non-ASCII bytes are refused as well, which leaves
// their case folding to ICU.
std::optional<std::string> literalPiece(std::string_view piece) {
    // Lower-casing before the escapes are read does no harm: `\D` and `\d` become the same, but
    // every escape except `\.` is refused anyway.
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

// True as soon as one alternative fits. `b` must already be lower-cased, since the alternatives
// are and the comparison is by byte.
bool literalsMatch(const PatternMatcher::Literals& lit, std::string_view b) {
    const std::size_t length = b.size();
    auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
    for (const std::string& a : lit.alternatives) {
        const std::size_t n = a.size();
        // Besides saving work, this keeps `length - n` below from wrapping around.
        if (n > length) continue;
        if (lit.anchoredStart && lit.anchoredEnd) {
            // The word flags need no test here: `literalForm` lets them stand only beside a word
            // byte, and the edge of the text is then a word boundary.
            if (length == n && b == a) return true;
        } else if (lit.anchoredStart) {
            // With `^web\b`, "web-dl" passes because "-" follows, and "webrip" fails because "r"
            // does.
            if (b.substr(0, n) == a && (!lit.wordEnd || n == length || !isWordByte(byteAt(n)))) return true;
        } else if (lit.anchoredEnd) {
            if (b.substr(length - n) == a && (!lit.wordStart || n == length || !isWordByte(byteAt(length - n - 1))))
                return true;
        } else {
            // Tries every occurrence, since an early one may fail the word test: for `\bhd\b` in
            // "uhd hd" the one at 1 fails and the one at 4 passes. Moving on by a single byte also
            // finds overlapping occurrences.
            for (std::size_t j = b.find(a); j != std::string_view::npos; j = b.find(a, j + 1)) {
                const bool startOk = !lit.wordStart || j == 0 || !isWordByte(byteAt(j - 1));
                const bool endOk = !lit.wordEnd || j + n == length || !isWordByte(byteAt(j + n));
                if (startOk && endOk) return true;
            }
        }
    }
    return false;
}

// Texts of which every match of `pattern` contains at least one, lower-cased (empty when none is
// known). Read from plain runs of letters, digits, blanks, "-" and "_" outside classes, and from
// groups and alternatives built of them; given up on anything whose reading is uncertain (inline
// flags, quoting, escapes with arguments), so that it never rules out a real match.
class RequiredTexts {
public:
    // Keeps only a view, so the pattern text must outlive the reader.
    explicit RequiredTexts(std::string_view pattern) : p(pattern), n(pattern.size()) {}

    // An empty result means that nothing is known, so the caller has to run the expression; it
    // does not mean that nothing can match.
    std::vector<std::string> read() {
        auto result = alternatives(0, n);
        if (!result || m_giveUp) return {};
        return *result;
    }

private:
    using Texts = std::optional<std::vector<std::string>>;

    static bool isRunChar(unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
               c == '_';
    }
    // Letter escapes that take no argument, so reading can go on two characters later. Others,
    // such as `\x`, `\p` or `\Q`, change how the following characters read and end the attempt.
    static bool plainEscape(unsigned char c) {
        return std::string_view("bBdDwWsShHvVRXAzZG").find(static_cast<char>(c)) != std::string_view::npos;
    }
    static std::size_t shortest(const std::vector<std::string>& texts) {
        std::size_t length = std::string::npos;
        for (const auto& t : texts) length = std::min(length, t.size());
        return length;
    }
    // The better of two requirements: longer shortest text, then fewer texts.
    static void keepBetter(Texts& best, std::vector<std::string> candidate) {
        // One text that is too short rejects the whole list. Leaving out just that text would be
        // wrong, because a match might contain it alone.
        if (candidate.empty() || shortest(candidate) < 2) return;
        // For example, {"x265"} beats {"web", "hdtv"}, as its shortest text has 4 characters
        // against 3.
        if (!best || shortest(candidate) > shortest(*best) ||
            (shortest(candidate) == shortest(*best) && candidate.size() < best->size()))
            best = std::move(candidate);
    }

    // Gives the index after the class that opens at `i`, or npos. Nested sets are counted, so
    // `[a[b]c]` ends at its last bracket.
    std::size_t skipClass(std::size_t i) {
        // A bracket right after the opening may be a member or the end of the class, so such a
        // class is not read.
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
    }
    // The index after the group that opens at `i`, or npos.
    std::size_t skipGroup(std::size_t i) {
        // Escapes and classes are stepped over whole, because a parenthesis inside them opens or
        // closes nothing: `(a[)]b)` ends at index 7, not at 4.
        int depth = 0;
        while (i < n) {
            const char c = p[i];
            if (c == '\\') {
                i += 2;
            } else if (c == '[') {
                i = skipClass(i);
                if (i == std::string_view::npos) return i;
            } else if (c == '(') {
                // A comment group holds free text, where brackets and parentheses cannot be
                // counted.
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
    }

    // [begin, end) split at its top-level bars; every branch must have a requirement.
    Texts alternatives(std::size_t begin, std::size_t end) {
        std::vector<std::string> all;
        std::size_t branchStart = begin;
        std::size_t i = begin;
        // Runs up to and including `end`, so the last branch is closed by the same code as the
        // others: `web|hdtv` closes one at 3 and one at 8.
        while (i <= end) {
            if (i == end || p[i] == '|') {
                Texts branch = sequence(branchStart, i);
                if (m_giveUp || !branch) return std::nullopt;
                // Any branch may be the one that matches, so the texts of all of them are joined
                // into one list.
                all.insert(all.end(), branch->begin(), branch->end());
                branchStart = i + 1;
                ++i;
            } else if (p[i] == '\\') {
                i += 2;
            } else if (p[i] == '[') {
                i = skipClass(i);
                if (i == std::string_view::npos || i > end) return giveUp();
            } else if (p[i] == '(') {
                i = skipGroup(i);
                if (i == std::string_view::npos || i > end) return giveUp();
            } else {
                ++i;
            }
        }
        return all;
    }

    // Reads one branch and keeps its best requirement. The mandatory parts must all occur in a
    // match, so any single one will do. In `foo?bar` the first run shrinks to "fo", and "bar" then
    // replaces it as the longer one.
    Texts sequence(std::size_t i, std::size_t end) {
        Texts best;
        std::string run;
        auto endRun = [&] {
            // An empty run is turned down by `keepBetter`, so ending a run twice has no effect.
            keepBetter(best, {run});
            run.clear();
        };
        // A brace counts as optional too, because `{0,3}` allows none and the numbers are not
        // read.
        auto optionalNext = [&](std::size_t at) { return at < end && (p[at] == '?' || p[at] == '*' || p[at] == '{'); };
        while (i < end) {
            const auto c = static_cast<unsigned char>(p[i]);
            if (isRunChar(c)) {
                run.push_back(base::toAsciiLower(static_cast<char>(c)));
                ++i;
            } else if (c == '?' || c == '*' || c == '{') {
                if (!run.empty()) run.pop_back();  // the atom before may be absent
                endRun();
                if (c == '{') {
                    // The braces are skipped whole, so that the digits between them are not taken
                    // for text.
                    const std::size_t close = p.find('}', i);
                    if (close == std::string_view::npos || close >= end) return giveUp();
                    i = close + 1;
                } else {
                    ++i;
                }
            } else if (c == '+') {
                // The atom before occurs at least once and stays in the run, but copies of it may
                // follow: `ab+c` gives "ab" and then "c", never "abc".
                endRun();
                ++i;
            } else if (c == ')' || c == '|') {
                // `alternatives` and `skipGroup` consume these signs, so meeting one here means
                // the structure was misread.
                return giveUp();
            } else if (c == '\\') {
                if (i + 1 >= end) return giveUp();
                const auto next = static_cast<unsigned char>(p[i + 1]);
                const bool alnum = next < 0x80 && std::isalnum(next);
                if (next >= 0x80 || (alnum && !plainEscape(next))) return giveUp();
                // An escaped sign such as `\.` also ends the run, so `web\.dl` yields "web" or
                // "dl" but not the joined text. That is a weaker requirement, yet a true one.
                endRun();
                i += 2;
            } else if (c == '[') {
                endRun();
                i = skipClass(i);
                if (i == std::string_view::npos || i > end) return giveUp();
            } else if (c == '(') {
                endRun();
                std::size_t contentStart = i + 1;
                bool readable = true;
                if (p.substr(i, 2) == "(?") {
                    const char kind = i + 2 < end ? p[i + 2] : '\0';
                    // Tells a named group, `(?<name>`, from the lookbehinds `(?<=` and `(?<!`,
                    // which start the same way.
                    const bool named = kind == '<' && i + 3 < end && p[i + 3] != '=' && p[i + 3] != '!';
                    if (kind == ':') {
                        contentStart = i + 3;
                    } else if (named) {
                        const std::size_t close = p.find('>', i);
                        if (close == std::string_view::npos || close >= end) return giveUp();
                        contentStart = close + 1;
                    } else if (kind == '=' || kind == '!' || kind == '<' || kind == '>') {
                        readable = false;  // lookaround or atomic group: not read
                    } else {
                        return giveUp();  // inline flags change how the rest reads
                    }
                }
                const std::size_t after = skipGroup(i);
                if (after == std::string_view::npos || after > end) return giveUp();
                // A group that may be absent requires nothing, so its content is read only when no
                // such quantifier follows.
                if (readable && !optionalNext(after)) {
                    // `after - 1` leaves out the closing parenthesis. A group with no requirement
                    // of its own returns nullopt without giving up, and the rest of the branch is
                    // still read.
                    if (Texts inner = alternatives(contentStart, after - 1); inner && !m_giveUp) {
                        keepBetter(best, std::move(*inner));
                    }
                    if (m_giveUp) return std::nullopt;
                }
                i = after;
            } else {
                // Anything else, such as a dot or an anchor, ends the run, because it does not
                // stand for one known character of the run.
                endRun();
                ++i;
            }
        }
        endRun();
        return best;
    }

    // The flag is needed beside nullopt, which alone means only that this part has no requirement.
    // Once it is set, `read` discards everything, including texts already found.
    std::nullopt_t giveUp() {
        m_giveUp = true;
        return std::nullopt;
    }

    std::string_view p;
    std::size_t n;
    bool m_giveUp = false;
};

// ICU matchers carry per-search state, so each thread keeps its own matcher for each expression.
struct ThreadMatcher {
    // Declared before the matcher, so it is destroyed after it.
    std::shared_ptr<const icu::RegexPattern> pattern;  // keeps the pattern alive for the matcher
    std::unique_ptr<icu::RegexMatcher> matcher;
};

// Returns this thread's matcher, made on first use, or null if ICU fails; a failure is not stored,
// so the next call tries again. The key is the serial and not the address, which a later pattern
// could reuse.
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
    // Taken before the move; the map then owns the matcher, which stays at the same address until
    // the thread ends.
    auto* raw = matcher.get();
    matchers.emplace(regex.serial, ThreadMatcher{regex.pattern, std::move(matcher)});
    return raw;
}

bool regexMatches(const PatternMatcher::Regex& regex, std::string_view lowerBytes, std::u16string_view text) {
    // Lower-cased ASCII text contains a case-insensitive literal exactly when it matches it, so when it
    // holds none of the required texts the expression need not run; text with other characters is always searched (case
    // folding can map them onto ASCII letters).
    if (!regex.requiredTexts.empty() && base::isAscii(lowerBytes) &&
        std::none_of(regex.requiredTexts.begin(), regex.requiredTexts.end(),
                     [&](const std::string& t) { return lowerBytes.find(t) != std::string_view::npos; }))
        return false;
    icu::RegexMatcher* matcher = threadMatcher(regex);
    if (!matcher) return false;
    // A read-only alias: the text is not copied.
    const icu::UnicodeString input(false, text.data(), static_cast<std::int32_t>(text.size()));
    matcher->reset(input);
    UErrorCode status = U_ZERO_ERROR;
    // A search that hits the time or stack limit reports an error in `status` and so counts as no
    // match.
    const bool found = matcher->find(status);
    // Detach the matcher from the text before the text goes away.
    thread_local const icu::UnicodeString empty;
    matcher->reset(empty);
    return found && U_SUCCESS(status);
}

PatternMatcher::Storage compile(std::string_view pattern, bool wholeValue) {
    if (pattern.empty()) return PatternMatcher::Invalid{};
    if (auto literals = PatternMatcher::literalForm(pattern, wholeValue)) return std::move(*literals);
    // The group makes both anchors apply to every alternative: `a|b` becomes `^(?:a|b)$`, where
    // `^a|b$` would let "ax" through.
    std::string source = wholeValue ? "^(?:" + std::string(pattern) + ")$" : std::string(pattern);
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    std::shared_ptr<const icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(source), UREGEX_CASE_INSENSITIVE, parseError, status));
    if (U_FAILURE(status) || !compiled) return PatternMatcher::Invalid{};
    static std::atomic<std::uint64_t> nextSerial{1};
    // The required texts come from the pattern as given, since the added anchors contribute none.
    // The relaxed order is enough because a serial only has to be unique.
    return PatternMatcher::Regex{std::move(compiled), nextSerial.fetch_add(1, std::memory_order_relaxed),
                                 RequiredTexts(pattern).read()};
}

// The lock guards the map only; the matchers in it are const and are used without it. Entries are
// not removed.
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
    // The prefix keeps the two modes apart, as the same pattern compiles differently for a whole
    // value.
    std::string key = (wholeValue ? "g:" : "t:") + std::string(pattern);
    Cache& c = cache();
    {
        std::lock_guard guard(c.lock);
        if (auto it = c.matchers.find(key); it != c.matchers.end()) return it->second;
    }
    // Compiled outside the lock so that a slow pattern does not hold up other threads. Two threads
    // may then build the same one; the later insert stays in the map, and the other lives on
    // through its own pointer. Invalid patterns are cached as well, so they are not compiled
    // again.
    auto built = std::make_shared<const PatternMatcher>(compile(pattern, wholeValue));
    std::lock_guard guard(c.lock);
    c.matchers.insert_or_assign(std::move(key), built);
    return built;
}

// Strips the pattern from the outside in: anchors, then word boundaries, then one enclosing group,
// and splits the rest at its bars. `\b(web|hdtv)\b` gives both word flags and the texts "web" and
// "hdtv". A nullopt sends the pattern to ICU.
std::optional<PatternMatcher::Literals> PatternMatcher::literalForm(std::string_view p, bool wholeValue) {
    Literals lit;
    lit.anchoredStart = wholeValue;
    lit.anchoredEnd = wholeValue;
    if (startsWith(p, "^")) {
        p.remove_prefix(1);
        lit.anchoredStart = true;
    }
    // An escaped dollar is not an anchor; it stays in place, and `literalPiece` then refuses it.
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
        // The group test looks only at the two ends, so `(a)|(b)` passes it as well; the
        // parentheses left inside make `literalPiece` refuse it.
        p = p.substr(3, p.size() - 4);
    } else if (startsWith(p, "(") && endsWith(p, ")")) {
        p = p.substr(1, p.size() - 2);
    }
    std::size_t begin = 0;
    while (true) {
        const std::size_t bar = p.find('|', begin);
        const std::string_view raw = p.substr(begin, bar == std::string_view::npos ? p.npos : bar - begin);
        auto piece = literalPiece(raw);
        // An empty alternative, as in `web|`, matches at any place and is left to ICU.
        if (!piece || piece->empty()) return std::nullopt;
        // Beside a non-word character `\b` means the reverse: `\b-dl` needs a word character
        // before the dash, while `literalsMatch` would ask for none.
        if (lit.wordStart && !isWordByte(static_cast<unsigned char>(piece->front()))) return std::nullopt;
        if (lit.wordEnd && !isWordByte(static_cast<unsigned char>(piece->back()))) return std::nullopt;
        lit.alternatives.push_back(std::move(*piece));
        if (bar == std::string_view::npos) break;
        begin = bar + 1;
    }
    return lit;
}

std::vector<std::string> PatternMatcher::requiredTexts(std::string_view pattern) {
    return RequiredTexts(pattern).read();
}

// `lowerBytes` must be the lower-cased form of `text`. The conversion to UTF-16 happens on every
// call for an expression, so to try many patterns on one text, convert it once with `utf16` and
// call the other overload.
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
    // Malformed UTF-8 becomes U+FFFD and does not fail the conversion. ASCII text fills the buffer
    // with no room for a terminator, which ICU reports as a warning that `U_SUCCESS` accepts.
    u_strFromUTF8WithSub(out.data(), static_cast<std::int32_t>(out.size()), &length, text.data(),
                         static_cast<std::int32_t>(text.size()), 0xFFFD, nullptr, &status);
    // Cuts the buffer to the units written: a two-byte "é" starts with two units and keeps one. A
    // failed conversion gives an empty text.
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return out;
}

}  // namespace pellora::core
