// Renders a naming template into path components: the node walk with group removal, the character
// rules, the tidying of each component, the extension and the length limit.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "base/text/Text.hpp"
#include "base/text/Unicode.hpp"
#include "base/text/Utf8.hpp"
#include "core/naming/NamingConfig.hpp"
#include "core/naming/NamingContext.hpp"
#include "core/naming/NamingRenderState.hpp"
#include "core/naming/NamingTemplate.hpp"
#include "core/naming/RenderedName.hpp"

namespace pellora::core {
namespace {

using Node = NamingTemplate::Node;

constexpr std::string_view kTitleShortened = "The episode title was shortened to fit the file name length limit.";

// Matches are taken left to right in the old text and inserted text is not searched again.
// Replacing " - - " by " - " in " - - - " thus leaves " - - " after one call, which is why tidy
// repeats the call until no match is left.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    std::size_t pos = text.find(from);
    if (pos == std::string::npos) return;
    std::string out;
    std::size_t last = 0;
    while (pos != std::string::npos) {
        out.append(text, last, pos - last).append(to);
        last = pos + from.size();
        pos = text.find(from, last);
    }
    out.append(text, last, std::string::npos);
    text = std::move(out);
}

// Which bytes the character rules may change: always, in token values, under the portable policy.
enum : unsigned char { kAlways = 1, kInValues = 2, kInPortable = 4 };

// Bytes from 0x80 up are flagged because text outside ASCII has to be normalised, although the
// byte loop leaves such bytes alone. A character newly handled in applyCharacterRules needs its
// flag here too, or text containing it may be returned unchanged by the early exit.
constexpr std::array<unsigned char, 256> kRuleBytes = [] {
    std::array<unsigned char, 256> table{};
    for (std::size_t u = 0; u < table.size(); ++u) {
        if (u < 0x20 || u >= 0x7F || u == ':') table[u] = kAlways;
    }
    table['/'] = kInValues;
    for (const char c : std::string_view("\\|\"*?<>")) table[static_cast<unsigned char>(c)] = kInPortable;
    return table;
}();

bool needsCharacterRules(std::string_view text, bool isValue, bool portable) {
    const unsigned char mask = kAlways | (isValue ? kInValues : 0) | (portable ? kInPortable : 0);
    for (const char c : text) {
        if ((kRuleBytes[static_cast<unsigned char>(c)] & mask) != 0) return true;
    }
    return false;
}

// Normalises first, then makes one pass over the bytes, then applies the colon setting to the
// finished copy. Under the portable policy with smart colons, the value AC/DC: "Live"? is AC-DC:
// 'Live' after the pass and AC-DC - 'Live' at the end; as a literal it would keep its slash.
void applyCharacterRules(std::string& text, bool isValue, const NamingConfig& config) {
    if (text.empty()) return;
    const bool portable = config.characters == CharacterPolicy::portable;
    if (!needsCharacterRules(text, isValue, portable)) return;
    if (!base::isAscii(text)) text = base::toNfc(text);
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\t') {
            out += ' ';
        } else if (u < 0x20 || u == 0x7F) {
            // other control characters are dropped
        } else if (c == '/' && isValue) {
            out += '-';  // a value never creates a folder
        } else if (portable && (c == '\\' || c == '|')) {
            out += '-';
        } else if (portable && c == '"') {
            out += '\'';
        } else if (portable && (c == '*' || c == '?' || c == '<' || c == '>')) {
            // not allowed in portable names
        } else {
            out += c;
        }
    }
    if (out.find(':') != std::string::npos) {
        switch (config.colon) {
            // The spaced forms have to go first: "Title: Part" gives "Title - Part", and "10:30"
            // falls through to the last call and gives "10-30". With the bare colon handled first,
            // the title would become "Title- Part".
            case ColonReplacement::smart:
                replaceAll(out, ": ", " - ");
                replaceAll(out, " :", " -");
                replaceAll(out, ":", "-");
                break;
            case ColonReplacement::dash:
                replaceAll(out, ":", " - ");
                break;
            case ColonReplacement::deleteColon:
                replaceAll(out, ":", "");
                break;
            case ColonReplacement::lookalike:
                replaceAll(out, ":", "\xEA\x9E\x89");
                break;
        }
    }
    text = std::move(out);
}

struct Walk {
    std::string text;
    int tokens = 0;
    int nonEmpty = 0;
};

// Recursion gives a group a Walk of its own, so its text can be dropped whole when its tokens all
// came out empty. Separators need no work here: renderComponents ends the range before one, and
// the parser makes none inside a group.
void walk(const Node* begin, const Node* end, const NamingRenderState& state, Walk& out) {
    for (const Node* node = begin; node != end; ++node) {
        switch (node->kind) {
            case Node::Kind::literal: {
                if (!needsCharacterRules(node->text, false, state.config.characters == CharacterPolicy::portable)) {
                    out.text += node->text;
                    break;
                }
                std::string text = node->text;
                applyCharacterRules(text, false, state.config);
                out.text += text;
                break;
            }
            case Node::Kind::token: {
                ++out.tokens;
                std::string value = state.tokenValue(node->key, node->format);
                // Counted before the character rules run, so a value "?" that the portable policy
                // drops still keeps its group; the "[]" left over is taken out by
                // removeEmptyBrackets.
                if (!value.empty()) ++out.nonEmpty;
                applyCharacterRules(value, true, state.config);
                out.text += value;
                break;
            }
            case Node::Kind::group: {
                Walk inner;
                walk(node->children.data(), node->children.data() + node->children.size(), state, inner);
                // The counts go up even when the group is dropped. In "([{hdr}])" without a value,
                // the outer group therefore also sees one token, none filled, and vanishes too.
                out.tokens += inner.tokens;
                out.nonEmpty += inner.nonEmpty;
                // A group without tokens is plain text and stays, such as "(Extras)". "[{hdr}
                // {source}]" goes when both values are empty and stays when one is filled.
                if (inner.tokens > 0 && inner.nonEmpty == 0) break;
                out.text += node->open;
                out.text += inner.text;
                out.text += node->close;
                break;
            }
            case Node::Kind::separator:
                break;
        }
    }
}

// Whether `text` lower-cased is `lower`.
bool lowerCaseEquals(std::string_view text, std::string_view lower) {
    if (!base::isAscii(text)) return base::toLower(text) == lower;
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (base::toAsciiLower(c) != lower[i]) return false;
    }
    return true;
}

// "\s+" becomes one space, in place.
void collapseSpaces(std::string& text) {
    // Most names have single ASCII spaces only and stay as they are.
    const std::size_t size = text.size();
    std::size_t first = 0;  // the first byte that may need a change
    for (; first < size; ++first) {
        const auto u = static_cast<unsigned char>(text[first]);
        if (u > ' ' && u < 0x80) continue;  // the common case: printable ASCII
        if (u == ' ' && !(first + 1 < size && text[first + 1] == ' ')) continue;
        if (u < 0x80 && !(u >= '\t' && u <= '\r') && u != ' ') continue;
        break;
    }
    if (first == size) return;
    // Writing never overtakes reading: every run becomes one byte at most.
    std::size_t write = 0;
    // The rewrite starts at byte 0 and not at `first`: the scan above passes a space that is
    // followed by a tab and stops only at the tab, yet both belong to one run and must come out as
    // one space.
    bool inSpace = false;
    std::size_t i = 0;
    while (i < size) {
        const auto u = static_cast<unsigned char>(text[i]);
        std::size_t next = i + 1;
        bool space = false;
        if (u < 0x80) {
            space = u == ' ' || (u >= '\t' && u <= '\r');
        } else {
            next = i;
            space = base::isWhiteSpace(base::decodeUtf8(text, next));
        }
        if (space) {
            if (!inSpace) text[write++] = ' ';
            inSpace = true;
        } else {
            inSpace = false;
            for (std::size_t k = i; k < next; ++k) text[write++] = text[k];
        }
        i = next;
    }
    text.resize(write);
}

// Removes "[]", "[ ]", "()" and "( )" in one left-to-right pass, in place (the text has single
// spaces only); tells whether it removed any.
bool removeEmptyBrackets(std::string& text) {
    std::size_t write = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '[' || c == '(') {
            const char close = c == '[' ? ']' : ')';
            std::size_t j = i + 1;
            while (j < text.size() && text[j] == ' ') ++j;
            if (j < text.size() && text[j] == close) {
                i = j + 1;
                continue;
            }
        }
        text[write++] = c;
        ++i;
    }
    const bool removed = write < text.size();
    text.resize(write);
    return removed;
}

constexpr std::string_view kEnDash = "\xE2\x80\x93";

bool isReservedDeviceName(std::string_view text) {
    if (text.size() == 3) {
        for (std::string_view name : {"CON", "PRN", "AUX", "NUL"}) {
            if (base::equalsAsciiCaseInsensitive(text, name)) return true;
        }
        return false;
    }
    if (text.size() == 4 && text[3] >= '1' && text[3] <= '9') {
        return base::equalsAsciiCaseInsensitive(text.substr(0, 3), "COM") ||
               base::equalsAsciiCaseInsensitive(text.substr(0, 3), "LPT");
    }
    return false;
}

// The order of the steps matters. Spaces are made single first because the dash pattern is written
// with single spaces; removing brackets can bare a dash at an end, so the ends are handled after
// it; the configured space character comes last because earlier steps look for ' '.
std::string tidy(std::string text, const NamingConfig& config) {
    // A slash still in the text came from a literal inside brackets, where the parser makes no
    // separator. It must not divide the component.
    std::replace(text.begin(), text.end(), '/', '-');
    collapseSpaces(text);
    while (text.find(" - - ") != std::string::npos) replaceAll(text, " - - ", " - ");
    // Removing brackets can leave two spaces side by side; nothing else above can.
    if (removeEmptyBrackets(text)) collapseSpaces(text);
    // A dash left at either end by vanished values (the text now has single spaces only).
    {
        std::string_view v = text;
        std::size_t start = v.starts_with(' ') ? 1 : 0;
        std::size_t dash = 0;
        if (v.substr(start).starts_with('-'))
            dash = 1;
        else if (v.substr(start).starts_with(kEnDash))
            dash = kEnDash.size();
        // The space after the dash is required: " - Title" becomes "Title", while "-5 Degrees"
        // keeps its minus.
        if (dash > 0 && v.size() > start + dash && v[start + dash] == ' ') text.erase(0, start + dash + 1);
    }
    {
        std::string_view v = text;
        std::size_t end = v.size();
        if (end > 0 && v[end - 1] == ' ') --end;
        std::size_t dash = 0;
        if (v.substr(0, end).ends_with('-'))
            dash = 1;
        else if (v.substr(0, end).ends_with(kEnDash))
            dash = kEnDash.size();
        // For "Show - " the end is 6 and the space before the dash is at index 4, so the text is
        // cut there to "Show". A dash joined to a word, as in "Show-", stays.
        if (dash > 0 && end >= dash + 1 && v[end - dash - 1] == ' ') text.erase(end - dash - 1);
    }
    std::string_view v = base::trimBlanks(text);
    while (v.starts_with('.')) v.remove_prefix(1);
    v = base::trimBlanks(v);
    if (config.characters == CharacterPolicy::portable) {
        while (!v.empty() && (v.back() == '.' || v.back() == ' ')) v.remove_suffix(1);
    }
    // `v` is a slice of `text`: keep it in place rather than copy it.
    const auto begin = static_cast<std::size_t>(v.data() - text.data());
    // The end is cut before the front because `begin` counts from the old start. For "..Show."
    // under the portable policy, `v` is "Show" and `begin` is 2: the text is resized to 6 bytes
    // and then loses its first 2.
    text.resize(begin + v.size());
    text.erase(0, begin);
    // Checked after the trimming, since "CON." only becomes "CON" there. A file's extension is
    // added later, so the stem "CON" ends up as "CON_.mkv".
    if (config.characters == CharacterPolicy::portable && isReservedDeviceName(text)) text += '_';
    if (config.spaces) std::replace(text.begin(), text.end(), ' ', base::rawValue(*config.spaces)[0]);
    return text;
}

// Splits the nodes at the separators; the last piece is the file name and those before it are
// folders. An empty folder is skipped, so a token without a value adds no level to the path. The
// file component is always added, so callers may use back() on the result.
std::vector<std::string> renderComponents(const NamingTemplate& tmpl, const NamingRenderState& state) {
    std::vector<std::string> components;
    const auto& nodes = tmpl.nodes;
    const std::string& ext = state.context.ext;
    const Node* begin = nodes.data();
    const Node* const last = nodes.data() + nodes.size();
    while (true) {
        const Node* end = std::find_if(begin, last, [](const Node& n) { return n.kind == Node::Kind::separator; });
        Walk walked;
        walk(begin, end, state, walked);
        if (end != last) {
            std::string folder = tidy(std::move(walked.text), state.config);
            if (!folder.empty()) components.push_back(std::move(folder));
            begin = end + 1;
            continue;
        }
        std::string& text = walked.text;
        // Takes off an extension that the template wrote itself, so that it does not appear twice
        // and tidy sees the bare stem. "Show - .mkv" with ext "mkv" loses 4 bytes, is tidied from
        // "Show - " to "Show" and then gets ".mkv" again.
        const std::size_t suffix = ext.size() + 1;
        if (text.size() >= suffix && text[text.size() - suffix] == '.' &&
            lowerCaseEquals(std::string_view(text).substr(text.size() - ext.size()), ext)) {
            text.erase(text.size() - suffix);
        }
        std::string file = tidy(std::move(text), state.config);
        if (file.empty()) file = "Unknown";
        file += '.';
        file += ext;
        components.push_back(std::move(file));
        return components;
    }
}

// The longest run of whole characters from the start within `budget` bytes.
std::string_view prefixWithinBytes(std::string_view text, std::size_t budget) {
    if (text.size() <= budget) return text;
    std::size_t end = 0;
    // Counting whole grapheme clusters keeps a letter together with its combining marks. The
    // result is empty when the first cluster alone exceeds the budget.
    for (std::string_view cluster : base::graphemeClusters(text)) {
        if (end + cluster.size() > budget) break;
        end += cluster.size();
    }
    return text.substr(0, end);
}

// Shortens the front part and puts the suffix back: with a limit of 255 and ".mkv", 251 bytes
// remain for the name. A suffix that fills the limit or exceeds it is treated as ordinary text,
// since the subtraction of sizes would otherwise leave nothing or wrap around.
std::string cutToLimit(const std::string& component, std::string_view suffix, std::size_t limit) {
    std::string_view rest = component;
    if (!suffix.empty() && suffix.size() < limit && rest.ends_with(suffix)) {
        rest.remove_suffix(suffix.size());
    } else {
        suffix = {};
    }
    rest = prefixWithinBytes(rest, limit - suffix.size());
    std::string_view trimmed = rest;
    while (!trimmed.empty() &&
           (trimmed.back() == ' ' || trimmed.back() == '.' || trimmed.back() == '-' || trimmed.back() == '_')) {
        trimmed.remove_suffix(1);
    }
    // A name made only of such characters keeps them rather than vanish down to its extension.
    if (!trimmed.empty()) rest = trimmed;
    return std::string(rest) + std::string(suffix);
}

// Whatever the rules above made of hostile values, a component must stay one plain name, and a file
// keeps a name in front of its extension (".mkv" alone would be a hidden file).
void makeSafe(std::string& component, std::string_view fileSuffix) {
    std::replace(component.begin(), component.end(), '/', '-');
    std::erase(component, '\0');
    // render passes a dot plus the extension for the file, so this holds for the file name even
    // when the extension is empty.
    const bool isFile = !fileSuffix.empty();
    if (component.empty() || component == "." || component == "..") component = isFile ? "Unknown" : "_";
    if (isFile && component == fileSuffix) component = "Unknown" + component;
}

void addOnce(std::vector<std::string>& warnings, std::string warning) {
    if (std::find(warnings.begin(), warnings.end(), warning) == warnings.end()) warnings.push_back(std::move(warning));
}

}  // namespace

std::vector<std::string> RenderedName::folders() const {
    if (components.size() <= 1) return {};
    return {components.begin(), components.end() - 1};
}

std::string RenderedName::fileName() const { return components.empty() ? std::string{} : components.back(); }

std::string RenderedName::relativePath() const {
    std::string out;
    for (const auto& component : components) {
        if (!out.empty()) out += '/';
        out += component;
    }
    return out;
}

RenderedName NamingTemplate::render(const NamingContext& context, const NamingConfig& config) const {
    // The parse is copied only when the media must complete its resolution.
    std::optional<ParsedRelease> completed;
    // Points either at the context's own parse or into `completed`. The state below keeps a
    // reference to it, so `completed` has to outlive the renderings.
    const ParsedRelease* effective = &context.parsed;
    if (!context.parsed.resolution && context.media && context.media->width && context.media->height) {
        completed = context.effectiveParsed();
        effective = &*completed;
    }
    NamingRenderState state{context, config, std::nullopt, *effective, deriveQualityTier(*effective)};

    // Folders and the file name alike get the configured limit: a temporary name used while a file
    // is copied into place is the importer's to keep short.
    const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(config.maxComponentBytes, 32));
    const std::size_t fileLimit = limit;

    RenderedName result;
    result.components = renderComponents(*this, state);

    const std::string joinedTitles = joinedEpisodeTitles(context);
    if (!joinedTitles.empty()) {
        auto titleLimit = static_cast<std::int64_t>(base::graphemeCount(joinedTitles));
        // The excess is in bytes but the title limit is in characters, so one step may not land
        // exactly; the name is rendered and measured again, at most three times. A 280-byte name
        // with a limit of 255 is 25 over, which takes a 60-character title to 35. Shortening the
        // title first spares the text that follows it in the name.
        for (int pass = 0; pass < 3; ++pass) {
            const std::size_t bytes = result.components.back().size();
            if (bytes <= fileLimit || titleLimit == 0) break;
            titleLimit = std::max<std::int64_t>(0, titleLimit - static_cast<std::int64_t>(bytes - fileLimit));
            state.episodeTitleLimit = titleLimit;
            result.components = renderComponents(*this, state);
            addOnce(result.warnings, std::string(kTitleShortened));
        }
    }

    const std::string fileSuffix = "." + context.ext;
    for (std::size_t i = 0; i < result.components.size(); ++i) {
        const bool isFile = i + 1 == result.components.size();
        std::string& component = result.components[i];
        const std::size_t componentLimit = isFile ? fileLimit : limit;
        // Catches file names the title passes did not bring under the limit, and long folders,
        // which those passes do not measure.
        if (component.size() > componentLimit) {
            component =
                cutToLimit(component, isFile ? std::string_view(fileSuffix) : std::string_view{}, componentLimit);
            addOnce(result.warnings, "\"" + component + "\" was shortened to fit the name length limit.");
        }
        makeSafe(component, isFile ? std::string_view(fileSuffix) : std::string_view{});
    }
    return result;
}

// Parses the chosen template anew on each call. The temporary template lives until render returns,
// and the result holds strings of its own.
RenderedName NamingConfig::render(const NamingContext& context) const {
    return NamingTemplate(templateFor(context)).render(context, *this);
}

}  // namespace pellora::core
