/*
 * Turns the text of a naming template into a tree of nodes for the renderer and reports problems
 * in it. The constructor parses once: a stack of open brackets collects finished nodes, a buffer
 * gathers literal text between them, and unknown tokens and stray braces are noted on the way.
 * Validation starts from those notes and adds the problems that only show in the whole tree; the
 * configuration merges the results of its four templates. Token names are normalised before
 * lookup, so spelling variants meet in one key. The format functions at the end work on token
 * values and do not depend on the parser.
 */
#include "core/naming/NamingTemplate.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>
#include <vector>

#include "base/text/Text.hpp"
#include "base/text/Utf8.hpp"
#include "core/naming/NamingConfig.hpp"

namespace pellora::core {
namespace {

// Entries must be in the form normalizeTokenName produces, lower case without spaces, dashes,
// underscores or dots, or no token can match them. A key longer than 17 characters also needs a
// larger table in isKnownTokenKey.
constexpr std::array<std::string_view, 35> kKnownKeys{"seriestitle",
                                                      "movietitle",
                                                      "title",
                                                      "seriestitleyear",
                                                      "seriescleantitle",
                                                      "moviecleantitle",
                                                      "cleantitle",
                                                      "year",
                                                      "releaseyear",
                                                      "seriesyear",
                                                      "season",
                                                      "episode",
                                                      "absolute",
                                                      "absoluteepisode",
                                                      "airdate",
                                                      "episodetitle",
                                                      "episodecleantitle",
                                                      "qualityfull",
                                                      "qualitytitle",
                                                      "source",
                                                      "resolution",
                                                      "releasegroup",
                                                      "editiontags",
                                                      "edition",
                                                      "editionplex",
                                                      "hdr",
                                                      "videocodec",
                                                      "audiocodec",
                                                      "audiochannels",
                                                      "streamingservice",
                                                      "languages",
                                                      "proper",
                                                      "originalfilename",
                                                      "ext",
                                                      "extension"};

constexpr std::array<std::string_view, 5> kEpisodeIdentityKeys{"episode", "airdate", "absolute", "episodetitle",
                                                               "originalfilename"};

// An open bracket and the nodes gathered inside it so far. The bottom frame of the parser's stack
// has no bracket and holds the top level of the template.
struct Frame {
    char open = 0;
    char close = 0;
    std::vector<NamingTemplate::Node> children;
};

// Positions are character indexes, not byte offsets, and lead back to the source through the views
// that at() returns. The source must therefore outlive the parser. run moves the finished nodes
// out, so a parser serves for one run.
class Parser {
public:
    // Plain ASCII without a CR is one character per byte and needs no list of clusters; anything
    // else asks ICU.
    explicit Parser(std::string_view source)
        : m_source(source), m_bytes(base::isAscii(source) && source.find('\r') == std::string_view::npos) {
        if (!m_bytes) m_clusters = base::graphemeClusters(source);
        m_frames.emplace_back();
        m_frames.back().children.reserve(32);
    }

    void run(std::vector<NamingTemplate::Node>& nodes, std::vector<NamingIssue>& issues) {
        const std::size_t n = count();
        std::size_t i = 0;
        while (i < n) {
            const std::string_view c = at(i);
            if (is(i, '{')) {
                // A doubled brace stands for the character itself: "{{ext}}" becomes the literal
                // text "{ext}" and not a token.
                if (is(i + 1, '{')) {
                    m_buffer += '{';
                    i += 2;
                    continue;
                }
                const std::size_t end = find('}', i + 1);
                if (end == n) {
                    issues.push_back(NamingIssue::of(NamingIssue::Kind::unbalancedBrace));
                    // Without a closing brace the rest of the source, brace included, becomes text
                    // and parsing stops: "Show {title" renders as written. The flush after the
                    // loop still turns the buffer into a node.
                    m_buffer += m_source.substr(static_cast<std::size_t>(at(i).data() - m_source.data()));
                    break;
                }
                // Clusters are views into one source text, so the token text is one contiguous slice.
                const char* innerBegin = at(i).data() + at(i).size();
                const std::string_view inner(innerBegin, static_cast<std::size_t>(at(end).data() - innerBegin));
                const std::string_view text = base::trimBlanks(inner);
                flush();
                // Built in place: a node is large, and a template has dozens of them.
                NamingTemplate::Node& node = m_frames.back().children.emplace_back();
                node.kind = NamingTemplate::Node::Kind::token;
                // Only the first colon divides name from format, so "{season:00}" gives the name
                // "season" and the format "00", and a further colon belongs to the format.
                // "{title:}" has a format that is present but empty.
                if (const auto colon = text.find(':'); colon != std::string_view::npos) {
                    node.name = base::trimBlanks(text.substr(0, colon));
                    node.format.emplace(base::trimBlanks(text.substr(colon + 1)));
                } else {
                    node.name = text;
                }
                node.key = normalizeTokenName(node.name);
                // An unknown token stays in the tree. It renders as an empty value and still
                // counts as a token, so a group with nothing else to show, as in "[{foo}]",
                // disappears with it.
                if (!isKnownTokenKey(node.key)) issues.push_back(NamingIssue::unknownToken(node.name));
                i = end + 1;
            } else if (is(i, '}')) {
                if (is(i + 1, '}')) {
                    m_buffer += '}';
                    i += 2;
                    continue;
                }
                issues.push_back(NamingIssue::of(NamingIssue::Kind::unbalancedBrace));
                m_buffer += '}';
                ++i;
            } else if (is(i, '[') || is(i, '(')) {
                const char open = c[0];
                const char close = open == '[' ? ']' : ')';
                // A bracket opens a group only if its partner follows somewhere. In "Part (one"
                // nothing closes it, so the '(' is plain text and no frame is left open.
                if (hasCloseAhead(close, i + 1)) {
                    flush();
                    m_frames.push_back(Frame{open, close, {}});
                } else {
                    m_buffer += c;
                }
                ++i;
            } else if ((is(i, ']') || is(i, ')')) && m_frames.size() > 1 && m_frames.back().close == c[0]) {
                flush();
                Frame frame = std::move(m_frames.back());
                m_frames.pop_back();
                m_frames.back().children.push_back(
                    NamingTemplate::Node::group(frame.open, frame.close, std::move(frame.children)));
                ++i;
            } else if (is(i, '/') && m_frames.size() == 1) {
                // Only a slash outside brackets divides folders. One inside a group falls through
                // to the last branch as text, and the renderer later turns it into '-'.
                flush();
                m_frames.back().children.emplace_back().kind = NamingTemplate::Node::Kind::separator;
                ++i;
            } else {
                // A run of ordinary characters goes into the buffer in one piece.
                std::size_t j = i + 1;
                // The character at `i` joins the run unchecked, because the branches above have
                // already turned it down. That is how a ']' without a matching frame becomes text,
                // and why the loop moves on by at least one character.
                if (m_bytes) {
                    while (j < n && !isSpecial(m_source[j])) ++j;
                } else {
                    while (j < n && !isSpecial(j)) ++j;
                }
                const char* begin = c.data();
                const char* end = at(j - 1).data() + at(j - 1).size();
                m_buffer.append(begin, static_cast<std::size_t>(end - begin));
                i = j;
            }
        }
        flush();
        // An unclosed group (brackets of the two kinds interleaved) dissolves into its open character and
        // its contents.
        while (m_frames.size() > 1) {
            // Works from the innermost frame outwards. In "[(a])" the ']' does not match the
            // innermost '(' and becomes text, then ')' closes the group "(a])". The '[' frame is
            // left over, so the top level receives the literal "[" followed by that group, and the
            // text keeps its order.
            Frame frame = std::move(m_frames.back());
            m_frames.pop_back();
            auto& parent = m_frames.back().children;
            parent.push_back(NamingTemplate::Node::literal(std::string(1, frame.open)));
            for (auto& child : frame.children) parent.push_back(std::move(child));
        }
        nodes = std::move(m_frames.back().children);
    }

private:
    std::size_t count() const { return m_bytes ? m_source.size() : m_clusters.size(); }
    // Character k (k < count()).
    std::string_view at(std::size_t k) const {
        return m_bytes ? std::string_view(m_source.data() + k, 1) : m_clusters[k];
    }

    // Has to name every character that a branch in run tests for, or the run of ordinary
    // characters would swallow it. The colon is absent because it has a meaning only inside a
    // token.
    static bool isSpecial(char c) {
        return c == '{' || c == '}' || c == '[' || c == '(' || c == ']' || c == ')' || c == '/';
    }
    bool isSpecial(std::size_t k) const {
        const std::string_view cluster = at(k);
        return cluster.size() == 1 && isSpecial(cluster[0]);
    }

    // A position past the end gives false, so run can look at i + 1 without a check. A bracket or
    // brace that carries a combining mark is a longer cluster and does not count as syntax.
    bool is(std::size_t k, char c) const {
        if (k >= count()) return false;
        const std::string_view cluster = at(k);
        return cluster.size() == 1 && cluster[0] == c;
    }

    std::size_t find(char what, std::size_t from) const {
        const std::size_t n = count();
        for (std::size_t k = from; k < n; ++k) {
            if (is(k, what)) return k;
        }
        return n;
    }

    // A close character ahead, not counting one inside a token's braces.
    bool hasCloseAhead(char close, std::size_t from) const {
        // Braces are stepped over as a whole: in "[{a]b}" the only ']' belongs to the token, so
        // the '[' stays text.
        std::size_t k = from;
        const std::size_t n = count();
        while (k < n) {
            if (is(k, '{')) {
                k = find('}', k + 1);
                if (k == n) return false;
            } else if (is(k, close)) {
                return true;
            }
            ++k;
        }
        return false;
    }

    void flush() {
        if (m_buffer.empty()) return;
        NamingTemplate::Node& node = m_frames.back().children.emplace_back();
        node.kind = NamingTemplate::Node::Kind::literal;
        node.text = m_buffer;  // a copy keeps the buffer's capacity for the next literal
        m_buffer.clear();
    }

    std::string_view m_source;
    bool m_bytes;
    std::vector<std::string_view> m_clusters;  // only when not m_bytes
    // Never empty before run has finished, as only frames above the bottom one are popped; back()
    // relies on this. Text in the buffer belongs to the innermost frame and must be flushed before
    // a frame is pushed or popped.
    std::vector<Frame> m_frames;
    std::string m_buffer;
};

void collectKeys(const std::vector<NamingTemplate::Node>& nodes, std::vector<std::string_view>& keys) {
    for (const auto& node : nodes) {
        if (node.kind == NamingTemplate::Node::Kind::token) keys.push_back(node.key);
        if (node.kind == NamingTemplate::Node::Kind::group) collectKeys(node.children, keys);
    }
}

}  // namespace

std::string NamingIssue::description() const {
    switch (kind) {
        case Kind::unknownToken:
            return "\"{" + tokenName + "}\" isn't a known token and will be left out.";
        case Kind::unbalancedBrace:
            return "A curly brace is not closed; it will be kept as text.";
        case Kind::missingExtension:
            return "The template doesn't end with {ext}; the original extension will be added.";
        case Kind::noEpisodeIdentity:
            return "The template doesn't say which episode this is, so episodes could end up with the same name.";
        case Kind::emptyTemplate:
            return "The template is empty.";
    }
    return {};
}

NamingTemplate::Node NamingTemplate::Node::literal(std::string text) {
    Node node;
    node.kind = Kind::literal;
    node.text = std::move(text);
    return node;
}

NamingTemplate::Node NamingTemplate::Node::token(std::string name, std::string key, std::optional<std::string> format) {
    Node node;
    node.kind = Kind::token;
    node.name = std::move(name);
    node.key = std::move(key);
    node.format = std::move(format);
    return node;
}

NamingTemplate::Node NamingTemplate::Node::group(char open, char close, std::vector<Node> children) {
    Node node;
    node.kind = Kind::group;
    node.open = open;
    node.close = close;
    node.children = std::move(children);
    return node;
}

NamingTemplate::Node NamingTemplate::Node::separator() {
    Node node;
    node.kind = Kind::separator;
    return node;
}

// The parser reads the member and not the parameter. Its views are needed only during this call,
// since the nodes store strings of their own.
NamingTemplate::NamingTemplate(std::string_view source_) : source(source_) { Parser(source).run(nodes, parseIssues); }

std::vector<NamingIssue> NamingTemplate::validate(bool forEpisodes) const {
    if (base::trimBlanks(source).empty()) return {NamingIssue::of(NamingIssue::Kind::emptyTemplate)};
    std::vector<NamingIssue> issues = parseIssues;
    std::vector<std::string_view> keys;
    collectKeys(nodes, keys);
    const auto uses = [&](std::string_view key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); };
    // A use inside a group counts as well. The renderer appends the extension whether or not the
    // template names it.
    if (!uses("ext") && !uses("extension")) issues.push_back(NamingIssue::of(NamingIssue::Kind::missingExtension));
    if (forEpisodes && std::none_of(kEpisodeIdentityKeys.begin(), kEpisodeIdentityKeys.end(), uses)) {
        issues.push_back(NamingIssue::of(NamingIssue::Kind::noEpisodeIdentity));
    }
    return issues;
}

std::vector<NamingIssue> NamingConfig::validate() const {
    std::vector<NamingIssue> all = NamingTemplate(movieTemplate).validate(false);
    for (const std::string* text : {&episodeTemplate, &dailyTemplate, &animeTemplate}) {
        auto issues = NamingTemplate(*text).validate(true);
        all.insert(all.end(), issues.begin(), issues.end());
    }
    std::vector<NamingIssue> unique;
    // Keeps the first of equal issues and the order in which they were found, so the same unknown
    // token in several templates is listed once.
    for (auto& issue : all) {
        if (std::find(unique.begin(), unique.end(), issue) == unique.end()) unique.push_back(std::move(issue));
    }
    return unique;
}

// Makes "Series Title", "series-title" and "Series.Title" all give "seriestitle". At the first
// byte outside ASCII the partly built key is discarded and the whole name is converted again.
std::string normalizeTokenName(std::string_view name) {
    const auto dropped = [](char c) { return c == ' ' || c == '-' || c == '_' || c == '.'; };
    // One pass over ASCII names, which every known key is; others go through Unicode lower-casing.
    std::string key(name.size(), '\0');
    std::size_t length = 0;
    for (const char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            key = base::toLower(name);
            std::erase_if(key, dropped);
            return key;
        }
        if (!dropped(c)) key[length++] = base::toAsciiLower(c);
    }
    key.resize(length);
    return key;
}

bool isKnownTokenKey(std::string_view key) {
    // Only keys of the same length are compared; the longest key has 17 characters.
    static const auto byLength = [] {
        // The slots stand for key lengths 0 to 17, and the loop below indexes them unchecked, so
        // the size must stay above the longest known key. The table is built on the first call and
        // then shared.
        std::array<std::vector<std::string_view>, 18> table;
        for (const std::string_view known : kKnownKeys) table[known.size()].push_back(known);
        return table;
    }();
    if (key.size() >= byLength.size()) return false;
    const auto& candidates = byLength[key.size()];
    return std::find(candidates.begin(), candidates.end(), key) != candidates.end();
}

// Accepts "upper", "lower" or a number of characters to keep, with the words in any letter case. A
// format it can't use returns the value unchanged instead of failing; so does a count that is
// zero, negative, too large to parse, or not below the value's length.
std::string applyTextFormat(std::string_view value, const std::optional<std::string>& format) {
    if (!format || format->empty()) return std::string(value);
    const std::string f = base::toLower(*format);
    if (f == "upper") return base::toUpper(value);
    if (f == "lower") return base::toLower(value);
    std::string_view digits = f;
    if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::string(value);
    }
    std::int64_t n = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc{} || ptr != digits.data() + digits.size()) return std::string(value);  // too large
    if (f.front() == '-') n = -n;
    if (n <= 0 || static_cast<std::size_t>(n) >= base::graphemeCount(value)) return std::string(value);
    // The cut can fall behind a space: "The Long Night" with the format "9" is cut to "The Long "
    // and trimmed to "The Long".
    return std::string(base::trimBlanks(base::graphemePrefix(value, static_cast<std::size_t>(n))));
}

// A format made only of zeros sets the least number of digits: 5 with "00" gives "05", and 123
// keeps its three digits. Other formats are ignored. The sign is not counted, so -5 with "000"
// gives "-005".
std::string applyNumberFormat(std::int64_t value, const std::optional<std::string>& format) {
    std::size_t width = 1;
    if (format && !format->empty() && std::all_of(format->begin(), format->end(), [](char c) { return c == '0'; })) {
        width = format->size();
    }
    // Negating in unsigned arithmetic also works for the smallest 64-bit value, whose positive
    // counterpart does not fit the signed type.
    const std::uint64_t magnitude =
        value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    // A 64-bit magnitude has at most 20 digits, so the conversion cannot run out of room and its
    // error code needs no check.
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude);
    const std::string_view digits(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
    std::string out;
    if (value < 0) out += '-';
    if (digits.size() < width) out.append(width - digits.size(), '0');
    out += digits;
    return out;
}

}  // namespace pellora::core
