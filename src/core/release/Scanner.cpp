/*
 * Splits a lower-cased release name into tokens and recognises the season, episode,
 * absolute-number and date forms among them. Each token remembers which kinds of separator stood
 * before it, and the matchers rely on that to tell "1-5" from "1 - 5" or "(5". tokenize has to run
 * first, because the matchers work on token indexes. A matcher changes nothing in the scanner: it
 * returns what it read together with the number of tokens it covers. applyNumbering then stores a
 * match and marks its tokens as used, unless some numbering is already held.
 */
#include "core/release/Scanner.hpp"

#include <algorithm>
#include <array>

#include "base/text/Text.hpp"
#include "core/release/StringTable.hpp"

namespace pellora::core {

namespace {

constexpr bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

bool isResolutionNumber(std::int64_t n) { return n == 480 || n == 576 || n == 720 || n == 1080 || n == 2160; }
// Three-digit heights get their own test because the readers of short numbers could take them for
// episodes.
bool isSdResolutionNumber(std::int64_t n) { return n == 480 || n == 576 || n == 720; }
// The first digit of a channel layout: 1.0, 2.0, 5.1, 6.1, 7.1, 8.0 ...
bool isAnyChannelCount(std::int64_t n) { return n == 1 || n == 2 || n == 5 || n == 6 || n == 7 || n == 8; }

// Reads 1 to maxDigits ASCII digits at t[pos...]; advances pos. Fails when there are none or too many.
std::optional<std::int64_t> readDigits(std::string_view t, std::size_t& pos, std::size_t maxDigits) {
    const std::size_t from = pos;
    std::int64_t value = 0;
    while (pos < t.size() && isDecimalDigit(t[pos])) {
        value = value * 10 + (t[pos] - '0');
        ++pos;
        // Fails on the first digit beyond the limit instead of stopping there, so a long number is
        // not split: with a limit of 4, "12345" fails and does not give 1234. The limit also keeps
        // the value from overflowing.
        if (pos - from > maxDigits) return std::nullopt;
    }
    if (pos == from) return std::nullopt;
    return value;
}

// The class bits of the separator at p and its length in bytes; 0 bits when the byte belongs to a token.
struct SepAt {
    std::uint8_t bits = 0;
    int length = 0;
};

// Built at compile time. Bytes from 0x80 up keep 0 and go on to the multi-byte test in
// separatorAt. "&" is no separator, so it becomes a token of its own and matchSeasonWord can look
// for it.
constexpr std::array<std::uint8_t, 256> kAsciiSeparators = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned char c : std::string_view("-~")) table[c] = sep::dash;
    for (unsigned char c : std::string_view("([{")) table[c] = sep::open;
    for (unsigned char c : std::string_view(")]}")) table[c] = sep::close;
    for (unsigned char c : std::string_view("\t ,/_\\")) table[c] = sep::space;
    table[static_cast<unsigned char>('.')] = sep::dot;
    for (unsigned char c : std::string_view("!*:;?\"|")) table[c] = sep::other;
    return table;
}();

inline SepAt separatorAt(std::string_view bytes, std::ptrdiff_t p, std::ptrdiff_t hi) {
    const auto c = static_cast<unsigned char>(bytes[static_cast<std::size_t>(p)]);
    if (const std::uint8_t bits = kAsciiSeparators[c]; bits != 0) return {bits, 1};
    // The multi-byte separators known here are three bytes long and start with one of these lead
    // bytes. A sequence cut off by hi counts as part of a token, which also keeps the two reads
    // below inside the range.
    if ((c != 0xE2 && c != 0xE3 && c != 0xEF) || p + 2 >= hi) return {};
    const auto c1 = static_cast<unsigned char>(bytes[static_cast<std::size_t>(p + 1)]);
    const auto c2 = static_cast<unsigned char>(bytes[static_cast<std::size_t>(p + 2)]);
    if (c == 0xE2 && c1 == 0x80 && c2 >= 0x90 && c2 <= 0x95) return {sep::dash, 3};  // U+2010-U+2015
    if (c == 0xE3 && c1 == 0x80) {
        if (c2 == 0x8C || c2 == 0x8E || c2 == 0x90) return {sep::open, 3};   // U+300C U+300E U+3010
        if (c2 == 0x8D || c2 == 0x8F || c2 == 0x91) return {sep::close, 3};  // U+300D U+300F U+3011
    }
    if (c == 0xEF && c1 == 0xBC) {
        if (c2 == 0xBB) return {sep::open, 3};   // U+FF3B
        if (c2 == 0xBD) return {sep::close, 3};  // U+FF3D
    }
    return {};
}

}  // namespace

std::vector<std::int64_t> rangeAfter(std::int64_t last, std::int64_t end) {
    std::vector<std::int64_t> out;
    appendRangeAfter(out, last, end);
    return out;
}

// Leaves out last, which callers already hold: 3 and 6 append 4, 5, 6. A range that doesn't rise,
// or spans more than 300, appends just its end, so 1 and 500 append 500. This keeps a misread
// number from filling the list.
void appendRangeAfter(std::vector<std::int64_t>& out, std::int64_t last, std::int64_t end) {
    if (last < end && end - last <= 300) {
        for (std::int64_t v = last + 1; v <= end; ++v) out.push_back(v);
    } else {
        out.push_back(end);
    }
}

// Unlike readDigits, the whole text has to be digits. Empty text fails, and so does text longer
// than maxLength.
std::optional<std::int64_t> parseDigits(std::string_view t, std::size_t maxLength) {
    if (t.empty() || t.size() > maxLength) return std::nullopt;
    std::int64_t value = 0;
    for (char c : t) {
        if (!isDecimalDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Expects lower-case text. "s01e02e03v2" gives season 1, episodes 2 and 3, version 2, while a bare
// "s01" succeeds with no episodes. Any other trailing character rejects the whole token, so a word
// that merely starts like a season doesn't match.
std::optional<SeasonEpisode> matchSeasonEpisodeToken(std::string_view t) {
    if (t.size() < 2 || t.size() > 20 || t[0] != 's') return std::nullopt;
    std::size_t pos = 1;
    const auto season = readDigits(t, pos, 4);
    if (!season) return std::nullopt;
    SeasonEpisode out{.season = *season};
    while (pos < t.size()) {
        // A re-release glues its version to the last episode.
        if (t[pos] == 'v' && !out.episodes.empty() && pos + 2 == t.size() && isDecimalDigit(t[pos + 1])) {
            out.version = t[pos + 1] - '0';
            break;
        }
        if (t[pos] != 'e') return std::nullopt;
        ++pos;
        const auto ep = readDigits(t, pos, 4);
        if (!ep) return std::nullopt;
        out.episodes.push_back(*ep);
    }
    return out;
}

std::optional<std::vector<std::int64_t>> matchEpisodeToken(std::string_view t) {
    if (t.size() < 2 || t.size() > 20) return std::nullopt;
    std::vector<std::int64_t> eps;
    std::size_t pos = 0;
    while (pos < t.size()) {
        if (t[pos] != 'e') return std::nullopt;
        ++pos;
        // A "p" is accepted before the first number and not after it: "ep05" and "e01e02" match,
        // "e01ep02" does not.
        if (eps.empty() && pos < t.size() && t[pos] == 'p') ++pos;
        const auto ep = readDigits(t, pos, 4);
        if (!ep) return std::nullopt;
        eps.push_back(*ep);
    }
    if (eps.empty()) return std::nullopt;
    return eps;
}

// "1x02x03" gives season 1, episodes 2 and 3. The two-digit limit on the season keeps picture
// sizes out: "1920x1080" fails at its third digit. A number with no "x" after it fails too.
std::optional<SeasonEpisode> matchCrossToken(std::string_view t) {
    if (t.size() < 3 || t.size() > 16) return std::nullopt;
    std::size_t pos = 0;
    const auto season = readDigits(t, pos, 2);
    if (!season || pos >= t.size()) return std::nullopt;
    SeasonEpisode out{.season = *season};
    while (pos < t.size()) {
        if (t[pos] != 'x') return std::nullopt;
        ++pos;
        const auto ep = readDigits(t, pos, 3);
        if (!ep) return std::nullopt;
        out.episodes.push_back(*ep);
    }
    return out;
}

// Takes the lines after the "x" and ignores the width beyond checking that it is at least three
// digits. "1920x1080" gives p1080; "1920x800" gives nothing, as 800 is no known height.
std::optional<Resolution> matchResolutionToken(std::string_view t) {
    if (t.size() < 7 || t.size() > 9) return std::nullopt;
    const auto x = t.find('x');
    if (x == std::string_view::npos || x < 3) return std::nullopt;
    for (std::size_t i = 0; i < x; ++i) {
        if (!isDecimalDigit(t[i])) return std::nullopt;
    }
    const auto lines = parseDigits(t.substr(x + 1));
    if (!lines) return std::nullopt;
    return resolutionFromRawValue(*lines);
}

// "12v2" gives number 12 with version 2, and a plain "12" gets version 1. The version is a single
// digit, so "12v10" fails.
std::optional<NumberVersion> matchNumberVersion(std::string_view t) {
    if (t.empty() || t.size() > 6) return std::nullopt;
    std::size_t pos = 0;
    const auto number = readDigits(t, pos, 4);
    if (!number) return std::nullopt;
    if (pos == t.size()) return NumberVersion{*number, 1};
    if (pos + 2 == t.size() && t[pos] == 'v' && isDecimalDigit(t[pos + 1])) {
        return NumberVersion{*number, t[pos + 1] - '0'};
    }
    return std::nullopt;
}

std::optional<std::int64_t> matchOrdinalDay(std::string_view t) {
    if (t.size() < 3 || t.size() > 4) return std::nullopt;
    std::size_t pos = 0;
    const auto day = readDigits(t, pos, 2);
    // Exactly two characters have to follow the digits: "21st" gives 21, while "21" and "32nd"
    // give nothing, the latter because of the day range.
    if (!day || t.size() - pos != 2) return std::nullopt;
    const auto suffix = t.substr(pos);
    if (suffix != "st" && suffix != "nd" && suffix != "rd" && suffix != "th") return std::nullopt;
    if (*day < 1 || *day > 31) return std::nullopt;
    return day;
}

namespace {

// A thread's buffers between parses; a scanner takes them and gives them back, so a scanner made
// while another lives on the same thread simply starts with empty ones.
struct ScannerBuffers {
    std::string lowered;
    std::vector<Tok> toks;
};

// Taking the buffers from here and returning them lets a thread's next scanner reuse memory that
// is already allocated.
ScannerBuffers& threadBuffers() {
    thread_local ScannerBuffers buffers;
    return buffers;
}

}  // namespace

Scanner::Scanner(std::string_view name, std::ptrdiff_t lo_, std::ptrdiff_t hi_, bool hasPrefixGroup_, bool lenient_)
    : b(name),
      lb(std::move(threadBuffers().lowered)),
      lo(lo_),
      hi(hi_),
      toks(std::move(threadBuffers().toks)),
      hasPrefixGroup(hasPrefixGroup_),
      lenient(lenient_) {
    // Covers the whole name and not just lo to hi, so an offset means the same byte in b and in
    // lb. Lowering ASCII letters alone leaves multi-byte characters and the length unchanged.
    lb.resize(name.size());
    std::transform(name.begin(), name.end(), lb.begin(), [](char c) { return base::toAsciiLower(c); });
    toks.clear();
    toks.reserve(24);
}

Scanner::~Scanner() {
    // The returned tokens still hold views into the old lowered text. The next constructor clears
    // them before anything can read them.
    ScannerBuffers& buffers = threadBuffers();
    buffers.lowered = std::move(lb);
    buffers.toks = std::move(toks);
}

// Alternates between a run of separators and a token. The run's class bits are merged, so in "Show
// - 05" the token "05" carries both space and dash. Tokens keep views into lb, which must not
// change while they are in use.
void Scanner::tokenize() {
    const std::string_view bytes = lb;
    std::ptrdiff_t p = lo;
    tailRun = 0;
    while (true) {
        std::uint8_t bits = 0;
        while (p < hi) {
            const SepAt at = separatorAt(bytes, p, hi);
            if (at.bits == 0) break;
            bits |= at.bits;
            p += at.length;
        }
        if (p >= hi) {
            // Separators after the last token have no token to belong to, so their bits are kept
            // apart. With nothing behind the last token this is 0.
            tailRun = bits;
            return;
        }
        const std::ptrdiff_t s = p;
        std::int64_t value = 0;
        bool allDigits = true;
        while (p < hi && separatorAt(bytes, p, hi).bits == 0) {
            const char c = bytes[static_cast<std::size_t>(p)];
            if (isDecimalDigit(c)) {
                // The value stops growing once it has nine digits, so a long run of digits can't
                // overflow it.
                if (value <= 99'999'999) value = value * 10 + (c - '0');
            } else {
                allDigits = false;
            }
            ++p;
        }
        Tok tok;
        tok.s = s;
        tok.e = p;
        tok.run = bits;
        // Tokens with a non-digit or with ten or more digits get -1. That is how the range tests
        // elsewhere turn such tokens down without a separate check.
        tok.n = (allDigits && p - s < 10) ? value : -1;
        tok.l = bytes.substr(static_cast<std::size_t>(s), static_cast<std::size_t>(p - s));
        if (const Lexeme* lexeme = words::classify(tok.l)) {
            tok.w = lexeme->word ? &*lexeme->word : nullptr;
            tok.roles = lexeme->roles;
            tok.month = lexeme->month;
        }
        toks.push_back(tok);
    }
}

// The four-character test matters as well as the range: "02024" has a value in range but is no
// year.
bool Scanner::isYearToken(int i) const {
    const Tok* t = tokAt(i);
    return t != nullptr && t->size() == 4 && t->n >= 1900 && t->n <= 2035;
}

bool Scanner::isQualityStart(int i) const {
    const Tok* t = tokAt(i);
    if (t == nullptr) return false;
    if (t->w != nullptr) {
        const Word& w = *t->w;
        if ((w.kind == Word::Kind::res && !w.weak) || (w.kind == Word::Kind::src && w.strong) ||
            w.kind == Word::Kind::codec) {
            return true;
        }
    }
    if (matchResolutionToken(t->l)) return true;
    // Names such as "WEB-DL", "Blu-ray" and "H.264" are split at their separator, so their first
    // half counts when the matching second half follows. The separator between the halves is not
    // looked at.
    const std::string_view next = tokenText(i + 1);
    if (t->l == "web") return next == "dl" || next == "rip";
    if (t->l == "blu") return next == "ray";
    if (t->l == "hd") return next == "tv";
    if (t->l == "h") return next == "264" || next == "265";
    return false;
}

bool Scanner::runIsFreeOrSingleDash(int j) const {
    const Tok* t = tokAt(j);
    // Accepts a token with no dash or bracket before it, or with nothing but dashes. A spaced dash
    // as in "2024 - 03" mixes two classes and is refused, which keeps parts of a date close
    // together.
    return t != nullptr && ((t->run & sep::dashOrBrackets) == 0 || t->run == sep::dash);
}

bool Scanner::isAudioChannelToken(int j) const {
    const Tok* t = tokAt(j);
    if (t == nullptr) return false;
    if (t->is(Word::Kind::audio) || matchAudioWithChannels(j)) return true;
    // The second digit of a layout such as "5.1" after an audio word or another digit.
    if (t->numeric() && t->size() == 1 && t->run == sep::dot) {
        const Tok* before = tokAt(j - 1);
        // Walks left along the layout. In "AAC.5.1" the "1" is accepted because a single digit
        // stands before it, and the "5" because the audio word does.
        return before != nullptr && ((before->numeric() && before->size() == 1) || isAudioChannelToken(j - 1));
    }
    return false;
}

bool Scanner::isGluedToAudio(int i) const {
    const Tok& t = toks[static_cast<std::size_t>(i)];
    if (i == 0) return false;
    // "DD5.1-S56", "[E-AC3-S78]": a season or episode glued by a dash to an audio token.
    if (t.run == sep::dash && isAudioChannelToken(i - 1)) return true;
    // "2.0x3": three tracks of 2.0, not season 0 episode 3.
    const Tok& prev = toks[static_cast<std::size_t>(i - 1)];
    return t.run == sep::dot && (t.l[0] == '0' || t.l[0] == '1') && t.l.size() > 1 && t.l[1] == 'x' &&
           ((prev.numeric() && prev.size() == 1 && isAnyChannelCount(prev.n)) || matchAudioWithChannels(i - 1));
}

// Order matters here. Numeric tokens are settled by matchNumeric alone, and tokens glued to audio
// are refused before any season or episode pattern can claim them. The season forms come next,
// then the episode forms, and dates that start with a word or an ordinal come last.
std::optional<EpMatch> Scanner::matchNumbering(int i) const {
    const Tok* t = tokAt(i);
    if (t == nullptr) return std::nullopt;
    if (t->numeric()) return matchNumeric(i);
    if (isGluedToAudio(i)) return std::nullopt;
    if (auto se = matchSeasonEpisodeToken(t->l)) return matchSeasonContinuation(i, std::move(*se));
    if (auto cross = matchCrossToken(t->l)) {
        EpMatch m;
        m.seasons = {cross->season};
        m.eps = std::move(cross->episodes);
        // next is a cursor that extendEpisodes moves past each token it takes, so the difference
        // to i is the number of tokens covered.
        int next = i + 1;
        extendEpisodes(m, next);
        m.count = next - i;
        return m;
    }
    if (t->has(Lexeme::seasonWord)) return matchSeasonWord(i);
    if (t->has(Lexeme::episodeWord)) {
        const Tok* v = tokAt(i + 1);
        // "Episode 12" needs its number directly behind the word, without a bracket between. If
        // that fails, no later pattern is tried for this token.
        if (v == nullptr || !v->numeric() || v->size() > 4 || (v->run & sep::brackets) != 0) return std::nullopt;
        EpMatch m;
        m.eps = {v->n};
        int next = i + 2;
        extendEpisodes(m, next);
        m.count = next - i;
        return m;
    }
    if (auto eps = matchEpisodeToken(t->l)) {
        EpMatch m;
        m.eps = std::move(*eps);
        int next = i + 1;
        extendEpisodes(m, next);
        m.count = next - i;
        return m;
    }
    // Catches a number with a version, as in "Show - 12v2", which is not numeric because of its
    // "v". Plain numbers have had the same test in matchNumeric.
    if ((t->run & sep::dash) != 0 && (t->run & (sep::space | sep::dot)) != 0) {
        if (auto da = matchDashAbsolute(i)) {
            EpMatch m;
            m.abs = std::move(da->list);
            m.version = da->version;
            m.count = da->consumed;
            return m;
        }
    }
    return matchNamedDate(i);
}

std::optional<EpMatch> Scanner::matchNumeric(int i) const {
    const Tok& t = toks[static_cast<std::size_t>(i)];
    const std::ptrdiff_t len = t.size();
    const std::int64_t value = t.n;

    // Dates go first, since their parts would otherwise pass as episode numbers.
    if (auto date = matchNumericDate(i)) return date;
    if (auto da = matchDashAbsolute(i)) {
        EpMatch m;
        m.abs = std::move(da->list);
        m.version = da->version;
        m.count = da->consumed;
        return m;
    }
    if (i > 0 && hasPrefixGroup && !isYearToken(i)) {
        const Tok* next = tokAt(i + 1);
        // Reads a bracketed range: "(01-12)" gives absolute numbers 1 to 12 and covers two tokens.
        // A closing bracket or the end of the name has to follow the second number.
        if (len <= 4 && (t.run & sep::open) != 0 && next != nullptr && next->run == sep::dash && next->n > value &&
            next->size() <= 4) {
            const Tok* after = tokAt(i + 2);
            if (after == nullptr || (after->run & sep::close) != 0) {
                EpMatch m;
                m.abs = {value};
                appendRangeAfter(m.abs, value, next->n);
                m.count = 2;
                return m;
            }
        }
        const Tok& prev = toks[static_cast<std::size_t>(i - 1)];
        // A free-standing number right before an opening bracket is an absolute number: "Show 05
        // [1080p]" gives 5. Numbers after "part", a season word or an episode word belong to that
        // word and are left out.
        if (len <= 4 && (t.run & sep::dashOrBrackets) == 0 && !isResolutionNumber(value) && prev.l != "part" &&
            !prev.has(Lexeme::seasonWord) && !prev.has(Lexeme::episodeWord) && next != nullptr &&
            (next->run & sep::open) != 0 && (next->run & sep::dash) == 0) {
            EpMatch m;
            m.abs = {value};
            m.count = 1;
            return m;
        }
    } else if (i == 0 && !hasPrefixGroup) {
        // A number that opens the name is an episode if lenient is set or a spaced dash follows,
        // as in "05 - Title". Otherwise the search ends here and the forms further down are not
        // tried for it.
        const Tok* second = tokAt(1);
        if (len <= 4 && !isYearToken(0) &&
            (lenient ||
             (second != nullptr && (second->run & sep::dash) != 0 && (second->run & (sep::space | sep::dot)) != 0)) &&
            !hasSeasonNumberingAfter(0)) {
            EpMatch m;
            m.eps = {value};
            m.count = 1;
            return m;
        }
        return std::nullopt;
    }
    // Splits a compact number: "305" before a quality token gives season 3, episode 5, and "1205"
    // gives season 12, episode 5. Without the resolution test, 720 would read as season 7, episode
    // 20. Four-digit numbers from 1900 up are left alone, as they may be years.
    if (!hasYearLike && (len == 3 || len == 4) && (t.run & sep::dashOrBrackets) == 0 && !isSdResolutionNumber(value) &&
        value >= 100 && value % 100 >= 1 && value % 100 <= 40 && (len != 4 || value < 1900) && isIndex(i + 1) &&
        isQualityStart(i + 1)) {
        EpMatch m;
        m.seasons = {value / 100};
        m.eps = {value % 100};
        m.count = 1;
        return m;
    }
    // The loosest reading comes last: a short number at the end of the name or just before its
    // quality part, as in "Show 7 1080p".
    if (i > 0 && lenient && len <= 3 && value > 0 && !hasYearLike && (i == count() - 1 || isQualityStart(i + 1))) {
        EpMatch m;
        m.eps = {value};
        m.count = 1;
        return m;
    }
    return std::nullopt;
}

bool Scanner::hasSeasonNumberingAfter(int i) const {
    // A number before the name's own season numbering is its title: "24 - S01E04", "1883 - Season 1".
    for (int j = i + 1; j < count(); ++j) {
        // This calls back into matchNumbering but can't loop, since matchNumeric starts this
        // search for token 0 and j is at least 1.
        if (const auto m = matchNumbering(j); m && !m->seasons.empty()) return true;
    }
    return false;
}

std::optional<EpMatch> Scanner::matchNumericDate(int i) const {
    const Tok& t = toks[static_cast<std::size_t>(i)];
    const auto dateMatch = [](std::int64_t y, std::int64_t mo, std::int64_t d, int count) -> std::optional<EpMatch> {
        if (y < 1900 || y > 2035 || mo < 1 || mo > 12) return std::nullopt;
        EpMatch m;
        m.date = AirDate{y, mo, d};
        m.count = count;
        return m;
    };
    // Eight digits are read as year, month and day in one token: 20240307 gives 2024-03-07. A
    // token of this length is decided here, whatever follows it.
    if (t.size() == 8) {
        const std::int64_t n = t.n;
        if (n < 19000000 || n > 20359999) return std::nullopt;
        const std::int64_t day = n % 100;
        const std::int64_t month = (n / 100) % 100;
        if (day < 1 || day > 31 || month < 1 || month > 12) return std::nullopt;
        return dateMatch(n / 10000, month, day, 1);
    }
    const Tok* t1 = tokAt(i + 1);
    const Tok* t2 = tokAt(i + 2);
    if (t1 == nullptr || t2 == nullptr || !runIsFreeOrSingleDash(i + 1) || !runIsFreeOrSingleDash(i + 2)) {
        return std::nullopt;
    }
    if (isYearToken(i)) {
        // One of month and day has to be written with two digits, so "2024.3.07" is a date and
        // "2024.5.1" is not.
        if (t1->numeric() && t2->numeric() && t1->size() <= 2 && t2->size() <= 2 &&
            (t1->size() == 2 || t2->size() == 2) && t1->n >= 1 && t1->n <= 12 && t2->n >= 1 && t2->n <= 31) {
            return dateMatch(t.n, t1->n, t2->n, 3);
        }
        if (t1->month != 0) {
            const std::int64_t month = t1->month;
            std::optional<std::int64_t> day;
            if (t2->numeric() && t2->n >= 1 && t2->n <= 31 && t2->size() <= 2) {
                day = t2->n;
            } else {
                day = matchOrdinalDay(t2->l);
            }
            if (day) return dateMatch(t.n, month, *day, 3);
        }
        return std::nullopt;
    }
    if (t.size() <= 2 && isYearToken(i + 2)) {
        const std::int64_t a = t.n;
        if (t1->numeric() && t1->size() <= 2 && (t.size() == 2 || t1->size() == 2)) {
            const std::int64_t bv = t1->n;
            // A first number above 12 can't be a month, so "25.12.2024" is 25 December. When both
            // orders are possible the month is taken first: "03.07.2024" is 7 March.
            if (a >= 13 && a <= 31 && bv >= 1 && bv <= 12) return dateMatch(t2->n, bv, a, 3);
            if (a >= 1 && a <= 12 && bv >= 1 && bv <= 31) return dateMatch(t2->n, a, bv, 3);
            return std::nullopt;
        }
        if (t1->month != 0 && a >= 1 && a <= 31) return dateMatch(t2->n, t1->month, a, 3);
    }
    return std::nullopt;
}

// Handles "March 7 2024", "March 7th 2024" and "7th March 2024". A plain number in front, as in "7
// March 2024", is numeric and has been read by matchNumericDate.
std::optional<EpMatch> Scanner::matchNamedDate(int i) const {
    const Tok& t = toks[static_cast<std::size_t>(i)];
    const Tok* t1 = tokAt(i + 1);
    const Tok* t2 = tokAt(i + 2);
    if (t1 == nullptr || t2 == nullptr) return std::nullopt;
    if (t.month != 0) {
        const std::int64_t month = t.month;
        std::optional<std::int64_t> day;
        if (t1->numeric() && t1->n >= 1 && t1->n <= 31 && t1->size() <= 2) {
            day = t1->n;
        } else {
            day = matchOrdinalDay(t1->l);
        }
        if (day && isYearToken(i + 2) && runIsFreeOrSingleDash(i + 1) && runIsFreeOrSingleDash(i + 2)) {
            EpMatch m;
            m.date = AirDate{t2->n, month, *day};
            m.count = 3;
            return m;
        }
        return std::nullopt;
    }
    if (const auto day = matchOrdinalDay(t.l)) {
        if (t1->month != 0 && isYearToken(i + 2)) {
            EpMatch m;
            m.date = AirDate{t2->n, t1->month, *day};
            m.count = 3;
            return m;
        }
    }
    return std::nullopt;
}

// Reads the number after a spaced dash: "Show - 12" gives 12, and "Show - 12-24" gives 12 to 24
// over two tokens. A glued dash, an opening bracket or the first position is refused. Years and
// picture heights are refused too when they stand as plain numbers.
std::optional<Scanner::DashAbsolute> Scanner::matchDashAbsolute(int i) const {
    if (i <= 0) return std::nullopt;
    const Tok* t = tokAt(i);
    if (t == nullptr) return std::nullopt;
    if ((t->run & sep::dash) == 0 || (t->run & sep::open) != 0 || (t->run & (sep::space | sep::dot)) == 0) {
        return std::nullopt;
    }
    const auto nv = matchNumberVersion(t->l);
    if (!nv) return std::nullopt;
    if (t->numeric() && (isYearToken(i) || isResolutionNumber(nv->number))) return std::nullopt;
    DashAbsolute out;
    out.list = {nv->number};
    out.version = nv->version;
    out.consumed = 1;
    if (const Tok* next = tokAt(i + 1);
        next != nullptr && next->run == sep::dash && next->numeric() && next->size() <= 4 && next->n > nv->number) {
        appendRangeAfter(out.list, nv->number, next->n);
        out.consumed = 2;
    }
    const int g = i + out.consumed;
    // Without a prefix group the number has to end the title. If a plain word follows without a
    // dash or bracket, as in "Show - 12 Nights", the number belongs to that phrase and is not an
    // episode.
    if (const Tok* after = tokAt(g); after != nullptr && !hasPrefixGroup && (after->run & sep::dashOrBrackets) == 0 &&
                                     !isQualityStart(g) && after->w == nullptr) {
        return std::nullopt;
    }
    return out;
}

// Continues after a token such as "S01". With no episodes yet it first gathers more seasons, then
// looks for an episode behind a single season. If the token already had episodes, it goes straight
// to extending them.
std::optional<EpMatch> Scanner::matchSeasonContinuation(int i, SeasonEpisode se) const {
    EpMatch m;
    m.seasons = {se.season};
    m.eps = std::move(se.episodes);
    m.version = se.version;
    int next = i + 1;
    if (m.eps.empty()) {
        while (isIndex(next)) {
            const Tok& v = toks[static_cast<std::size_t>(next)];
            if ((v.run & sep::brackets) != 0) break;
            const std::int64_t last = m.seasons.back();
            if (auto other = matchSeasonEpisodeToken(v.l)) {
                // A season token with its own episodes starts a new numbering, so it is left
                // unread.
                if (!other->episodes.empty()) break;
                // A dash fills the gap, so "S01-S03" gives 1, 2, 3, while "S01 S03" gives just 1
                // and 3.
                if ((v.run & sep::dash) != 0) {
                    appendRangeAfter(m.seasons, last, other->season);
                } else {
                    m.seasons.push_back(other->season);
                }
                ++next;
                continue;
            }
            if (v.run == sep::dash && v.numeric() && v.size() <= 2 && last < v.n && v.n < 100) {
                appendRangeAfter(m.seasons, last, v.n);
                ++next;
                continue;
            }
            break;
        }
        // Several seasons describe a pack, so an episode number is looked for behind one season
        // only.
        if (isIndex(next) && m.seasons.size() == 1) {
            const Tok& v = toks[static_cast<std::size_t>(next)];
            if ((v.run & sep::dash) != 0) {
                if ((v.run & (sep::space | sep::dot)) != 0) {
                    // Covers "S01 - 05". It returns at once because matchDashAbsolute has already
                    // read a range such as "05-08" and counted its tokens.
                    if (auto da = matchDashAbsolute(next)) {
                        m.eps = std::move(da->list);
                        m.version = da->version;
                        m.count = next - i + da->consumed;
                        return m;
                    }
                }
            } else if (auto eps = matchEpisodeToken(v.l)) {
                m.eps = std::move(*eps);
                next += 1;
            } else if (v.has(Lexeme::episodeWord)) {
                if (const Tok* num = tokAt(next + 1); num != nullptr && num->numeric() && num->size() <= 4) {
                    m.eps = {num->n};
                    next += 2;
                }
            }
        }
    }
    if (!m.eps.empty()) extendEpisodes(m, next);
    m.count = next - i;
    return m;
}

// Reads "Season 2" and its longer forms. "series" is also an ordinary title word, so it is refused
// at the start of the name and with numbers from 41 up.
std::optional<EpMatch> Scanner::matchSeasonWord(int i) const {
    const Tok& t = toks[static_cast<std::size_t>(i)];
    const bool series = t.l == "series";
    if (series && i == 0) return std::nullopt;
    const Tok* first = tokAt(i + 1);
    if (first == nullptr || !first->numeric() || first->size() > 3 || (first->run & sep::dashOrBrackets) != 0) {
        return std::nullopt;
    }
    if (series && first->n >= 41) return std::nullopt;
    EpMatch m;
    m.seasons = {first->n};
    int next = i + 2;
    // Each pass either adds seasons and goes on, or reads at most one episode part and leaves the
    // loop. A token that fits neither is not counted.
    while (isIndex(next)) {
        const Tok& v = toks[static_cast<std::size_t>(next)];
        const std::int64_t last = m.seasons.back();
        // A leading zero after a spaced dash marks an episode: "Season 1 - 05" falls through to
        // matchDashAbsolute and gives episode 5, while "Season 1 - 5" gives seasons 1 to 5. After
        // a bare dash the zero makes no difference.
        if (v.numeric() && v.size() <= 3 && (v.run & sep::dash) != 0 && (v.run & sep::brackets) == 0 && v.n > last &&
            (v.run == sep::dash || v.l[0] != '0')) {
            appendRangeAfter(m.seasons, last, v.n);
            ++next;
            continue;
        }
        // "Seasons 1 to 5", "Seasons 1 & 2", "Seasons 1 and 3" and, after the plural word, "Seasons 1: 11".
        if (const Tok* end = tokAt(next + 1); end != nullptr && end->numeric() && end->size() <= 3 &&
                                              (end->run & sep::dashOrBrackets) == 0 && end->n > last &&
                                              (series ? end->n < 41 : true)) {
            const bool joined = v.l == "&" || v.l == "and";
            if (v.l == "to" && (v.run & sep::dashOrBrackets) == 0) {
                appendRangeAfter(m.seasons, last, end->n);
                next += 2;
                continue;
            }
            if (joined && (v.run & sep::dashOrBrackets) == 0) {
                m.seasons.push_back(end->n);
                next += 2;
                continue;
            }
        }
        if (t.l == "seasons" && v.numeric() && v.size() <= 3 && (v.run & sep::other) != 0 &&
            (v.run & sep::dashOrBrackets) == 0 && v.n > last) {
            appendRangeAfter(m.seasons, last, v.n);
            ++next;
            continue;
        }
        // If no number follows the spaced dash, control goes on to the episode words below, which
        // is how "Season 1 - Episode 5" is read.
        if ((v.run & sep::dash) != 0 && (v.run & (sep::space | sep::dot)) != 0) {
            if (auto da = matchDashAbsolute(next)) {
                m.eps = std::move(da->list);
                m.version = da->version;
                m.count = next - i + da->consumed;
                return m;
            }
        } else if (!((v.run & sep::dashOrBrackets) == 0 || v.run == sep::dash)) {
            break;
        }
        if (v.has(Lexeme::episodeWord)) {
            if (const Tok* num = tokAt(next + 1); num != nullptr && num->numeric() && num->size() <= 4) {
                m.eps = {num->n};
                next += 2;
                extendEpisodes(m, next);
            }
            break;
        }
        if (auto eps = matchEpisodeToken(v.l)) {
            m.eps = std::move(*eps);
            next += 1;
            extendEpisodes(m, next);
        }
        break;
    }
    m.count = next - i;
    return m;
}

// Adds the tokens that continue an episode list and leaves next on the first one that doesn't. A
// bracket ends the list in every case. m.eps may be empty, in which case last counts as 0.
void Scanner::extendEpisodes(EpMatch& m, int& next) const {
    while (isIndex(next)) {
        const Tok& v = toks[static_cast<std::size_t>(next)];
        if ((v.run & sep::brackets) != 0) return;
        const std::int64_t last = m.eps.empty() ? 0 : m.eps.back();
        if (auto list = matchEpisodeToken(v.l)) {
            // With a dash the gap is filled: "E01-E05" gives 1 to 5. A range that runs backwards
            // is left unread. Without a dash the numbers are added as they stand, so "E01 E03"
            // gives 1 and 3.
            if ((v.run & sep::dash) != 0) {
                if ((*list)[0] <= last) return;
                appendRangeAfter(m.eps, last, (*list)[0]);
                m.eps.insert(m.eps.end(), list->begin() + 1, list->end());
            } else {
                m.eps.insert(m.eps.end(), list->begin(), list->end());
            }
            ++next;
            continue;
        }
        if (v.run != sep::dash) return;
        const auto continuesSeason = [&](const std::optional<SeasonEpisode>& c) {
            return c.has_value() && !m.seasons.empty() && c->season == m.seasons.back() && !c->episodes.empty();
        };
        std::vector<std::int64_t> list;
        // The season may be repeated behind the dash, as in "S01E01-S01E03" or "1x01-1x03". It has
        // to equal the last season held, or the token is left for a later match.
        if (auto token = matchSeasonEpisodeToken(v.l); continuesSeason(token)) {
            list = std::move(token->episodes);
        } else if (auto cross = matchCrossToken(v.l); continuesSeason(cross)) {
            list = std::move(cross->episodes);
        }
        if (!list.empty()) {
            if (list[0] > last) {
                appendRangeAfter(m.eps, last, list[0]);
                m.eps.insert(m.eps.end(), list.begin() + 1, list.end());
            } else {
                m.eps.insert(m.eps.end(), list.begin(), list.end());
            }
            ++next;
            continue;
        }
        // A bare number closes a range: "S01E01-03" gives 1 to 3. The limit of 60 is tighter than
        // the one in appendRangeAfter because nothing marks this number as an episode. A picture
        // height ends the list even when it lies within that limit.
        if (v.numeric() && v.size() <= 3 && last < v.n && v.n - last <= 60) {
            if (isSdResolutionNumber(v.n)) return;
            for (std::int64_t e = last + 1; e <= v.n; ++e) m.eps.push_back(e);
            ++next;
            continue;
        }
        return;
    }
}

// The first numbering wins, whether it is absolute, by season and episode, or a date. A later one
// returns false before anything is changed. haveSE is also set by a match that holds episodes and
// no season.
bool Scanner::applyNumbering(const EpMatch& match, int i) {
    if (!match.date) {
        if (!match.abs.empty()) {
            if (!absolute.empty() || haveSE || airDate) return false;
            absolute = match.abs;
        } else {
            if (haveSE || airDate || !absolute.empty()) return false;
            seasons = match.seasons;
            episodes = match.eps;
            haveSE = true;
        }
        // Keeps the higher version, so a match without one does not reset a version already found.
        if (match.version > 1) version = std::max(version, match.version);
    } else {
        if (airDate || haveSE || !absolute.empty()) return false;
        airDate = match.date;
    }
    const int end = std::min(i + match.count, count());
    // Marks the covered tokens so later steps can see that they belong to the numbering; epEnd is
    // the index just past them.
    for (int j = i; j < end; ++j) toks[static_cast<std::size_t>(j)].used = true;
    epEnd = i + match.count;
    return true;
}

}  // namespace pellora::core
