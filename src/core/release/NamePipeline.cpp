// The name pipeline: byte-level cleaning of one name, the title-end and metadata passes over its tokens,
// and the read-back into a ParsedRelease.
#include <algorithm>
#include <array>

#include "base/text/Text.hpp"
#include "base/text/Unicode.hpp"
#include "base/text/Utf8.hpp"
#include "core/release/ReleaseParser.hpp"
#include "core/release/Scanner.hpp"
#include "core/release/StringTable.hpp"

namespace pellora::core {

namespace {

using K = Word::Kind;

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Folds only `a`; `lowerB` must already be lower case or it never matches.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view lowerB) {
    if (a.size() != lowerB.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (base::toAsciiLower(a[i]) != lowerB[i]) return false;
    }
    return true;
}

std::string_view trimSpaces(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// Kept in lower case, as equalsIgnoringAsciiCase requires. stripTrailing starts over after each
// removal, so "Movie-postbot-xpost" loses "-xpost" and then "-postbot".
constexpr std::array<std::string_view, 14> kJunkSuffixes{
    "-xpost",     "-postbot", "-obfuscated", "-scrambled",   "-whiterev", "-buymore", "-asrequested",
    "-chamele0n", "-4planet", "-rakuv",      "-rakuvfinhel", "-rp",       "-wrp",     "-sample"};

constexpr std::array<std::string_view, 13> kSiteSuffixes{".com", ".org", ".net", ".info", ".to", ".cc", ".io",
                                                         ".tv",  ".me",  ".ws",  ".ru",   ".se", ".pw"};

// Whole bracket contents that mark a site. The dotted entries are needed because their endings are
// not in kSiteSuffixes, so looksLikeSite would not recognise them. The set is built once, on first
// use.
const StringSet& siteTags() {
    static const StringSet set = makeStringSet(
        "rarbg eztv ettv tgx rartv galaxytv vxt torrentgalaxy publichd 1337x ethd cttv etrg "
        "eztv.re eztv.ag eztv.li 1337x.st 1337x.gd 1337x.is rarbg.is rarbgmirror.xyz torrentgalaxy.mx tgx.rs ettv.be "
        "limetorrents.lol");
    return set;
}

bool looksLikeSite(std::string_view probe) {
    if (probe.find("www.") != std::string_view::npos) return true;
    return std::any_of(kSiteSuffixes.begin(), kSiteSuffixes.end(),
                       [&](std::string_view suffix) { return probe.ends_with(suffix); });
}

bool hasLetter(std::string_view utf8) {
    bool found = false;
    base::forEachScalar(utf8, [&](char32_t c, std::size_t, std::size_t) { found = found || base::isLetter(c); });
    return found;
}

// Text out of the name's bytes: valid UTF-8 as it stands, anything else repaired.
std::string toText(std::string_view bytes) { return base::repairUtf8(bytes); }
// Lets spanText pass its finished buffer on without a copy when the bytes are already valid.
std::string toText(std::string&& bytes) {
    return base::isValidUtf8(bytes) ? std::move(bytes) : base::repairUtf8(bytes);
}

// Tells whether bracket text is unfit as a group name: it has no letter, or each of its pieces is
// a number or a known word. One unknown word is enough to make it a possible group. Both callers
// pass lower-cased text.
bool isNoiseGroup(std::string_view probe) {
    if (!hasLetter(probe)) return true;
    bool noise = true;
    forEachPiece(probe, " -._", [&](std::string_view word) {
        if (!noise) return;
        const bool digits = std::all_of(word.begin(), word.end(), isDigit);
        if (!digits && words::lookup(word) == nullptr) noise = false;
    });
    return noise;
}

bool isOpener(unsigned char c) { return c == '(' || c == '[' || c == '{'; }
bool isCloser(unsigned char c) { return c == ')' || c == ']' || c == '}'; }

// Positions are byte offsets into `bytes`; [start, end) is what is still to be parsed.
struct Cleaned {
    std::ptrdiff_t start = 0;
    std::ptrdiff_t end = 0;
    std::optional<std::string> prefixGroup;
    // Set together with prefixGroup. It stops a second bracket from replacing the first group, and
    // parseName hands it to the Scanner.
    bool haveGroup = false;
    // A last resort: parseName uses it only when neither a leading nor a trailing group was found.
    std::optional<std::string> trailingTag;
    // The extension in lower case, without its dot.
    std::optional<std::string> container;
    ReleaseFlags flags;
    std::ptrdiff_t titleFrom = 0;  // where the title starts: past leading technical brackets
    std::ptrdiff_t groupFrom = 0;  // a group bracket among them, [groupFrom, groupTo), when there is one
    std::ptrdiff_t groupTo = 0;
};

// Moves `end` before a ".part01"/" part01" marker of a multi-volume archive.
void stripPartSuffix(std::string_view bytes, std::ptrdiff_t& end) {
    // For "Movie.part01" the end is 12 and the digits start at 10. "part" fills 6 to 9 and the dot
    // is at 5, so the end becomes 5 and "Movie" is left. A name with fewer than five bytes before
    // the digits has no room for a separator and "part".
    std::ptrdiff_t p = end;
    while (p > 0 && isDigit(bytes[static_cast<std::size_t>(p - 1)])) --p;
    if (p == end || p < 5) return;
    if (!equalsIgnoringAsciiCase(bytes.substr(static_cast<std::size_t>(p - 4), 4), "part")) return;
    const char before = bytes[static_cast<std::size_t>(p - 5)];
    if (before == '.' || before == ' ') end = p - 5;
}

void stripExtension(std::string_view bytes, Cleaned& c) {
    // An extension has one to five characters, so only the last few bytes are searched for the
    // dot. One that words::extensionKind does not know stays in the name, unless it has the volume
    // form tested further down; this way the last word of a dotted name is not lost.
    const std::ptrdiff_t from = std::max<std::ptrdiff_t>(c.end - 7, 0);
    std::ptrdiff_t dot = -1;
    for (std::ptrdiff_t p = c.end - 1; p >= from; --p) {
        if (bytes[static_cast<std::size_t>(p)] == '.') {
            dot = p;
            break;
        }
    }
    if (dot < 0) return;
    const std::ptrdiff_t length = c.end - dot - 1;
    if (length < 1 || length > 5) return;
    const std::string ext =
        base::toAsciiLower(bytes.substr(static_cast<std::size_t>(dot + 1), static_cast<std::size_t>(length)));
    if (const auto kind = words::extensionKind(ext)) {
        c.container = ext;
        c.end = dot;
        switch (*kind) {
            case FileKind::video:
                break;
            case FileKind::subtitle:
                c.flags.insert(ReleaseFlag::subtitleFile);
                break;
            case FileKind::nonMedia:
                c.flags.insert(ReleaseFlag::nonMedia);
                break;
            case FileKind::archive:
                // Must come after c.end has moved to the dot, because the part marker stands right
                // before the extension.
                stripPartSuffix(bytes, c.end);
                c.flags.insert(ReleaseFlag::archive);
                break;
        }
        return;
    }
    // Numbered archive volumes, "r00" to "r99", which are matched by shape when the extension
    // table does not know them.
    if (ext.size() == 3 && ext[0] == 'r' && isDigit(ext[1]) && isDigit(ext[2])) {
        c.container = ext;
        c.end = dot;
        stripPartSuffix(bytes, c.end);
        c.flags.insert(ReleaseFlag::archive);
    }
}

// The length of a bracket opener at p (1 or 3 bytes for U+3010), 0 when none fits before `end`.
int openerAt(std::string_view bytes, std::ptrdiff_t p, std::ptrdiff_t end) {
    const auto c = static_cast<unsigned char>(bytes[static_cast<std::size_t>(p)]);
    if (isOpener(c)) return 1;
    // U+3010 is E3 80 90 in UTF-8 and its closer U+3011 is E3 80 91. Both following bytes must lie
    // before `end`, so a bracket cut off by the range is not matched.
    if (c == 0xE3 && p + 2 < end && static_cast<unsigned char>(bytes[static_cast<std::size_t>(p + 1)]) == 0x80 &&
        static_cast<unsigned char>(bytes[static_cast<std::size_t>(p + 2)]) == 0x90) {
        return 3;
    }
    return 0;
}

int closerAt(std::string_view bytes, std::ptrdiff_t p, std::ptrdiff_t end) {
    const auto c = static_cast<unsigned char>(bytes[static_cast<std::size_t>(p)]);
    if (isCloser(c)) return 1;
    if (c == 0xE3 && p + 2 < end && static_cast<unsigned char>(bytes[static_cast<std::size_t>(p + 1)]) == 0x80 &&
        static_cast<unsigned char>(bytes[static_cast<std::size_t>(p + 2)]) == 0x91) {
        return 3;
    }
    return 0;
}

// Each pass takes one prefix off the front until something else is met. In "[site.com] [Grp]
// Title" the first pass drops the site, the second stores "Grp" as the group, and the third stops
// at "T". Only c.start moves; the bytes stay as they are.
void stripPrefixes(std::string_view bytes, Cleaned& c) {
    const auto at = [&](std::ptrdiff_t p) { return bytes[static_cast<std::size_t>(p)]; };
    while (c.start < c.end) {
        if (c.end - c.start >= 4 &&
            equalsIgnoringAsciiCase(bytes.substr(static_cast<std::size_t>(c.start), 4), "www.")) {
            std::ptrdiff_t found = -1;
            for (std::ptrdiff_t p = c.start; p + 2 < c.end; ++p) {
                if (at(p) == ' ' && at(p + 1) == '-' && at(p + 2) == ' ') {
                    found = p;
                    break;
                }
            }
            // Without " - " nothing shows where the address ends and the title begins, so the name
            // is left whole.
            if (found < 0) return;
            c.start = found + 3;
            continue;
        }
        const int openLength = openerAt(bytes, c.start, c.end);
        if (openLength == 0 || c.start + openLength >= c.end) return;
        std::ptrdiff_t close = -1;
        int closeLength = 0;
        for (std::ptrdiff_t p = c.start + openLength; p < c.end; ++p) {
            closeLength = closerAt(bytes, p, c.end);
            if (closeLength > 0) {
                close = p;
                break;
            }
        }
        if (close < 0) return;
        const auto opener = static_cast<unsigned char>(at(c.start));
        // Round and curly brackets are left for the token passes. Testing the first byte 0xE3 is
        // enough here, since openerAt has already matched all three bytes.
        if (opener != '[' && opener != 0xE3) return;
        const std::string_view inner = bytes.substr(static_cast<std::size_t>(c.start + openLength),
                                                    static_cast<std::size_t>(close - c.start - openLength));
        const std::string lowered = base::toAsciiLower(inner);
        const std::string_view probe = trimSpaces(lowered);
        std::ptrdiff_t after = close + closeLength;
        if (looksLikeSite(probe) || siteTags().contains(probe)) {
            while (after < c.end && (at(after) == ' ' || at(after) == '-' || at(after) == '_')) ++after;
            c.start = after;
            continue;
        }
        // Technical or numeric brackets stay in place for skipTechnicalBrackets, and so does a
        // second group bracket.
        if (isNoiseGroup(probe) || c.haveGroup) return;
        // Taken from `inner`, not from the lower-cased probe, so the group keeps its spelling.
        c.prefixGroup = toText(trimSpaces(inner));
        c.haveGroup = true;
        while (after < c.end && (at(after) == ' ' || at(after) == '_')) ++after;
        c.start = after;
    }
}

// Leading brackets of nothing but known words ("[720p]", "[DVDRip-ITA]") stay in the name, so their
// vocabulary is read, but the title starts after them. A bracket with no letter ("[01]") is not skipped.
void skipTechnicalBrackets(std::string_view bytes, Cleaned& c) {
    // In "[1080p][Group] Title" the first bracket moves p to 7. The second is no noise, so "Group"
    // is stored with the range 7 to 15, its following space included, and the title starts at 15.
    const auto at = [&](std::ptrdiff_t p) { return bytes[static_cast<std::size_t>(p)]; };
    std::ptrdiff_t p = c.start;
    while (p < c.end) {
        const int openLength = openerAt(bytes, p, c.end);
        if (openLength == 0 || (openLength == 1 && at(p) != '[')) break;
        std::ptrdiff_t close = -1;
        int closeLength = 0;
        for (std::ptrdiff_t q = p + openLength; q < c.end; ++q) {
            closeLength = closerAt(bytes, q, c.end);
            if (closeLength > 0) {
                close = q;
                break;
            }
        }
        if (close < 0) break;
        const std::string lowered = base::toAsciiLower(
            bytes.substr(static_cast<std::size_t>(p + openLength), static_cast<std::size_t>(close - p - openLength)));
        const std::string_view probe = trimSpaces(lowered);
        std::ptrdiff_t after = close + closeLength;
        while (after < c.end && (at(after) == ' ' || at(after) == '-' || at(after) == '_' || at(after) == '.')) {
            ++after;
        }
        // isNoiseGroup also accepts text without letters, hence the separate hasLetter test that
        // stops at "[01]".
        if (!hasLetter(probe) || !isNoiseGroup(probe)) {
            // "[1080p][Group] Title": the group bracket after the technical ones names the release group.
            if (after >= c.end) p = c.start;  // "[1080p][Group]" alone reads as it always did
            // With p still at c.start no technical bracket came before this one, and stripPrefixes
            // has already judged it.
            if (p == c.start || c.haveGroup || looksLikeSite(probe)) break;
            c.prefixGroup = toText(trimSpaces(bytes.substr(static_cast<std::size_t>(p + openLength),
                                                           static_cast<std::size_t>(close - p - openLength))));
            c.haveGroup = true;
            c.groupFrom = p;
            c.groupTo = after;
            p = after;
            break;
        }
        p = after;
    }
    // When the brackets fill the whole range, no title would be left after them, so it starts at
    // c.start instead.
    c.titleFrom = p < c.end ? p : c.start;
}

// Peels one thing off the end per pass, since each removal can uncover another.
// "Title.1080p-GRP-xpost [site.com]" loses the bracket, then the space, then "-xpost", and stops
// at "P", leaving the group for takeTrailingGroup.
void stripTrailing(std::string_view bytes, Cleaned& c) {
    const auto at = [&](std::ptrdiff_t p) { return bytes[static_cast<std::size_t>(p)]; };
    while (c.start < c.end) {
        const char last = at(c.end - 1);
        if (last == ' ' || last == '-' || last == '.' || last == '_') {
            --c.end;
            continue;
        }
        if (last == ')' || last == ']') {
            const char opener = last == ')' ? '(' : '[';
            if (c.end - 2 < c.start) return;
            std::ptrdiff_t open = -1;
            for (std::ptrdiff_t p = c.end - 2; p >= c.start; --p) {
                if (at(p) == opener) {
                    open = p;
                    break;
                }
            }
            if (open < 0) return;
            const std::string lowered = base::toAsciiLower(
                bytes.substr(static_cast<std::size_t>(open + 1), static_cast<std::size_t>(c.end - 1 - open - 1)));
            const std::string_view probe = trimSpaces(lowered);
            if (siteTags().contains(probe) || looksLikeSite(probe)) {
                c.end = open;
                continue;
            }
            if (probe.starts_with("yts")) {
                c.trailingTag = "YTS";
                c.end = open;
                continue;
            }
            if (probe.starts_with("yify")) {
                c.trailingTag = "YIFY";
                c.end = open;
                continue;
            }
            // A copy counter such as "Movie (1)" goes, but only with a space before it. "Movie(1)"
            // stays, and so does "Movie (2014)", which has more than two digits. The test against
            // c.start also keeps open - 1 inside the range.
            if (!probe.empty() && probe.size() <= 2 && std::all_of(probe.begin(), probe.end(), isDigit) &&
                open != c.start && at(open - 1) == ' ') {
                c.end = open;
                continue;
            }
            return;
        }
        bool removed = false;
        for (std::string_view junk : kJunkSuffixes) {
            const auto length = static_cast<std::ptrdiff_t>(junk.size());
            // Strictly shorter than what is left, so a name that consists only of such a suffix is
            // not emptied.
            if (length < c.end - c.start &&
                equalsIgnoringAsciiCase(bytes.substr(static_cast<std::size_t>(c.end - length), junk.size()), junk)) {
                c.end -= length;
                removed = true;
                break;
            }
        }
        if (!removed) return;
    }
}

// The first match wins, so the order is the rule: an air date beats episodes, and episodes beat
// seasons. Seasons 1 to 3 without an episode give multiSeason, while season 1 with episode 2 gives
// episode. The word "complete" alone counts only without a year; a complete phrase counts either
// way.
void classifyKind(ParsedRelease& r, bool completePhrase, bool completeWord) {
    if (r.airDate) {
        r.kind = MediaKind::daily;
    } else if (!r.episodes.empty()) {
        r.kind = MediaKind::episode;
    } else if (!r.absoluteEpisodes.empty()) {
        r.kind = MediaKind::animeAbsolute;
    } else if (r.seasons.size() > 1) {
        r.kind = MediaKind::multiSeason;
    } else if (r.seasons.size() == 1) {
        r.kind = MediaKind::seasonPack;
    } else if (completePhrase || (completeWord && !r.year)) {
        r.kind = MediaKind::completeSeries;
    } else if (r.flags.contains(ReleaseFlag::batch)) {
        r.kind = MediaKind::seasonPack;
    } else if (!r.year && !r.resolution && !r.source && !r.videoCodec) {
        // With no year and no technical field there is nothing to suggest a film, so the kind
        // stays unknown.
        r.kind = MediaKind::unknown;
    } else {
        r.kind = MediaKind::movie;
    }
}

}  // namespace

// "[88F4F7F0]": eight hexadecimal digits alone in square brackets, a checksum, never a title word.
bool Scanner::isBracketedCrc(int i) const {
    const Tok* t = tokAt(i);
    // The bracket must touch the token. Testing t->s against 0 first keeps the look at the byte
    // before it inside the name.
    if (t == nullptr || t->size() != 8 || t->s == 0 || b[static_cast<std::size_t>(t->s) - 1] != '[') return false;
    if (!std::all_of(t->l.begin(), t->l.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        return false;
    // A token's `run` describes the separators in front of it, so the closing bracket shows on the
    // next token, or in tailRun after the last one.
    const Tok* next = tokAt(i + 1);
    return ((next != nullptr ? next->run : tailRun) & sep::close) != 0;
}

bool Scanner::isLanguageTag(int i) const {
    const Word* w = toks[static_cast<std::size_t>(i)].w;
    if (w == nullptr) return false;
    return (w->kind == K::lang && !w->weak) || w->kind == K::dl ||
           (w->kind == K::flag && w->flag() == ReleaseFlag::dubbed);
}

// A language or dub word ends the title when only technical words (or the year) stand between it and
// where the title would otherwise end: "Noah.German.2014", "Movie.TRUEFRENCH.DVDRip". One that title
// words follow belongs to the title ("The.French.Connection.1971"), and so does "English" right before
// the year ("Johnny.English.2003"): releases rarely mark English, titles often hold it.
bool Scanner::endsTitleAsLanguage(int i, int stop) const {
    if (!isLanguageTag(i)) return false;
    // When nothing else ended the title, a language word at the very end of the name is kept as a
    // title word.
    if (stop == count() && i + 1 == stop) return false;
    const Word& w = *toks[static_cast<std::size_t>(i)].w;
    if (w.kind == K::lang && w.language() == Language::english && i + 1 == yearIdx) return false;
    for (int j = i + 1; j < stop; ++j) {
        // An audio channel token may have no vocabulary entry, yet it is technical and does not
        // make the language part of the title.
        if (toks[static_cast<std::size_t>(j)].w == nullptr && !isAudioChannelToken(j)) return false;
    }
    return true;
}

// Sets titleEnd, the index one past the last title token, and yearIdx when a year closes the
// title. The first firm technical mark gives a limit; a year before it, then language words,
// bracketed words and weak words can only pull that limit back. It needs titleStart set and runs
// before scanMetadata, which reads both results.
void Scanner::findTitleEnd() {
    const int n = count();
    for (int i = 0; i < n && !hasYearLike; ++i) hasYearLike = isYearToken(i);

    const int first = titleStart;
    int stop = n;
    for (int pos = first; pos < n; ++pos) {
        const std::string_view l = toks[static_cast<std::size_t>(pos)].l;
        // The tests with pos > first spare the opening token, so that a name starting with such a
        // word keeps a title. A quality mark or numbering at the first token ends the title right
        // there and leaves it empty.
        if (isQualityStart(pos) ||
            (l == "complete" && pos + 1 < n && toks[static_cast<std::size_t>(pos) + 1].has(Lexeme::completeFollower)) ||
            (pos > first && (l.starts_with("ncop") || l.starts_with("nced") || l == "omake" || l == "omakes")) ||
            matchNumbering(pos) || (pos > first && isBracketedCrc(pos))) {
            stop = pos;
            break;
        }
    }

    // The last year before the limit wins, so in "2012.2009.1080p" the title is "2012" and the
    // year 2009. A year that is the first token is kept as the title, as in "1917.1080p", and
    // yearIdx is not set from it.
    int y = -1;
    for (int i = first; i < std::min(n, stop); ++i) {
        if (isYearToken(i)) y = i;
    }
    if (y > first) {
        yearIdx = y;
        stop = y;
    } else if (stop == n && n - first >= 2) {
        // No firm mark and no year was found, so a lone source, audio or similar word after the
        // first token is now enough. When a firm end exists this search is not made, and such a
        // word before it can remain in the title.
        stop = n;
        for (int i = first + 1; i < n; ++i) {
            const Word* w = toks[static_cast<std::size_t>(i)].w;
            if (w == nullptr) continue;
            if (w->kind == K::src || w->kind == K::hdr || w->kind == K::bits || w->kind == K::audio ||
                (w->kind == K::lang && w->language() == Language::multi) || (w->kind == K::service && !w->weak) ||
                w->kind == K::proper || w->kind == K::repack || w->kind == K::rerip) {
                stop = i;
                break;
            }
        }
    }

    // Starts after the first token, so a title keeps at least one word. The earliest language word
    // that qualifies wins.
    for (int i = first + 1; i < stop; ++i) {
        if (endsTitleAsLanguage(i, stop)) {
            stop = i;
            break;
        }
    }

    // In names with a leading group, a bracket that opens on a known word or a number starts the
    // technical part, as in "[Group] Title (Dual Audio)". Without a prefix group, brackets are not
    // cut on this evidence.
    if (hasPrefixGroup) {
        for (int i = first + 1; i < stop; ++i) {
            const Tok& t = toks[static_cast<std::size_t>(i)];
            if ((t.run & sep::open) != 0 &&
                (t.w != nullptr || t.numeric() || t.l == "dual" || t.l == "multi" || t.l == "complete")) {
                stop = i;
                break;
            }
        }
    }

    if (stop >= first + 2) {
        // Weak resolution or source words directly after an opening bracket are given back to the
        // technical part one at a time. The bound first + 2 leaves at least one title token.
        while (stop >= first + 2) {
            const Tok& t = toks[static_cast<std::size_t>(stop - 1)];
            const bool weakWord =
                t.w != nullptr && ((t.w->kind == K::res && t.w->weak) || (t.w->kind == K::src && !t.w->strong));
            if ((t.run & sep::open) == 0 || !weakWord) break;
            --stop;
        }
        // For "Show.The.Complete.Series" the title first ends at "Complete", index 2; stepping
        // back over "The" makes it "Show".
        if (stop >= first + 2 && stop < n && toks[static_cast<std::size_t>(stop)].l == "complete" &&
            toks[static_cast<std::size_t>(stop - 1)].l == "the") {
            --stop;
        }
    }
    titleEnd = stop;
}

// Reads everything after the title into the Scanner's fields and marks each token it understood as
// used. Later steps rely on these marks: takeTrailingGroup, the episode title and the list of
// unparsed tokens all work on what is left unused.
void Scanner::scanMetadata() {
    const int n = count();
    for (int i = titleStart; i < std::min(titleEnd, n); ++i) toks[static_cast<std::size_t>(i)].used = true;
    // Leading technical brackets before the title carry vocabulary only.
    for (int i = 0; i < titleStart;) i += std::max(1, toks[static_cast<std::size_t>(i)].used ? 1 : matchPhrase(i));
    int i = titleEnd;
    while (i < n) {
        Tok& t = toks[static_cast<std::size_t>(i)];
        // Only the year that closed the title is taken here; other years after the title are
        // considered further down.
        if (i == yearIdx && !year) {
            year = t.n;
            t.used = true;
            ++i;
            continue;
        }
        if (t.used) {
            ++i;
            continue;
        }
        // Once one numbering is applied every later one is refused, so the matcher need not run again
        // (which also keeps long names linear).
        const bool numbered = haveSE || airDate || !absolute.empty();
        // applyNumbering can refuse a match. The token then falls through to matchPhrase, and a
        // token that neither understands is stepped over by one, so the loop always moves forward.
        if (auto m = numbered ? std::nullopt : matchNumbering(i); m && applyNumbering(*m, i)) {
            i += m->count;
            continue;
        }
        i += std::max(1, matchPhrase(i));
    }

    // Without a year before the title's end, one after it counts only behind an opening bracket:
    // "Show.S01E01.(2010)" gives 2010, while a bare number is left unused.
    if (!year && titleEnd < n) {
        for (int j = titleEnd; j < n; ++j) {
            Tok& t = toks[static_cast<std::size_t>(j)];
            if (!t.used && isYearToken(j) && (t.run & sep::open) != 0) {
                year = t.n;
                t.used = true;
                break;
            }
        }
    }

    // The lenient fallback takes the last unused number of up to three digits as the episode,
    // searching from the end and never using the first token. "Show.1080p.07" gives episode 7,
    // with epEnd just after it. Title tokens are already marked used, so a number in the title is
    // not taken.
    if (lenient && !haveSE && !airDate && absolute.empty() && episodes.empty() && n > 0) {
        for (int j = n - 1; j >= 1; --j) {
            Tok& t = toks[static_cast<std::size_t>(j)];
            if (!t.used && t.numeric() && t.size() <= 3) {
                episodes = {t.n};
                haveSE = true;
                t.used = true;
                epEnd = j + 1;
                break;
            }
        }
    }
}

// Rebuilds readable text from the tokens [first, end) and the bytes between them. An empty or
// out-of-range span gives an empty string. parseName uses it for both the title and the episode
// title.
std::string Scanner::spanText(int first, int end) const {
    if (first >= end || first < 0 || end > count()) return {};
    std::string out;
    out.reserve(
        static_cast<std::size_t>(toks[static_cast<std::size_t>(end - 1)].e - toks[static_cast<std::size_t>(first)].s));
    const auto singleLetter = [&](int j) {
        const Tok& t = toks[static_cast<std::size_t>(j)];
        return t.size() == 1 && ((t.l[0] >= 'a' && t.l[0] <= 'z'));
    };
    const auto singleDotBetween = [&](int j) {  // exactly one "." between token j - 1 and token j
        const Tok& prev = toks[static_cast<std::size_t>(j - 1)];
        const Tok& cur = toks[static_cast<std::size_t>(j)];
        return cur.s - prev.e == 1 && b[static_cast<std::size_t>(prev.e)] == '.';
    };
    for (int i = first; i < end; ++i) {
        const Tok& cur = toks[static_cast<std::size_t>(i)];
        if (i > first) {
            const Tok& prev = toks[static_cast<std::size_t>(i - 1)];
            // A single dot normally becomes a space. It stays between two single letters
            // ("S.W.A.T") and between two numbers ("2.0"). After an acronym it gains a space, so
            // the tokens U, S, Marshals give "U.S. Marshals".
            if (singleDotBetween(i)) {
                if (singleLetter(i - 1) && singleLetter(i)) {
                    out += '.';
                } else if (singleLetter(i - 1) && !singleLetter(i) && i - 2 >= first && singleLetter(i - 2) &&
                           singleDotBetween(i - 1)) {
                    out += ". ";
                } else if (prev.numeric() && cur.numeric()) {
                    out += '.';
                } else {
                    out += ' ';
                }
            } else {
                // Spaces, dots, underscores and tabs collapse into one space, while other
                // separators are copied, so "Spider-Man" keeps its hyphen and "A_-_B" becomes "A -
                // B".
                for (std::ptrdiff_t p = prev.e; p < cur.s; ++p) {
                    const char c = b[static_cast<std::size_t>(p)];
                    if (c == ' ' || c == '.' || c == '_' || c == '\t') {
                        if (out.empty() || out.back() != ' ') out += ' ';
                    } else {
                        out += c;
                    }
                }
            }
        }
        out.append(b.substr(static_cast<std::size_t>(cur.s), static_cast<std::size_t>(cur.size())));
    }

    while (!out.empty()) {
        const char c = out.back();
        if (c == ' ' || c == '(' || c == ',' || c == '-' || c == ':' || c == ';' || c == '[' || c == '_' || c == '{') {
            out.pop_back();
            continue;
        }
        if (c == '.') {
            const std::size_t size = out.size();
            // Keeps the last dot of "U.S.", where a letter and another dot stand before it, but
            // drops the one in "Vol.".
            const bool acronymDot =
                size >= 3 &&
                ((out[size - 2] >= 'a' && out[size - 2] <= 'z') || (out[size - 2] >= 'A' && out[size - 2] <= 'Z')) &&
                out[size - 3] == '.';
            if (acronymDot) break;
            out.pop_back();
            continue;
        }
        break;
    }
    std::size_t lead = 0;
    constexpr std::string_view kLeading = " (),-.:;[]_{";
    while (lead < out.size() && kLeading.find(out[lead]) != std::string_view::npos) ++lead;
    out.erase(0, lead);

    const auto countOf = [&](char c) { return std::count(out.begin(), out.end(), c); };
    // The closing bracket stands after the last token and so outside the span: "Title (US" becomes
    // "Title (US)". This follows the trimming, so that openers left hanging at the end are gone
    // before the count.
    if (countOf(')') < countOf('(')) out += ')';
    if (countOf(']') < countOf('[')) out += ']';
    return toText(std::move(out));
}

// Reads the group from the tokens after the last used one, so it must follow scanMetadata. In
// "Movie.2010.1080p.x264-GRP" the last used token is "x264", the next one follows a dash, and the
// group is "GRP".
std::optional<std::string> Scanner::takeTrailingGroup() {
    const int n = count();
    int t = titleEnd;
    for (int i = n - 1; i >= titleEnd; --i) {
        if (toks[static_cast<std::size_t>(i)].used) {
            t = i + 1;
            break;
        }
    }
    if (t >= n) return std::nullopt;
    // Without a quality token after the title, a dash is no proof of a group and may just as well
    // belong to ordinary words.
    bool technical = false;
    for (int i = titleEnd; i < t; ++i) technical = technical || toks[static_cast<std::size_t>(i)].q;
    if (!technical) return std::nullopt;
    int start = -1;
    for (int i = t; i < n; ++i) {
        if ((toks[static_cast<std::size_t>(i)].run & sep::dash) != 0) {
            start = i;
            break;
        }
    }
    if (start < 0) {
        // With no dash, an opening bracket directly after the last used token also starts a group,
        // as in "1080p [GRP]".
        if (t > titleEnd && (toks[static_cast<std::size_t>(t)].run & sep::open) != 0) {
            start = t;
        } else {
            return std::nullopt;
        }
    }
    // A group never ends inside an open bracket: a bracket tag after it ("GRP[PRiME]", "GRP (Tag)") is
    // dropped; a group that is itself the bracket ends where the bracket closes.
    const bool bracketed = (toks[static_cast<std::size_t>(start)].run & sep::open) != 0;
    int end = start + 1;
    while (end < n) {
        const std::uint8_t run = toks[static_cast<std::size_t>(end)].run;
        if ((run & sep::open) != 0 || (bracketed && (run & sep::close) != 0)) break;
        ++end;
    }
    const Tok& first = toks[static_cast<std::size_t>(start)];
    const Tok& last = toks[static_cast<std::size_t>(end - 1)];
    // Marks the rest of the name too, including bracket tags that were dropped, so that none of it
    // shows up among the unparsed tokens.
    for (int i = start; i < n; ++i) toks[static_cast<std::size_t>(i)].used = true;
    return toText(b.substr(static_cast<std::size_t>(first.s), static_cast<std::size_t>(last.e - first.s)));
}

// Runs the whole pipeline for one name. The strip functions narrow a byte range over the unchanged
// name, the Scanner splits that range into tokens, and the results are copied into the
// ParsedRelease. Token positions are offsets into `name` itself, which is why they can be compared
// with the fields of Cleaned and used to cut text from it.
ParsedRelease ReleaseParser::parseName(std::string_view name, bool lenient) {
    ParsedRelease r;
    r.input = toText(name);

    Cleaned c;
    c.end = static_cast<std::ptrdiff_t>(name.size());
    // Goes first, because it looks for the dot counting back from the real end of the name.
    stripExtension(name, c);
    while (c.start < c.end &&
           (name[static_cast<std::size_t>(c.start)] == ' ' || name[static_cast<std::size_t>(c.start)] == '\t')) {
        ++c.start;
    }
    if (c.start < c.end) {
        stripPrefixes(name, c);
        stripTrailing(name, c);
    }
    // The prefixes may have moved c.start, and skipTechnicalBrackets does not run on an empty
    // range, so the title start is brought up to date here.
    c.titleFrom = c.start;
    if (c.start < c.end) skipTechnicalBrackets(name, c);

    Scanner s(name, c.start, c.end, c.haveGroup, lenient);
    s.tokenize();
    while (s.titleStart < s.count() && s.toks[static_cast<std::size_t>(s.titleStart)].s < c.titleFrom) ++s.titleStart;
    // No token lies past the leading brackets, so the whole name is read as usual.
    if (s.titleStart == s.count()) s.titleStart = 0;
    for (Tok& t : s.toks) {
        // Marks the group bracket before the scan, so that its words are not read as vocabulary.
        // Without such a bracket both bounds are 0 and no token fits.
        if (t.s >= c.groupFrom && t.e <= c.groupTo) t.used = true;
    }
    s.findTitleEnd();
    s.scanMetadata();

    const int n = s.count();
    for (int i = 0; i < n; ++i) {
        const std::string_view l = s.toks[static_cast<std::size_t>(i)].l;
        if (l == "sample" || l == "samples") {
            // Inside the title "sample" is an ordinary word; it counts as a mark only as the first
            // or last token or after the title.
            if (i == 0 || i >= s.titleEnd || i == n - 1) s.flags.insert(ReleaseFlag::sample);
        } else if (i >= s.titleEnd && s.toks[static_cast<std::size_t>(i)].has(Lexeme::extraWord)) {
            s.flags.insert(ReleaseFlag::extra);
        } else if (i > 0 && (l.starts_with("ncop") || l.starts_with("nced"))) {
            s.flags.insert(ReleaseFlag::extra);
        }
    }

    // A leading group wins over a trailing one, and a removed bracket tag comes last.
    // takeTrailingGroup marks tokens as used, so it is called only when there is no prefix group.
    if (c.prefixGroup && !c.prefixGroup->empty()) {
        r.releaseGroup = std::move(c.prefixGroup);
    } else if (auto group = s.takeTrailingGroup(); group && !group->empty()) {
        r.releaseGroup = std::move(group);
    } else if (c.trailingTag) {
        r.releaseGroup = std::move(c.trailingTag);
    }

    r.title = s.spanText(s.titleStart, s.titleEnd);

    // The title takes up the whole name, so no token after it could raise a flag. The normalized
    // title as a whole is looked up instead, which catches a file named only after the kind of
    // extra it holds.
    if (s.titleEnd == n && !s.flags.contains(ReleaseFlag::sample) && !s.flags.contains(ReleaseFlag::extra)) {
        const std::string key = ReleaseParser::normalizeTitle(r.title);
        const Lexeme* lexeme = words::classify(key);
        if ((lexeme != nullptr && (lexeme->roles & Lexeme::extraWord) != 0) || key == "sample" || key == "samples") {
            s.flags.insert(key.starts_with("sample") ? ReleaseFlag::sample : ReleaseFlag::extra);
        }
    }

    // The unused tokens directly after the numbering form the episode title. In
    // "Show.S01E02.The.Pilot.1080p" they run from index 2 up to 4 and give "The Pilot". This has
    // to follow takeTrailingGroup, so that a group's tokens are not taken for title words.
    if (s.epEnd >= 0 && s.epEnd < n) {
        int j = s.epEnd;
        while (j < n && !s.toks[static_cast<std::size_t>(j)].used) ++j;
        if (j > s.epEnd) {
            if (std::string episodeTitle = s.spanText(s.epEnd, j); !episodeTitle.empty()) {
                r.episodeTitle = std::move(episodeTitle);
            }
        }
    }

    for (int i = 0; i < n; ++i) {
        // Jumps over the title; since it can reach to the end of the name, the index is checked
        // again before it is used.
        if (i == s.titleStart) i = std::max(i, s.titleEnd);
        if (i >= n) break;
        const Tok& t = s.toks[static_cast<std::size_t>(i)];
        if (!t.used)
            r.unparsedTokens.push_back(
                toText(name.substr(static_cast<std::size_t>(t.s), static_cast<std::size_t>(t.size()))));
    }

    r.seasons = std::move(s.seasons);
    r.episodes = std::move(s.episodes);
    r.absoluteEpisodes = std::move(s.absolute);
    r.airDate = s.airDate;
    r.year = s.year;
    if (s.special) {
        r.isSpecial = true;
        // A special with only an absolute number becomes season 0 with that number as its episode,
        // so absolute 3 turns into season 0, episode 3. This must precede classifyKind, which then
        // sees an episode.
        if (r.seasons.empty() && r.episodes.empty() && !r.absoluteEpisodes.empty()) {
            r.seasons = {0};
            r.episodes = std::move(r.absoluteEpisodes);
            r.absoluteEpisodes.clear();
        }
    } else {
        r.isSpecial = r.seasons.size() == 1 && r.seasons[0] == 0;
    }

    r.hdr = std::move(s.hdr);
    if (std::any_of(r.hdr.begin(), r.hdr.end(),
                    [](HDRFormat h) { return h == HDRFormat::hdr10 || h == HDRFormat::hdr10Plus; })) {
        // The general entry adds nothing next to a precise one: hdr with hdr10 leaves hdr10, while
        // hdr alone stays.
        std::erase(r.hdr, HDRFormat::hdr);
    }

    r.resolution = s.resolution;
    r.source = s.source;
    r.videoCodec = s.videoCodec;
    r.bitDepth = s.bitDepth;
    r.audioCodecs = std::move(s.audio);
    r.audioChannels = std::move(s.channels);
    r.languages = std::move(s.languages);
    r.crc32 = std::move(s.crc);
    r.version = s.version;
    r.editions = std::move(s.editions);
    r.streamingService = std::move(s.service);
    r.container = std::move(c.container);
    r.flags = c.flags;
    r.flags.insert(s.flags);
    // Comes last, because it decides from the fields filled in above.
    classifyKind(r, s.completePhrase, s.completeWord);
    return r;
}

}  // namespace pellora::core
