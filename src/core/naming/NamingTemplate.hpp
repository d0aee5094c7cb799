#pragma once
// A parsed naming template: literal text, tokens in braces with optional formats, optional groups in
// brackets or parentheses, and "/" folder breaks; plus the problems found in it, each with the
// sentence shown to the user. Pure values; parsing never fails.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellora::core {

struct NamingConfig;
struct NamingContext;
struct RenderedName;

struct NamingIssue {
    enum class Kind { unknownToken, unbalancedBrace, missingExtension, noEpisodeIdentity, emptyTemplate };

    Kind kind = Kind::emptyTemplate;
    std::string tokenName;  // unknownToken only: the name as written

    static NamingIssue unknownToken(std::string name) { return {Kind::unknownToken, std::move(name)}; }
    static NamingIssue of(Kind kind) { return {kind, {}}; }

    std::string description() const;

    friend bool operator==(const NamingIssue&, const NamingIssue&) = default;
};

struct NamingTemplate {
    struct Node {
        enum class Kind { literal, token, group, separator };

        Kind kind = Kind::literal;
        std::string text;                   // literal: never empty
        std::string name;                   // token: as written between the braces, trimmed
        std::string key;                    // token: the normalised name
        std::optional<std::string> format;  // token: after the first ":", trimmed
        char open = 0;                      // group: '[' or '('
        char close = 0;                     // group: ']' or ')'
        std::vector<Node> children;         // group

        static Node literal(std::string text);
        static Node token(std::string name, std::string key, std::optional<std::string> format);
        static Node group(char open, char close, std::vector<Node> children);
        static Node separator();

        friend bool operator==(const Node&, const Node&) = default;
    };

    std::string source;
    std::vector<Node> nodes;
    std::vector<NamingIssue> parseIssues;

    NamingTemplate() = default;
    explicit NamingTemplate(std::string_view source);

    // The issues of this template; `forEpisodes` also asks for a token that tells episodes apart.
    std::vector<NamingIssue> validate(bool forEpisodes) const;
    RenderedName render(const NamingContext& context, const NamingConfig& config) const;

    friend bool operator==(const NamingTemplate&, const NamingTemplate&) = default;
};

// Lower-cases the name and removes " ", "-", "_" and ".": "Air-Date" gives "airdate".
std::string normalizeTokenName(std::string_view name);
// One of the 35 token keys.
bool isKnownTokenKey(std::string_view key);

// "upper", "lower", or a number n smaller than the value's length in characters (the first n characters,
// trimmed); anything else leaves the value unchanged.
std::string applyTextFormat(std::string_view value, const std::optional<std::string>& format);
// Zero-padded to the width of a format made only of "0" characters; width 1 otherwise.
std::string applyNumberFormat(std::int64_t value, const std::optional<std::string>& format);

}  // namespace pellora::core
