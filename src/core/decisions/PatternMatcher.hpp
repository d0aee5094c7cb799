#pragma once
// The compiled form of a release-title or release-group pattern. Patterns are written in the ICU
// regular-expression dialect; plain words, alternatives of words and words with anchors or word
// boundaries ("remux", "YIFY|YTS", "\bremux\b") are recognised as literal forms and matched on
// lower-cased bytes without building an expression. Every other pattern is a case-insensitive ICU
// expression, searched with a time and stack limit so a hostile pattern cannot hang a search (hitting
// a limit counts as no match).
//
// Matchers are immutable and shared between threads; `make` hands out one matcher per distinct
// pattern and use from a process-wide cache.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace pellora::core {

class PatternMatcher {
public:
    // One or more literal alternatives (non-empty, lower case) with their placement rules. A word
    // character is an ASCII letter, an ASCII digit or "_".
    struct Literals {
        std::vector<std::string> alternatives;
        bool wordStart = false;      // not preceded by a word character
        bool wordEnd = false;        // not followed by a word character
        bool anchoredStart = false;  // starts at the first byte of the value
        bool anchoredEnd = false;    // ends at the last byte of the value

        friend bool operator==(const Literals&, const Literals&) = default;
    };
    struct Regex {
        std::shared_ptr<const icu::RegexPattern> pattern;
        std::uint64_t serial = 0;  // identifies the expression in each thread's matcher cache
        // Lower-case texts of which every match contains one, read from the pattern; empty when
        // none are known.
        std::vector<std::string> requiredTexts;
    };

    // Lower-case texts of which every match of an expression contains one; empty when none are known.
    static std::vector<std::string> requiredTexts(std::string_view pattern);
    struct Invalid {};
    using Storage = std::variant<Literals, Regex, Invalid>;

    // The shared matcher for a title pattern (found anywhere in the title) or, with `wholeValue`, a
    // group pattern (must cover the whole group). Never fails: an empty pattern, or one that is
    // neither a literal form nor a valid expression, gives a matcher that never matches.
    static std::shared_ptr<const PatternMatcher> make(std::string_view pattern, bool wholeValue);

    // The literal form of a pattern, or nothing when it needs a regular expression.
    static std::optional<Literals> literalForm(std::string_view pattern, bool wholeValue);

    // `lowerBytes` is the lower-cased value (literal forms compare with it); `text` the value as
    // written (an expression searches it).
    bool matches(std::string_view lowerBytes, std::string_view text) const;
    // The same with the value as written already in UTF-16, which expressions search fastest; for
    // titles, whose UTF-16 form is made once per candidate.
    bool matches(std::string_view lowerBytes, std::u16string_view text) const;

    // The UTF-16 form of well-formed UTF-8 text (ill-formed bytes become U+FFFD).
    static std::u16string utf16(std::string_view text);

    const Storage& storage() const noexcept { return m_storage; }
    bool isValid() const noexcept { return !std::holds_alternative<Invalid>(m_storage); }
    bool isLiteral() const noexcept { return std::holds_alternative<Literals>(m_storage); }

    explicit PatternMatcher(Storage storage) : m_storage(std::move(storage)) {}

private:
    Storage m_storage;
};

}  // namespace pellora::core
