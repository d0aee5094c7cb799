// The phrase matcher: turns the words and short phrases after the title into the technical fields of the
// Scanner (source, resolution, codecs, HDR, audio, languages, editions, service, flags, CRC, version).
#include <algorithm>

#include "core/release/Scanner.hpp"

namespace pellora::core {

namespace {

using K = Word::Kind;

// Consumes tokens from a given index and answers how many it took, with 0 meaning that nothing
// matched and the token is left alone. matchPhrase tries multi-word phrases first and hands the
// rest to matchGeneralWord, for tokens with a vocabulary entry, or matchGeneralPlain, for those
// without. Matches write straight into the Scanner's fields and mark their tokens through
// markUsed. Those marks and sawQuality decide whether ambiguous words are accepted later, so the
// result depends on the order in which tokens are offered.
constexpr bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

template <class T>
void appendOnce(std::vector<T>& list, T value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

bool isAnyOf(std::string_view t, std::initializer_list<std::string_view> options) {
    return std::find(options.begin(), options.end(), t) != options.end();
}

// Both values must be 0 to 9, as each becomes one character: 5 and 1 give "5.1".
std::string layout(std::int64_t a, std::int64_t b) {
    std::string out;
    out += static_cast<char>('0' + a);
    out += '.';
    out += static_cast<char>('0' + b);
    return out;
}

// 3 and 4 are refused, so matchChannels does not read "4.1" as a layout.
bool isChannelHead(std::int64_t n) { return n == 1 || n == 2 || n == 5 || n == 6 || n == 7 || n == 8; }

}  // namespace

// The range is clipped to the token list. A q mark is set but not cleared, so marking a token
// again with q false keeps its standing as quality context.
void Scanner::markUsed(int start, int n, bool q) {
    const int end = std::min(start + n, count());
    for (int j = std::max(start, 0); j < end; ++j) {
        Tok& t = toks[static_cast<std::size_t>(j)];
        t.used = true;
        if (q) t.q = true;
    }
}

// True also for a token not yet matched whose vocabulary kind is technical, which lets a word look
// ahead at its right-hand neighbour. Other kinds, such as proper, count only once a match has
// marked them.
bool Scanner::isQualityContext(int j) const {
    const Tok* t = tokAt(j);
    if (t == nullptr) return false;
    if (t->q) return true;
    if (t->w == nullptr) return false;
    switch (t->w->kind) {
        case K::res:
        case K::src:
        case K::codec:
        case K::hdr:
        case K::bits:
        case K::audio:
        case K::lang:
        case K::service:
        case K::dl:
            return true;
        default:
            return false;
    }
}

// Guards words that may just as well belong to an episode title. Once the name has numbering,
// "Extended" straight after it is refused, but it is accepted after "1080p" or next to a technical
// word. Without numbering it is accepted at once.
bool Scanner::acceptsContextWord(int i) const {
    const bool noNumbering = !haveSE && !airDate && absolute.empty();
    return noNumbering || sawQuality || isQualityContext(i - 1) || isQualityContext(i + 1);
}

bool Scanner::isCompletePhrase(int i) const {
    const Tok* next = tokAt(i + 1);
    return tokenText(i) == "complete" && next != nullptr && next->has(Lexeme::completeFollower);
}

void Scanner::addAudioCodec(AudioCodec a) {
    appendOnce(audio, a);
    sawQuality = true;
    sawAudio = true;
}

void Scanner::addHDR(HDRFormat h) {
    appendOnce(hdr, h);
    sawQuality = true;
}

// Languages and editions leave sawQuality alone, so one of them does not open the way for context
// words further along.
void Scanner::addLanguage(Language l) { appendOnce(languages, l); }
void Scanner::addEdition(Edition e) { appendOnce(editions, e); }

// The first source stays, except that a strong one replaces a weak one and remux replaces
// anything. A lone "WEB" followed by "Blu-ray" ends as bluRay; "Blu-ray" and then "Remux" ends as
// remux, which no later offer displaces.
void Scanner::offerSource(Source s, bool strong) {
    sawQuality = true;
    if (s == Source::remux) {
        source = Source::remux;
        sourceStrong = true;
        return;
    }
    if (!source || (strong && !sourceStrong)) {
        source = s;
        sourceStrong = strong;
    }
}

// Unlike with sources, the last strong resolution wins; a weak one only fills an empty slot and
// gives way to a strong one later.
void Scanner::offerResolution(Resolution r, bool weak) {
    sawQuality = true;
    if (!weak) {
        resolution = r;
        resWeak = false;
    } else if (!resolution) {
        resolution = r;
        resWeak = true;
    }
}

void Scanner::setChannels(std::string value) {
    if (!channels) channels = std::move(value);
}

// With atDigit, j is the head digit itself; otherwise j is the token after a codec word, and the
// separator before it is checked too. The head and the second digit must be joined by a dot, so "5
// 1" is refused.
std::optional<Scanner::Channels> Scanner::matchChannels(int j, bool atDigit) const {
    const Tok* first = tokAt(j);
    const Tok* second = tokAt(j + 1);
    if (first == nullptr || second == nullptr) return std::nullopt;
    const auto oneDigit = [](const Tok* t) { return t != nullptr && t->size() == 1 && t->numeric(); };
    if (atDigit) {
        if (!isChannelHead(first->n) || !oneDigit(second) || second->n > 2 || second->run != sep::dot) {
            return std::nullopt;
        }
        const Tok* third = tokAt(j + 2);
        // A third dotted digit is taken when the second is 0 or 1: "7.1.4" gives that layout and
        // consumes 3 tokens, while "5.1" consumes 2.
        if (second->n <= 1 && oneDigit(third) && third->run == sep::dot) {
            return Channels{layout(first->n, second->n) + '.' + static_cast<char>('0' + third->n), 3};
        }
        return Channels{layout(first->n, second->n), 2};
    }
    if (!oneDigit(first) || !isChannelHead(first->n)) return std::nullopt;
    // Accepts "AAC.5.1" and "AAC 5.1" but not "AAC-5.1" or "AAC [5.1]".
    const bool runFits =
        first->run == sep::dot || ((first->run & sep::space) != 0 && (first->run & sep::brackets) == 0);
    if (!runFits || !oneDigit(second) || second->n > 2 || second->run != sep::dot) return std::nullopt;
    return Channels{layout(first->n, second->n), 2};
}

// Handles a codec and its channels written together. If aac is an alias, "aac20" gives 2.0 from
// one token, "aac2" followed by ".0" gives 2.0 from two, and "aac2" with nothing fitting after it
// gives the codec alone.
std::optional<Scanner::AudioWithChannels> Scanner::matchAudioWithChannels(int i) const {
    const std::string_view t = toks[static_cast<std::size_t>(i)].l;
    std::size_t letters = 0;
    while (letters < t.size() && ((t[letters] >= 'a' && t[letters] <= 'z') || t[letters] == '+')) ++letters;
    const std::size_t digits = t.size() - letters;
    if (letters == 0 || digits < 1 || digits > 2) return std::nullopt;
    for (std::size_t k = letters; k < t.size(); ++k) {
        if (!isAsciiDigit(t[k])) return std::nullopt;
    }
    const auto codec = words::audioAlias(t.substr(0, letters));
    if (!codec) return std::nullopt;
    const std::int64_t d1 = t[letters] - '0';
    if (digits == 2) return AudioWithChannels{*codec, layout(d1, t[letters + 1] - '0'), 1};
    if (const Tok* next = tokAt(i + 1);
        next != nullptr && next->size() == 1 && next->numeric() && next->n <= 2 && next->run == sep::dot) {
        return AudioWithChannels{*codec, layout(d1, next->n), 2};
    }
    return AudioWithChannels{*codec, std::nullopt, 1};
}

int Scanner::matchPhrase(int i) {
    const std::string_view t = tokenText(i);
    const std::string_view t1 = tokenText(i + 1);
    const std::string_view t2 = tokenText(i + 2);
    const auto take = [&](int n, bool q) {
        markUsed(i, n, q);
        return n;
    };
    const auto codec = [&](VideoCodec c) {
        if (!videoCodec) videoCodec = c;
        sawQuality = true;
    };

    // Only tokens marked phraseHead reach the comparisons below, so a new phrase added here also
    // needs its first word to carry that mark.
    if (!toks[static_cast<std::size_t>(i)].has(Lexeme::phraseHead)) {
        return toks[static_cast<std::size_t>(i)].w != nullptr ? matchGeneralWord(i) : matchGeneralPlain(i);
    }
    if (t == "web") {
        if (t1 == "dl") {
            offerSource(Source::webDL, true);
            return take(2, true);
        }
        if (t1 == "rip") {
            offerSource(Source::webRip, true);
            return take(2, true);
        }
        sawQuality = true;
        // A lone "web" counts as a weak webDL, which a strong source later in the name may
        // replace.
        if (!source) {
            source = Source::webDL;
            sourceStrong = false;
        }
        return take(1, true);
    }
    if (t == "blu") {
        if (t1 == "ray") {
            offerSource(Source::bluRay, true);
            return take(t2 == "rip" ? 3 : 2, true);
        }
    } else if (t == "hd") {
        const std::optional<Source> s = t1 == "tv"    ? std::optional(Source::hdtv)
                                        : t1 == "rip" ? std::optional(Source::webRip)
                                        : t1 == "dvd" ? std::optional(Source::dvd)
                                        : t1 == "cam" ? std::optional(Source::cam)
                                                      : std::nullopt;
        if (s) {
            offerSource(*s, true);
            return take(2, true);
        }
        return take(1, false);
    } else if (t == "dvd") {
        if (t1 == "rip" || t1 == "r") {
            offerSource(Source::dvd, true);
            return take(2, true);
        }
    } else if (t == "bd" || t == "br") {
        if (t1 == "rip") {
            offerSource(Source::bluRay, true);
            return take(2, true);
        }
        if (t1 == "remux") {
            offerSource(Source::remux, true);
            return take(2, true);
        }
    } else if (t == "uhd") {
        if (t1 == "blu" && t2 == "ray") {
            offerSource(Source::bluRay, true);
            // Offered as weak, so an explicit 1080p beside "UHD Blu-ray" wins, whichever of the
            // two comes first.
            offerResolution(Resolution::p2160, true);
            return take(3, true);
        }
    } else if (t == "h") {
        if (t1 == "264" || t1 == "265") {
            codec(t1 == "264" ? VideoCodec::h264 : VideoCodec::h265);
            return take(2, true);
        }
    } else if (t == "mpeg") {
        if (t1 == "2") {
            codec(VideoCodec::mpeg2);
            return take(2, true);
        }
    } else if (t == "vc") {
        if (t1 == "1") {
            codec(VideoCodec::vc1);
            return take(2, true);
        }
    } else if (t == "dts") {
        AudioCodec a = AudioCodec::dts;
        int n = 1;
        // The three-word forms are tested first; otherwise "DTS-HD MA" would stop at dtsHD and
        // leave "ma" over.
        if (t1 == "hd" && t2 == "ma") {
            a = AudioCodec::dtsHDMA, n = 3;
        } else if (t1 == "hd" && (t2 == "hra" || t2 == "es")) {
            a = AudioCodec::dtsHD, n = 3;
        } else if (t1 == "hd") {
            a = AudioCodec::dtsHD, n = 2;
        } else if (t1 == "ma") {
            a = AudioCodec::dtsHDMA, n = 2;
        } else if (t1 == "x") {
            a = AudioCodec::dtsX, n = 2;
        } else if (t1 == "es") {
            n = 2;
        }
        // Channels after DTS are not read here: in "DTS-HD MA 5.1" the "5" is left for
        // matchGeneralPlain, which can accept it because addAudioCodec has set sawAudio.
        addAudioCodec(a);
        return take(n, true);
    } else if (t == "e") {
        if (t1 == "ac" && t2 == "3") {
            addAudioCodec(AudioCodec::eac3);
            return take(3, true);
        }
        if (t1 == "ac3") {  // "E-AC3"
            addAudioCodec(AudioCodec::eac3);
            return take(2, true);
        }
    } else if (t == "ac") {
        if (t1 == "3") {
            addAudioCodec(AudioCodec::ac3);
            return take(2, true);
        }
    } else if (t == "dolby") {
        if (t1 == "digital") {
            const bool plus = t2 == "plus";
            addAudioCodec(plus ? AudioCodec::eac3 : AudioCodec::ac3);
            return take(plus ? 3 : 2, true);
        }
        if (t1 == "truehd" || t1 == "atmos") {
            addAudioCodec(t1 == "truehd" ? AudioCodec::trueHD : AudioCodec::atmos);
            return take(2, true);
        }
        if (t1 == "vision") {
            addHDR(HDRFormat::dolbyVision);
            return take(2, true);
        }
        return take(1, false);
    } else if (t == "multi") {
        if (isAnyOf(t1, {"sub", "subs", "subtitle", "subtitles"})) {
            flags.insert(ReleaseFlag::subbed);
            return take(2, false);
        }
    } else if (t == "dual") {
        if (t1 == "audio") {
            addLanguage(Language::multi);
            return take(2, true);
        }
    } else if (t == "director" || t == "directors" || t == "director's") {
        if (t1 == "cut" || t1 == "edition") {
            addEdition(Edition::directorsCut);
            return take(2, false);
        }
    } else if (t == "special") {
        if (t1 == "edition") {
            addEdition(Edition::specialEdition);
            return take(2, false);
        }
        if (t1 == "features" || t1 == "feature") {
            flags.insert(ReleaseFlag::extra);
            return take(2, false);
        }
    } else if (t == "ultimate") {
        if (t1 == "edition" || t1 == "cut") {
            addEdition(Edition::ultimateEdition);
            return take(2, false);
        }
    } else if (t == "final" || t == "rogue") {
        if (t1 == "cut") {
            addEdition(t == "final" ? Edition::finalCut : Edition::rogueCut);
            return take(2, false);
        }
    } else if (t == "open") {
        if (t1 == "matte") {
            addEdition(Edition::openMatte);
            return take(2, false);
        }
    } else if (t == "extended" || t == "theatrical") {
        if (acceptsContextWord(i)) {
            addEdition(t == "extended" ? Edition::extended : Edition::theatrical);
            return take(isAnyOf(t1, {"cut", "edition", "version"}) ? 2 : 1, false);
        }
    } else if (t == "complete") {
        // "Complete Season 3" names season 3: the season word is left to the numbering that follows.
        if (const Tok* next = tokAt(i + 1); next != nullptr && next->has(Lexeme::seasonWord) && matchNumbering(i + 1)) {
            return take(1, false);
        }
        if (isCompletePhrase(i)) {
            completePhrase = true;
            return take(2, false);
        }
        completeWord = true;
        return take(1, false);
    } else if (t == "omake" || t == "omakes") {
        special = true;
        return take(1, false);
    } else if (t == "vostfr" || t == "subfrench" || t == "truefrench") {
        addLanguage(Language::french);
        // "truefrench" names the language alone; the other two also say that the release is
        // subtitled.
        if (t != "truefrench") flags.insert(ReleaseFlag::subbed);
        return take(1, true);
    } else if (t == "sample") {
        flags.insert(ReleaseFlag::sample);
        return take(1, false);
    } else if (t == "behind") {
        // The extras phrases must match in full, so "Behind" or "Making" alone in an episode title
        // sets no flag here.
        if (t1 == "the" && t2 == "scenes") {
            flags.insert(ReleaseFlag::extra);
            return take(3, false);
        }
    } else if (t == "deleted") {
        if (t1 == "scenes" || t1 == "scene") {
            flags.insert(ReleaseFlag::extra);
            return take(2, false);
        }
    } else if (t == "making") {
        if (t1 == "of") {
            flags.insert(ReleaseFlag::extra);
            return take(2, false);
        }
    } else if (t == "gag") {
        if (t1 == "reel") {
            flags.insert(ReleaseFlag::extra);
            return take(2, false);
        }
    }

    // A phrase head without a fitting partner is still tried as an ordinary word, as with "dvd"
    // standing alone.
    return toks[static_cast<std::size_t>(i)].w != nullptr ? matchGeneralWord(i) : matchGeneralPlain(i);
}

// Needs a token with a vocabulary entry, which matchPhrase has checked. The tests that return 0
// come before any field is written, so a refused word leaves no trace.
int Scanner::matchGeneralWord(int i) {
    const Tok& tok = toks[static_cast<std::size_t>(i)];
    const Word& w = *tok.w;
    const std::string_view t1 = tokenText(i + 1);
    const bool neighbourContext = isQualityContext(i - 1) || isQualityContext(i + 1);
    const auto take = [&](int n, bool q) {
        markUsed(i, n, q);
        return n;
    };

    switch (w.kind) {
        case K::res:
            offerResolution(w.resolution(), w.weak);
            return take(1, true);
        case K::src:
            // Short words that are easily something else need a technical word right beside them;
            // quality seen earlier in the name is not enough.
            if (!w.strong && isAnyOf(tok.l, {"ts", "tc", "wp", "scr", "r5", "r6", "vhs", "cam"}) && !neighbourContext) {
                return 0;
            }
            offerSource(w.source(), w.strong);
            return take(1, true);
        case K::codec:
            if (!videoCodec) videoCodec = w.codec();
            sawQuality = true;
            return take(1, true);
        case K::hdr:
            addHDR(w.hdr());
            return take(1, true);
        case K::bits:
            if (!bitDepth) bitDepth = w.value;
            sawQuality = true;
            return take(1, true);
        case K::audio: {
            addAudioCodec(w.audio());
            // "AAC 5.1" consumes three tokens: the codec word plus the two that matchChannels
            // reports. setChannels keeps an earlier layout, yet the digits are consumed all the
            // same, so they do not remain as loose words.
            if (auto ch = matchChannels(i + 1, false)) {
                setChannels(std::move(ch->layout));
                return take(1 + ch->consumed, true);
            }
            return take(1, true);
        }
        case K::lang:
            // "English Subs" describes the subtitles, so the flag is set and English is not added
            // to the languages.
            if (isAnyOf(t1, {"sub", "subs", "subtitle", "subtitles", "subbed", "dub", "dubbed"})) {
                flags.insert(t1.starts_with("dub") ? ReleaseFlag::dubbed : ReleaseFlag::subbed);
                return take(2, false);
            }
            // A weak word needs a technical neighbour; the others pass by the looser
            // acceptsContextWord. The service case follows the same rule.
            if (w.weak ? !neighbourContext : !acceptsContextWord(i)) return 0;
            addLanguage(w.language());
            return take(1, true);
        case K::edition:
            if (!acceptsContextWord(i)) return 0;
            addEdition(w.edition());
            return take(isAnyOf(t1, {"edition", "cut", "version"}) ? 2 : 1, false);
        case K::service:
            if (w.weak ? !neighbourContext : !acceptsContextWord(i)) return 0;
            if (!service) service = std::string(w.code);
            sawQuality = true;
            return take(1, true);
        case K::flag: {
            const ReleaseFlag f = w.flag();
            // These four flags need context in a numbered name; any other flag word is accepted
            // wherever it stands.
            if ((f == ReleaseFlag::hardcodedSubs || f == ReleaseFlag::subbed || f == ReleaseFlag::dubbed ||
                 f == ReleaseFlag::internalRelease) &&
                !acceptsContextWord(i)) {
                return 0;
            }
            flags.insert(f);
            return take(1, false);
        }
        case K::proper:
            flags.insert(ReleaseFlag::proper);
            // The maximum keeps a higher version already read: after "v3" a PROPER leaves 3, while
            // without one it gives 2.
            version = std::max<std::int64_t>(version, 2);
            sawQuality = true;
            return take(1, true);
        case K::repack:
        case K::rerip:
            flags.insert(ReleaseFlag::repack);
            version = std::max<std::int64_t>(version, 2);
            sawQuality = true;
            return take(1, true);
        case K::real:
            flags.insert(ReleaseFlag::real);
            return take(1, true);
        case K::special:
            if (!acceptsContextWord(i)) return 0;
            special = true;
            return take(1, false);
        case K::dl: {
            // Reached by a "dl" that did not follow "web", since matchPhrase consumes that pair
            // whole. The index test must come first, as the token before is accessed directly.
            const bool afterGerman = i > 0 && toks[static_cast<std::size_t>(i - 1)].q &&
                                     std::find(languages.begin(), languages.end(), Language::german) != languages.end();
            if (!afterGerman && !acceptsContextWord(i)) return 0;
            addLanguage(Language::multi);
            return take(1, true);
        }
        case K::noise:
            return take(1, false);
    }
    return 0;
}

int Scanner::matchGeneralPlain(int i) {
    const Tok& tok = toks[static_cast<std::size_t>(i)];
    const std::string_view t = tok.l;
    const std::ptrdiff_t len = tok.size();
    const std::int64_t n = tok.n;
    const auto take = [&](int count, bool q) {
        markUsed(i, count, q);
        return count;
    };

    if (auto aw = matchAudioWithChannels(i)) {
        addAudioCodec(aw->codec);
        if (aw->layout) setChannels(std::move(*aw->layout));
        return take(aw->consumed, true);
    }
    if (auto r = matchResolutionToken(t)) {
        resolution = *r;
        resWeak = false;
        sawQuality = true;
        return take(1, true);
    }
    // This pair must be tested before the single-character case below, where "8 bit" would fail as
    // a channel layout and return 0.
    if ((n == 8 || n == 10 || n == 12) && (tokenText(i + 1) == "bit" || tokenText(i + 1) == "bits")) {
        if (!bitDepth) bitDepth = n;
        sawQuality = true;
        return take(2, true);
    }
    // Channel counts are turned into layouts: "6ch" gives 5.1 and "8ch" gives 7.1. Counts other
    // than 2, 6 and 8 are not consumed.
    if (len == 3 && t.ends_with("ch") && isAsciiDigit(t[0])) {
        switch (t[0]) {
            case '8':
                setChannels("7.1");
                break;
            case '6':
                setChannels("5.1");
                break;
            case '2':
                setChannels("2.0");
                break;
            default:
                return 0;
        }
        return take(1, true);
    }
    // Length decides from here on: eight characters may be a CRC, one a channel digit, two a
    // revision such as "v2"; other lengths return 0.
    if (n > 0 || len == 8) {
        if (len == 8) {
            const bool hex =
                std::all_of(t.begin(), t.end(), [](char c) { return isAsciiDigit(c) || (c >= 'a' && c <= 'f'); });
            const bool letter = std::any_of(t.begin(), t.end(), [](char c) { return c >= 'a' && c <= 'z'; });
            // Eight digits without a letter could be any number, so they need an opening bracket
            // before them: "[12345678]" passes, "12345678" does not, and "1a2b3c4d" passes either
            // way.
            if (!hex || ((tok.run & sep::open) == 0 && !letter)) return 0;
            std::string value(b.substr(static_cast<std::size_t>(tok.s), 8));
            for (char& c : value) {
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            }
            crc = std::move(value);
            return take(1, false);
        }
        if (len == 1) {
            // Before any audio or quality word a lone digit is not consumed, so "5.1" counts as
            // channels only after something like "1080p".
            if (!sawAudio && !sawQuality) return 0;
            auto ch = matchChannels(i, true);
            if (!ch) return 0;
            setChannels(std::move(ch->layout));
            return take(ch->consumed, true);
        }
        if (len != 2) return 0;
    } else if (len != 2) {
        return 0;
    }
    // A revision needs a bracket before it or quality seen earlier. "v2" raises version to 2, but
    // a number lower than the one held changes nothing.
    if (t[0] == 'v' && isAsciiDigit(t[1]) && ((tok.run & sep::brackets) != 0 || sawQuality)) {
        version = std::max<std::int64_t>(version, t[1] - '0');
        return take(1, true);
    }
    return 0;
}

}  // namespace pellora::core
